//! Runtime helpers that generated `Serialize` impls call.

use core::fmt::{self, Debug, Display};

use crate::ser::{Serialize, Serializer};

mod content;
mod flat_map;
mod tagged;

pub use self::content::{Content, ContentSerializer, StructVariantAsMapValue, TupleVariantAsMapValue};
pub use self::flat_map::{FlatMapSerializeMap, FlatMapSerializeStruct, FlatMapSerializer};
pub use self::tagged::{serialize_tagged_newtype, TaggedSerializer};

/// Returns its argument unchanged. Generated code writes
/// `constrain::<FieldType>(&value)` so that a value read from a remote type
/// (directly or through a getter) must have the type the local mirror
/// declares for that field.
pub fn constrain<T: ?Sized>(t: &T) -> &T {
    t
}

/// The error message for a value of a remote non-exhaustive enum that matches
/// none of the variants the local mirror knows. It names the enum and shows
/// the value's variant through `Debug`.
pub struct CannotSerializeVariant<T>(pub T);

impl<T: Debug> Display for CannotSerializeVariant<T> {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        write!(
            f,
            "the enum variant {}::{:?} cannot be serialized",
            short_type_name::<T>(),
            self.0
        )
    }
}

/// The last path segment of a type's name without references or generic
/// arguments: `&a::b::E<u8>` gives `E`.
fn short_type_name<T>() -> &'static str {
    let full = core::any::type_name::<T>().trim_start_matches('&');
    let without_args = full.split('<').next().unwrap_or(full);
    without_args.rsplit("::").next().unwrap_or(without_args)
}

/// The tag value of an adjacently tagged enum: the variant is written as a
/// unit variant of its enum, so formats see its name and index.
pub struct AdjacentlyTaggedEnumVariant {
    pub enum_name: &'static str,
    pub variant_index: u32,
    pub variant_name: &'static str,
}

impl Serialize for AdjacentlyTaggedEnumVariant {
    fn serialize<S: Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
        serializer.serialize_unit_variant(self.enum_name, self.variant_index, self.variant_name)
    }
}

/// The kinds of value that cannot be written where map entries are expected
/// (the content of an internally tagged newtype variant, a flattened field).
#[derive(Clone, Copy)]
enum Unsupported {
    Boolean,
    Integer,
    Float,
    Char,
    String,
    ByteArray,
    Optional,
    Sequence,
    Tuple,
    TupleStruct,
}

impl Display for Unsupported {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        f.write_str(match self {
            Unsupported::Boolean => "a boolean",
            Unsupported::Integer => "an integer",
            Unsupported::Float => "a float",
            Unsupported::Char => "a char",
            Unsupported::String => "a string",
            Unsupported::ByteArray => "a byte array",
            Unsupported::Optional => "an optional",
            Unsupported::Sequence => "a sequence",
            Unsupported::Tuple => "a tuple",
            Unsupported::TupleStruct => "a tuple struct",
        })
    }
}
