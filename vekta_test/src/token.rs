//! The tokens of the test format.

/// One serializer call, or the end of a compound value.
///
/// Tests write [`Token`], whose texts and byte strings are `'static`
/// literals; the serializer records the owned form `GenericToken<String,
/// Vec<u8>>`. Both print alike, which is what comparisons use.
///
/// The stream is self-describing: every compound value opens with its kind,
/// name and length and closes with a matching end token; a struct field is
/// its key as `Str` followed by the value's tokens, a map entry the key's
/// tokens followed by the value's.
#[derive(Clone, Debug, PartialEq)]
pub enum GenericToken<Text, Data> {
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
    /// A string. The serializer cannot tell how a string was held, so
    /// `BorrowedStr` and `String` match a serialized string too.
    Str(Text),
    /// A string that a deserializer lends for the whole input's lifetime.
    BorrowedStr(Text),
    /// A string that a deserializer hands over owned.
    String(Text),
    /// A byte string; `BorrowedBytes` and `ByteBuf` match serialized bytes too.
    Bytes(Data),
    BorrowedBytes(Data),
    ByteBuf(Data),
    /// An absent optional value.
    None,
    /// A present optional value; the value's tokens follow.
    Some,
    Unit,
    UnitStruct { name: &'static str },
    UnitVariant { name: &'static str, index: u32, variant: &'static str },
    /// The wrapped value's tokens follow.
    NewtypeStruct { name: &'static str },
    /// The wrapped value's tokens follow.
    NewtypeVariant { name: &'static str, index: u32, variant: &'static str },
    Seq { len: Option<usize> },
    SeqEnd,
    Tuple { len: usize },
    TupleEnd,
    TupleStruct { name: &'static str, len: usize },
    TupleStructEnd,
    TupleVariant { name: &'static str, index: u32, variant: &'static str, len: usize },
    TupleVariantEnd,
    Map { len: Option<usize> },
    MapEnd,
    Struct { name: &'static str, len: usize },
    StructEnd,
    StructVariant { name: &'static str, index: u32, variant: &'static str, len: usize },
    StructVariantEnd,
    /// A struct or struct-variant field left out through `skip_field`.
    SkipField(&'static str),
}

/// The tokens that tests write.
pub type Token = GenericToken<&'static str, &'static [u8]>;

/// The tokens that the serializer records.
pub(crate) type Recorded = GenericToken<String, Vec<u8>>;

impl Token {
    /// The form this token takes when a serializer records it: strings and
    /// bytes owned, and every kind of string (and of bytes) as the one kind
    /// a serializer produces.
    pub(crate) fn as_recorded(&self) -> Recorded {
        use GenericToken as T;
        match *self {
            T::Bool(v) => T::Bool(v),
            T::I8(v) => T::I8(v),
            T::I16(v) => T::I16(v),
            T::I32(v) => T::I32(v),
            T::I64(v) => T::I64(v),
            T::I128(v) => T::I128(v),
            T::U8(v) => T::U8(v),
            T::U16(v) => T::U16(v),
            T::U32(v) => T::U32(v),
            T::U64(v) => T::U64(v),
            T::U128(v) => T::U128(v),
            T::F32(v) => T::F32(v),
            T::F64(v) => T::F64(v),
            T::Char(v) => T::Char(v),
            T::Str(v) | T::BorrowedStr(v) | T::String(v) => T::Str(v.to_owned()),
            T::Bytes(v) | T::BorrowedBytes(v) | T::ByteBuf(v) => T::Bytes(v.to_owned()),
            T::None => T::None,
            T::Some => T::Some,
            T::Unit => T::Unit,
            T::UnitStruct { name } => T::UnitStruct { name },
            T::UnitVariant { name, index, variant } => T::UnitVariant { name, index, variant },
            T::NewtypeStruct { name } => T::NewtypeStruct { name },
            T::NewtypeVariant { name, index, variant } => {
                T::NewtypeVariant { name, index, variant }
            }
            T::Seq { len } => T::Seq { len },
            T::SeqEnd => T::SeqEnd,
            T::Tuple { len } => T::Tuple { len },
            T::TupleEnd => T::TupleEnd,
            T::TupleStruct { name, len } => T::TupleStruct { name, len },
            T::TupleStructEnd => T::TupleStructEnd,
            T::TupleVariant { name, index, variant, len } => {
                T::TupleVariant { name, index, variant, len }
            }
            T::TupleVariantEnd => T::TupleVariantEnd,
            T::Map { len } => T::Map { len },
            T::MapEnd => T::MapEnd,
            T::Struct { name, len } => T::Struct { name, len },
            T::StructEnd => T::StructEnd,
            T::StructVariant { name, index, variant, len } => {
                T::StructVariant { name, index, variant, len }
            }
            T::StructVariantEnd => T::StructVariantEnd,
            T::SkipField(key) => T::SkipField(key),
        }
    }
}
