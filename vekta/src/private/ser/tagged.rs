//! Internally tagged newtype variants: the tag entry is written into the
//! content's own map or struct.

use crate::ser::{Error, Impossible, Serialize, SerializeMap, SerializeStruct, Serializer};

use super::content::{StructVariantAsMapValue, TupleVariantAsMapValue};
use super::Unsupported;

/// Writes the content of the internally tagged newtype variant
/// `type_ident::variant_ident` as a map or struct whose first entry is
/// `tag: variant_name`.
///
/// The content must be map-like: a struct, a map, a unit (only the tag is
/// written), or an enum variant (written as one `variant: content` entry
/// after the tag). Anything else fails with an error naming the variant and
/// what it contained.
pub fn serialize_tagged_newtype<S, T>(
    serializer: S,
    type_ident: &'static str,
    variant_ident: &'static str,
    tag: &'static str,
    variant_name: &'static str,
    value: &T,
) -> Result<S::Ok, S::Error>
where
    S: Serializer,
    T: ?Sized + Serialize,
{
    value.serialize(TaggedSerializer { type_ident, variant_ident, tag, variant_name, delegate: serializer })
}

/// Wraps the format's serializer while the content of an internally tagged
/// newtype variant is written.
pub struct TaggedSerializer<S> {
    type_ident: &'static str,
    variant_ident: &'static str,
    tag: &'static str,
    variant_name: &'static str,
    delegate: S,
}

impl<S: Serializer> TaggedSerializer<S> {
    fn unsupported(&self, what: Unsupported) -> S::Error {
        S::Error::custom(format_args!(
            "cannot serialize tagged newtype variant {}::{} containing {}",
            self.type_ident, self.variant_ident, what
        ))
    }

    /// Opens a map holding the tag entry, with room for `more` entries after it.
    fn map_with_tag(self, more: usize) -> Result<S::SerializeMap, S::Error> {
        let mut map = self.delegate.serialize_map(Some(1 + more))?;
        map.serialize_entry(self.tag, self.variant_name)?;
        Ok(map)
    }
}

impl<S: Serializer> Serializer for TaggedSerializer<S> {
    type Ok = S::Ok;
    type Error = S::Error;
    type SerializeSeq = Impossible<S::Ok, S::Error>;
    type SerializeTuple = Impossible<S::Ok, S::Error>;
    type SerializeTupleStruct = Impossible<S::Ok, S::Error>;
    type SerializeTupleVariant = TupleVariantAsMapValue<S::SerializeMap>;
    type SerializeMap = S::SerializeMap;
    type SerializeStruct = S::SerializeStruct;
    type SerializeStructVariant = StructVariantAsMapValue<S::SerializeMap>;

    refuse_values_without_entries!();

    fn serialize_none(self) -> Result<S::Ok, S::Error> {
        Err(self.unsupported(Unsupported::Optional))
    }
    fn serialize_some<T: ?Sized + Serialize>(self, _: &T) -> Result<S::Ok, S::Error> {
        Err(self.unsupported(Unsupported::Optional))
    }
    fn serialize_unit(self) -> Result<S::Ok, S::Error> {
        self.map_with_tag(0)?.end()
    }
    fn serialize_unit_struct(self, name: &'static str) -> Result<S::Ok, S::Error> {
        let mut state = self.delegate.serialize_struct(name, 1)?;
        state.serialize_field(self.tag, self.variant_name)?;
        state.end()
    }
    fn serialize_unit_variant(
        self,
        _name: &'static str,
        _variant_index: u32,
        variant: &'static str,
    ) -> Result<S::Ok, S::Error> {
        let mut map = self.map_with_tag(1)?;
        map.serialize_entry(variant, &())?;
        map.end()
    }
    fn serialize_newtype_struct<T: ?Sized + Serialize>(
        self,
        _name: &'static str,
        value: &T,
    ) -> Result<S::Ok, S::Error> {
        value.serialize(self)
    }
    fn serialize_newtype_variant<T: ?Sized + Serialize>(
        self,
        _name: &'static str,
        _variant_index: u32,
        variant: &'static str,
        value: &T,
    ) -> Result<S::Ok, S::Error> {
        let mut map = self.map_with_tag(1)?;
        map.serialize_entry(variant, value)?;
        map.end()
    }
    fn serialize_tuple_variant(
        self,
        _name: &'static str,
        _variant_index: u32,
        variant: &'static str,
        len: usize,
    ) -> Result<Self::SerializeTupleVariant, S::Error> {
        let mut map = self.map_with_tag(1)?;
        map.serialize_key(variant)?;
        Ok(TupleVariantAsMapValue::new(map, len))
    }
    fn serialize_map(self, len: Option<usize>) -> Result<S::SerializeMap, S::Error> {
        let mut map = self.delegate.serialize_map(len.map(|len| len + 1))?;
        map.serialize_entry(self.tag, self.variant_name)?;
        Ok(map)
    }
    fn serialize_struct(self, name: &'static str, len: usize) -> Result<S::SerializeStruct, S::Error> {
        let mut state = self.delegate.serialize_struct(name, len + 1)?;
        state.serialize_field(self.tag, self.variant_name)?;
        Ok(state)
    }
    fn serialize_struct_variant(
        self,
        _name: &'static str,
        _variant_index: u32,
        variant: &'static str,
        len: usize,
    ) -> Result<Self::SerializeStructVariant, S::Error> {
        let mut map = self.map_with_tag(1)?;
        map.serialize_key(variant)?;
        Ok(StructVariantAsMapValue::new(map, variant, len))
    }
}
