//! A buffered copy of a serialized value.
//!
//! Map entries take their value whole (`serialize_value(&T)`), but an enum's
//! tuple or struct variant hands its fields over one at a time. Where such a
//! variant has to become the value of a map entry (a flattened enum field, an
//! enum inside an internally tagged newtype variant), its fields are first
//! recorded as `Content` and the recording is then serialized as the value.

use core::marker::PhantomData;

use crate::ser::{self, Serialize, SerializeMap, SerializeSeq, SerializeStruct,
    SerializeStructVariant, SerializeTuple, SerializeTupleStruct, SerializeTupleVariant,
    Serializer};

/// One recorded value; replaying it calls the same serializer methods, with
/// the same names, indices and lengths, as the original value did.
pub enum Content {
    Bool(bool),
    I8(i8),
    I16(i16),
    I32(i32),
    I64(i64),
    I128(i128),
    U8(u8),
    U16(u16),
    U32(u32),
    U64(u64),
    U128(u128),
    F32(f32),
    F64(f64),
    Char(char),
    String(String),
    Bytes(Vec<u8>),
    None,
    Some(Box<Content>),
    Unit,
    UnitStruct(&'static str),
    UnitVariant(&'static str, u32, &'static str),
    NewtypeStruct(&'static str, Box<Content>),
    NewtypeVariant(&'static str, u32, &'static str, Box<Content>),
    /// A sequence, tuple, tuple struct or tuple variant and its elements.
    Seq(SeqKind, Vec<Content>),
    /// A map as opened (with its announced length, if any) and its entries.
    Map(Option<usize>, Vec<(Content, Content)>),
    /// A struct or struct variant and its fields.
    Struct(StructKind, Vec<StructField>),
}

/// The call that opened a sequence-like value, with its arguments; the
/// announced length is kept as given, so that a length left unknown stays
/// unknown when the value is replayed.
pub enum SeqKind {
    Seq(Option<usize>),
    Tuple(usize),
    TupleStruct(&'static str, usize),
    TupleVariant(&'static str, u32, &'static str, usize),
}

/// The call that opened a struct or struct variant, with its arguments.
pub enum StructKind {
    Struct(&'static str, usize),
    Variant(&'static str, u32, &'static str, usize),
}

/// A named field as recorded: `None` when the field was passed to
/// `skip_field`, so that replaying keeps the skip.
pub type StructField = (&'static str, Option<Content>);

/// Feeds recorded elements to an open sequence-like state and closes it.
macro_rules! replay_elements {
    ($state:expr, $method:ident, $elements:expr) => {{
        let mut state = $state?;
        for element in $elements {
            state.$method(element)?;
        }
        state.end()
    }};
}

/// Feeds recorded fields, skipped ones included, to an open struct-like
/// state and closes it.
macro_rules! replay_fields {
    ($state:expr, $fields:expr) => {{
        let mut state = $state?;
        for (key, value) in $fields {
            match value {
                Some(value) => state.serialize_field(key, value)?,
                None => state.skip_field(key)?,
            }
        }
        state.end()
    }};
}

impl Serialize for Content {
    fn serialize<S: Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
        match self {
            Content::Bool(v) => serializer.serialize_bool(*v),
            Content::I8(v) => serializer.serialize_i8(*v),
            Content::I16(v) => serializer.serialize_i16(*v),
            Content::I32(v) => serializer.serialize_i32(*v),
            Content::I64(v) => serializer.serialize_i64(*v),
            Content::I128(v) => serializer.serialize_i128(*v),
            Content::U8(v) => serializer.serialize_u8(*v),
            Content::U16(v) => serializer.serialize_u16(*v),
            Content::U32(v) => serializer.serialize_u32(*v),
            Content::U64(v) => serializer.serialize_u64(*v),
            Content::U128(v) => serializer.serialize_u128(*v),
            Content::F32(v) => serializer.serialize_f32(*v),
            Content::F64(v) => serializer.serialize_f64(*v),
            Content::Char(v) => serializer.serialize_char(*v),
            Content::String(v) => serializer.serialize_str(v),
            Content::Bytes(v) => serializer.serialize_bytes(v),
            Content::None => serializer.serialize_none(),
            Content::Some(v) => serializer.serialize_some(&**v),
            Content::Unit => serializer.serialize_unit(),
            Content::UnitStruct(name) => serializer.serialize_unit_struct(name),
            Content::UnitVariant(name, index, variant) => {
                serializer.serialize_unit_variant(name, *index, variant)
            }
            Content::NewtypeStruct(name, v) => serializer.serialize_newtype_struct(name, &**v),
            Content::NewtypeVariant(name, index, variant, v) => {
                serializer.serialize_newtype_variant(name, *index, variant, &**v)
            }
            Content::Seq(kind, elements) => match *kind {
                SeqKind::Seq(len) => {
                    replay_elements!(serializer.serialize_seq(len), serialize_element, elements)
                }
                SeqKind::Tuple(len) => {
                    replay_elements!(serializer.serialize_tuple(len), serialize_element, elements)
                }
                SeqKind::TupleStruct(name, len) => replay_elements!(
                    serializer.serialize_tuple_struct(name, len),
                    serialize_field,
                    elements
                ),
                SeqKind::TupleVariant(name, index, variant, len) => replay_elements!(
                    serializer.serialize_tuple_variant(name, index, variant, len),
                    serialize_field,
                    elements
                ),
            },
            Content::Map(len, entries) => {
                let mut map = serializer.serialize_map(*len)?;
                for (key, value) in entries {
                    map.serialize_entry(key, value)?;
                }
                map.end()
            }
            Content::Struct(kind, fields) => match *kind {
                StructKind::Struct(name, len) => {
                    replay_fields!(serializer.serialize_struct(name, len), fields)
                }
                StructKind::Variant(name, index, variant, len) => replay_fields!(
                    serializer.serialize_struct_variant(name, index, variant, len),
                    fields
                ),
            },
        }
    }
}

/// Records any value as [`Content`]; never fails on its own, but passes on
/// the errors that the value's `Serialize` impl raises.
pub struct ContentSerializer<E> {
    error: PhantomData<E>,
}

impl<E> Default for ContentSerializer<E> {
    fn default() -> Self {
        ContentSerializer { error: PhantomData }
    }
}

/// Records `value` with a [`ContentSerializer`].
pub fn to_content<T: ?Sized + Serialize, E: ser::Error>(value: &T) -> Result<Content, E> {
    value.serialize(ContentSerializer::<E>::default())
}

impl<E: ser::Error> Serializer for ContentSerializer<E> {
    type Ok = Content;
    type Error = E;
    type SerializeSeq = RecordSeq<E>;
    type SerializeTuple = RecordSeq<E>;
    type SerializeTupleStruct = RecordSeq<E>;
    type SerializeTupleVariant = RecordSeq<E>;
    type SerializeMap = RecordMap<E>;
    type SerializeStruct = RecordStruct<E>;
    type SerializeStructVariant = RecordStruct<E>;

    fn serialize_bool(self, v: bool) -> Result<Content, E> {
        Ok(Content::Bool(v))
    }
    fn serialize_i8(self, v: i8) -> Result<Content, E> {
        Ok(Content::I8(v))
    }
    fn serialize_i16(self, v: i16) -> Result<Content, E> {
        Ok(Content::I16(v))
    }
    fn serialize_i32(self, v: i32) -> Result<Content, E> {
        Ok(Content::I32(v))
    }
    fn serialize_i64(self, v: i64) -> Result<Content, E> {
        Ok(Content::I64(v))
    }
    fn serialize_i128(self, v: i128) -> Result<Content, E> {
        Ok(Content::I128(v))
    }
    fn serialize_u8(self, v: u8) -> Result<Content, E> {
        Ok(Content::U8(v))
    }
    fn serialize_u16(self, v: u16) -> Result<Content, E> {
        Ok(Content::U16(v))
    }
    fn serialize_u32(self, v: u32) -> Result<Content, E> {
        Ok(Content::U32(v))
    }
    fn serialize_u64(self, v: u64) -> Result<Content, E> {
        Ok(Content::U64(v))
    }
    fn serialize_u128(self, v: u128) -> Result<Content, E> {
        Ok(Content::U128(v))
    }
    fn serialize_f32(self, v: f32) -> Result<Content, E> {
        Ok(Content::F32(v))
    }
    fn serialize_f64(self, v: f64) -> Result<Content, E> {
        Ok(Content::F64(v))
    }
    fn serialize_char(self, v: char) -> Result<Content, E> {
        Ok(Content::Char(v))
    }
    fn serialize_str(self, v: &str) -> Result<Content, E> {
        Ok(Content::String(v.to_owned()))
    }
    fn serialize_bytes(self, v: &[u8]) -> Result<Content, E> {
        Ok(Content::Bytes(v.to_owned()))
    }
    fn serialize_none(self) -> Result<Content, E> {
        Ok(Content::None)
    }
    fn serialize_some<T: ?Sized + Serialize>(self, value: &T) -> Result<Content, E> {
        Ok(Content::Some(Box::new(to_content(value)?)))
    }
    fn serialize_unit(self) -> Result<Content, E> {
        Ok(Content::Unit)
    }
    fn serialize_unit_struct(self, name: &'static str) -> Result<Content, E> {
        Ok(Content::UnitStruct(name))
    }
    fn serialize_unit_variant(
        self,
        name: &'static str,
        variant_index: u32,
        variant: &'static str,
    ) -> Result<Content, E> {
        Ok(Content::UnitVariant(name, variant_index, variant))
    }
    fn serialize_newtype_struct<T: ?Sized + Serialize>(
        self,
        name: &'static str,
        value: &T,
    ) -> Result<Content, E> {
        Ok(Content::NewtypeStruct(name, Box::new(to_content(value)?)))
    }
    fn serialize_newtype_variant<T: ?Sized + Serialize>(
        self,
        name: &'static str,
        variant_index: u32,
        variant: &'static str,
        value: &T,
    ) -> Result<Content, E> {
        let value = Box::new(to_content(value)?);
        Ok(Content::NewtypeVariant(name, variant_index, variant, value))
    }
    fn serialize_seq(self, len: Option<usize>) -> Result<RecordSeq<E>, E> {
        Ok(RecordSeq::new(SeqKind::Seq(len), len.unwrap_or(0)))
    }
    fn serialize_tuple(self, len: usize) -> Result<RecordSeq<E>, E> {
        Ok(RecordSeq::new(SeqKind::Tuple(len), len))
    }
    fn serialize_tuple_struct(self, name: &'static str, len: usize) -> Result<RecordSeq<E>, E> {
        Ok(RecordSeq::new(SeqKind::TupleStruct(name, len), len))
    }
    fn serialize_tuple_variant(
        self,
        name: &'static str,
        variant_index: u32,
        variant: &'static str,
        len: usize,
    ) -> Result<RecordSeq<E>, E> {
        Ok(RecordSeq::new(SeqKind::TupleVariant(name, variant_index, variant, len), len))
    }
    fn serialize_map(self, len: Option<usize>) -> Result<RecordMap<E>, E> {
        Ok(RecordMap {
            len,
            entries: Vec::with_capacity(len.unwrap_or(0)),
            pending_key: None,
            error: PhantomData,
        })
    }
    fn serialize_struct(self, name: &'static str, len: usize) -> Result<RecordStruct<E>, E> {
        Ok(RecordStruct::new(StructKind::Struct(name, len), len))
    }
    fn serialize_struct_variant(
        self,
        name: &'static str,
        variant_index: u32,
        variant: &'static str,
        len: usize,
    ) -> Result<RecordStruct<E>, E> {
        Ok(RecordStruct::new(StructKind::Variant(name, variant_index, variant, len), len))
    }
}

/// Records the elements of any sequence-like value.
pub struct RecordSeq<E> {
    kind: SeqKind,
    elements: Vec<Content>,
    error: PhantomData<E>,
}

impl<E: ser::Error> RecordSeq<E> {
    fn new(kind: SeqKind, capacity: usize) -> Self {
        RecordSeq { kind, elements: Vec::with_capacity(capacity), error: PhantomData }
    }

    fn push<T: ?Sized + Serialize>(&mut self, value: &T) -> Result<(), E> {
        self.elements.push(to_content(value)?);
        Ok(())
    }

    fn finish(self) -> Content {
        Content::Seq(self.kind, self.elements)
    }
}

macro_rules! record_elements {
    ($trait:ident, $method:ident) => {
        impl<E: ser::Error> $trait for RecordSeq<E> {
            type Ok = Content;
            type Error = E;
            fn $method<T: ?Sized + Serialize>(&mut self, value: &T) -> Result<(), E> {
                self.push(value)
            }
            fn end(self) -> Result<Content, E> {
                Ok(self.finish())
            }
        }
    };
}

record_elements!(SerializeSeq, serialize_element);
record_elements!(SerializeTuple, serialize_element);
record_elements!(SerializeTupleStruct, serialize_field);
record_elements!(SerializeTupleVariant, serialize_field);

/// Records the entries of a map.
pub struct RecordMap<E> {
    len: Option<usize>,
    entries: Vec<(Content, Content)>,
    pending_key: Option<Content>,
    error: PhantomData<E>,
}

impl<E: ser::Error> SerializeMap for RecordMap<E> {
    type Ok = Content;
    type Error = E;
    fn serialize_key<T: ?Sized + Serialize>(&mut self, key: &T) -> Result<(), E> {
        // A key left without its value would silently vanish from the replay.
        if self.pending_key.is_some() {
            return Err(E::custom("serialize_key called twice without serialize_value"));
        }
        self.pending_key = Some(to_content(key)?);
        Ok(())
    }
    fn serialize_value<T: ?Sized + Serialize>(&mut self, value: &T) -> Result<(), E> {
        let key = match self.pending_key.take() {
            Some(key) => key,
            None => return Err(E::custom("serialize_value called before serialize_key")),
        };
        self.entries.push((key, to_content(value)?));
        Ok(())
    }
    fn serialize_entry<K, V>(&mut self, key: &K, value: &V) -> Result<(), E>
    where
        K: ?Sized + Serialize,
        V: ?Sized + Serialize,
    {
        self.entries.push((to_content(key)?, to_content(value)?));
        Ok(())
    }
    fn end(self) -> Result<Content, E> {
        if self.pending_key.is_some() {
            return Err(E::custom("map ended after serialize_key without serialize_value"));
        }
        Ok(Content::Map(self.len, self.entries))
    }
}

/// Records the fields of a struct or struct variant, skipped ones included.
pub struct RecordStruct<E> {
    kind: StructKind,
    fields: Vec<StructField>,
    error: PhantomData<E>,
}

impl<E: ser::Error> RecordStruct<E> {
    fn new(kind: StructKind, capacity: usize) -> Self {
        RecordStruct { kind, fields: Vec::with_capacity(capacity), error: PhantomData }
    }

    fn push<T: ?Sized + Serialize>(&mut self, key: &'static str, value: &T) -> Result<(), E> {
        self.fields.push((key, Some(to_content(value)?)));
        Ok(())
    }

    fn skip(&mut self, key: &'static str) {
        self.fields.push((key, None));
    }

    fn finish(self) -> Content {
        Content::Struct(self.kind, self.fields)
    }
}

macro_rules! record_fields {
    ($trait:ident) => {
        impl<E: ser::Error> $trait for RecordStruct<E> {
            type Ok = Content;
            type Error = E;
            fn serialize_field<T: ?Sized + Serialize>(
                &mut self,
                key: &'static str,
                value: &T,
            ) -> Result<(), E> {
                self.push(key, value)
            }
            fn skip_field(&mut self, key: &'static str) -> Result<(), E> {
                self.skip(key);
                Ok(())
            }
            fn end(self) -> Result<Content, E> {
                Ok(self.finish())
            }
        }
    };
}

record_fields!(SerializeStruct);
record_fields!(SerializeStructVariant);

/// The fields of a tuple variant, written as the value of a map entry whose
/// key (the variant's name) the opener has already written; the value is a
/// tuple of the variant's announced length.
pub struct TupleVariantAsMapValue<M: SerializeMap> {
    map: M,
    fields: RecordSeq<M::Error>,
}

impl<M: SerializeMap> TupleVariantAsMapValue<M> {
    pub fn new(map: M, len: usize) -> Self {
        TupleVariantAsMapValue { map, fields: RecordSeq::new(SeqKind::Tuple(len), len) }
    }
}

impl<M: SerializeMap> SerializeTupleVariant for TupleVariantAsMapValue<M> {
    type Ok = M::Ok;
    type Error = M::Error;
    fn serialize_field<T: ?Sized + Serialize>(&mut self, value: &T) -> Result<(), M::Error> {
        self.fields.push(value)
    }
    fn end(mut self) -> Result<M::Ok, M::Error> {
        self.map.serialize_value(&self.fields.finish())?;
        self.map.end()
    }
}

/// The fields of a struct variant, written as the value of a map entry whose
/// key (the variant's name) the opener has already written; the value is a
/// struct named after the variant, of the variant's announced length.
pub struct StructVariantAsMapValue<M: SerializeMap> {
    map: M,
    fields: RecordStruct<M::Error>,
}

impl<M: SerializeMap> StructVariantAsMapValue<M> {
    pub fn new(map: M, name: &'static str, len: usize) -> Self {
        StructVariantAsMapValue { map, fields: RecordStruct::new(StructKind::Struct(name, len), len) }
    }
}

impl<M: SerializeMap> SerializeStructVariant for StructVariantAsMapValue<M> {
    type Ok = M::Ok;
    type Error = M::Error;
    fn serialize_field<T: ?Sized + Serialize>(
        &mut self,
        key: &'static str,
        value: &T,
    ) -> Result<(), M::Error> {
        self.fields.push(key, value)
    }
    fn skip_field(&mut self, key: &'static str) -> Result<(), M::Error> {
        self.fields.skip(key);
        Ok(())
    }
    fn end(mut self) -> Result<M::Ok, M::Error> {
        self.map.serialize_value(&self.fields.finish())?;
        self.map.end()
    }
}
