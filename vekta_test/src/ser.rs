//! The serializer of the test format: records every call as a token.

use vekta::ser::{
    self, Serialize, SerializeMap, SerializeSeq, SerializeStruct, SerializeStructVariant,
    SerializeTuple, SerializeTupleStruct, SerializeTupleVariant,
};

use crate::error::Error;
use crate::token::{GenericToken as T, Recorded};

/// Records the tokens of every value serialized into it; serialize into
/// `&mut Serializer`.
#[derive(Default)]
pub struct Serializer {
    tokens: Vec<Recorded>,
}

impl Serializer {
    pub fn new() -> Self {
        Serializer::default()
    }

    /// The tokens recorded so far, printed the way [`Token`](crate::Token)
    /// values print.
    pub fn tokens(&self) -> Vec<String> {
        self.tokens.iter().map(|token| format!("{:?}", token)).collect()
    }

    fn push(&mut self, token: Recorded) -> Result<(), Error> {
        self.tokens.push(token);
        Ok(())
    }
}

/// Records the token that opens a compound value; the same serializer then
/// receives its parts.
fn open(serializer: &mut Serializer, token: Recorded) -> Result<&mut Serializer, Error> {
    serializer.push(token)?;
    Ok(serializer)
}

impl ser::Serializer for &mut Serializer {
    type Ok = ();
    type Error = Error;
    type SerializeSeq = Self;
    type SerializeTuple = Self;
    type SerializeTupleStruct = Self;
    type SerializeTupleVariant = Self;
    type SerializeMap = Self;
    type SerializeStruct = Self;
    type SerializeStructVariant = Self;

    fn serialize_bool(self, v: bool) -> Result<(), Error> {
        self.push(T::Bool(v))
    }
    fn serialize_i8(self, v: i8) -> Result<(), Error> {
        self.push(T::I8(v))
    }
    fn serialize_i16(self, v: i16) -> Result<(), Error> {
        self.push(T::I16(v))
    }
    fn serialize_i32(self, v: i32) -> Result<(), Error> {
        self.push(T::I32(v))
    }
    fn serialize_i64(self, v: i64) -> Result<(), Error> {
        self.push(T::I64(v))
    }
    fn serialize_i128(self, v: i128) -> Result<(), Error> {
        self.push(T::I128(v))
    }
    fn serialize_u8(self, v: u8) -> Result<(), Error> {
        self.push(T::U8(v))
    }
    fn serialize_u16(self, v: u16) -> Result<(), Error> {
        self.push(T::U16(v))
    }
    fn serialize_u32(self, v: u32) -> Result<(), Error> {
        self.push(T::U32(v))
    }
    fn serialize_u64(self, v: u64) -> Result<(), Error> {
        self.push(T::U64(v))
    }
    fn serialize_u128(self, v: u128) -> Result<(), Error> {
        self.push(T::U128(v))
    }
    fn serialize_f32(self, v: f32) -> Result<(), Error> {
        self.push(T::F32(v))
    }
    fn serialize_f64(self, v: f64) -> Result<(), Error> {
        self.push(T::F64(v))
    }
    fn serialize_char(self, v: char) -> Result<(), Error> {
        self.push(T::Char(v))
    }
    fn serialize_str(self, v: &str) -> Result<(), Error> {
        self.push(T::Str(v.to_owned()))
    }
    fn serialize_bytes(self, v: &[u8]) -> Result<(), Error> {
        self.push(T::Bytes(v.to_owned()))
    }
    fn serialize_none(self) -> Result<(), Error> {
        self.push(T::None)
    }
    fn serialize_some<V: ?Sized + Serialize>(self, value: &V) -> Result<(), Error> {
        self.push(T::Some)?;
        value.serialize(self)
    }
    fn serialize_unit(self) -> Result<(), Error> {
        self.push(T::Unit)
    }
    fn serialize_unit_struct(self, name: &'static str) -> Result<(), Error> {
        self.push(T::UnitStruct { name })
    }
    fn serialize_unit_variant(
        self,
        name: &'static str,
        index: u32,
        variant: &'static str,
    ) -> Result<(), Error> {
        self.push(T::UnitVariant { name, index, variant })
    }
    fn serialize_newtype_struct<V: ?Sized + Serialize>(
        self,
        name: &'static str,
        value: &V,
    ) -> Result<(), Error> {
        self.push(T::NewtypeStruct { name })?;
        value.serialize(self)
    }
    fn serialize_newtype_variant<V: ?Sized + Serialize>(
        self,
        name: &'static str,
        index: u32,
        variant: &'static str,
        value: &V,
    ) -> Result<(), Error> {
        self.push(T::NewtypeVariant { name, index, variant })?;
        value.serialize(self)
    }
    fn serialize_seq(self, len: Option<usize>) -> Result<Self, Error> {
        open(self, T::Seq { len })
    }
    fn serialize_tuple(self, len: usize) -> Result<Self, Error> {
        open(self, T::Tuple { len })
    }
    fn serialize_tuple_struct(self, name: &'static str, len: usize) -> Result<Self, Error> {
        open(self, T::TupleStruct { name, len })
    }
    fn serialize_tuple_variant(
        self,
        name: &'static str,
        index: u32,
        variant: &'static str,
        len: usize,
    ) -> Result<Self, Error> {
        open(self, T::TupleVariant { name, index, variant, len })
    }
    fn serialize_map(self, len: Option<usize>) -> Result<Self, Error> {
        open(self, T::Map { len })
    }
    fn serialize_struct(self, name: &'static str, len: usize) -> Result<Self, Error> {
        open(self, T::Struct { name, len })
    }
    fn serialize_struct_variant(
        self,
        name: &'static str,
        index: u32,
        variant: &'static str,
        len: usize,
    ) -> Result<Self, Error> {
        open(self, T::StructVariant { name, index, variant, len })
    }
}

