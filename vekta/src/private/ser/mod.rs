//! Runtime helpers that generated `Serialize` impls call.

use core::fmt::{self, Debug, Display};

use crate::ser::{Serialize, Serializer};

/// Writes the `Serializer` methods for the values that have no entries of
/// their own: scalars, strings, bytes, sequences, tuples and tuple structs.
/// Each fails with `self.unsupported(kind)`, which the serializer that
/// invokes the macro defines.
macro_rules! refuse_values_without_entries {
    () => {
        refuse_values_without_entries! {
            serialize_bool(bool) -> Ok: Boolean;
            serialize_i8(i8) -> Ok: Integer;
            serialize_i16(i16) -> Ok: Integer;
            serialize_i32(i32) -> Ok: Integer;
            serialize_i64(i64) -> Ok: Integer;
            serialize_i128(i128) -> Ok: Integer;
            serialize_u8(u8) -> Ok: Integer;
            serialize_u16(u16) -> Ok: Integer;
            serialize_u32(u32) -> Ok: Integer;
            serialize_u64(u64) -> Ok: Integer;
            serialize_u128(u128) -> Ok: Integer;
            serialize_f32(f32) -> Ok: Float;
            serialize_f64(f64) -> Ok: Float;
            serialize_char(char) -> Ok: Char;
            serialize_str(&str) -> Ok: String;
            serialize_bytes(&[u8]) -> Ok: ByteArray;
            serialize_seq(Option<usize>) -> SerializeSeq: Sequence;
            serialize_tuple(usize) -> SerializeTuple: Tuple;
            serialize_tuple_struct(&'static str, usize) -> SerializeTupleStruct: TupleStruct;
        }
    };
    ($($method:ident($($arg:ty),*) -> $output:ident: $kind:ident;)*) => {$(
        fn $method(self, $(_: $arg),*) -> Result<Self::$output, Self::Error> {
            Err(self.unsupported($crate::__private::ser::Unsupported::$kind))
        }
    )*};
}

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