macro_rules! record_elements {
    ($trait:ident, $method:ident, $end:expr) => {
        impl $trait for &mut Serializer {
            type Ok = ();
            type Error = Error;
            fn $method<V: ?Sized + Serialize>(&mut self, value: &V) -> Result<(), Error> {
                value.serialize(&mut **self)
            }
            fn end(self) -> Result<(), Error> {
                self.push($end)
            }
        }
    };
}

record_elements!(SerializeSeq, serialize_element, T::SeqEnd);
record_elements!(SerializeTuple, serialize_element, T::TupleEnd);
record_elements!(SerializeTupleStruct, serialize_field, T::TupleStructEnd);
record_elements!(SerializeTupleVariant, serialize_field, T::TupleVariantEnd);

impl SerializeMap for &mut Serializer {
    type Ok = ();
    type Error = Error;
    fn serialize_key<K: ?Sized + Serialize>(&mut self, key: &K) -> Result<(), Error> {
        key.serialize(&mut **self)
    }
    fn serialize_value<V: ?Sized + Serialize>(&mut self, value: &V) -> Result<(), Error> {
        value.serialize(&mut **self)
    }
    fn end(self) -> Result<(), Error> {
        self.push(T::MapEnd)
    }
}

macro_rules! record_fields {
    ($trait:ident, $end:expr) => {
        impl $trait for &mut Serializer {
            type Ok = ();
            type Error = Error;
            fn serialize_field<V: ?Sized + Serialize>(
                &mut self,
                key: &'static str,
                value: &V,
            ) -> Result<(), Error> {
                self.push(T::Str(key.to_owned()))?;
                value.serialize(&mut **self)
            }
            fn skip_field(&mut self, key: &'static str) -> Result<(), Error> {
                self.push(T::SkipField(key))
            }
            fn end(self) -> Result<(), Error> {
                self.push($end)
            }
        }
    };
}

record_fields!(SerializeStruct, T::StructEnd);
record_fields!(SerializeStructVariant, T::StructVariantEnd);
