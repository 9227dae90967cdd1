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
    /// How this token prints once a serializer has recorded it: every kind
    /// of string (and of bytes) as the one kind a serializer produces. A
    /// `&str` prints like a `String` and a `&[u8]` like a `Vec<u8>`, so the
    /// other tokens print the same as their recorded form already.
    pub(crate) fn recorded_form(&self) -> String {
        use GenericToken as T;
        match *self {
            T::BorrowedStr(v) | T::String(v) => format!("{:?}", Token::Str(v)),
            T::BorrowedBytes(v) | T::ByteBuf(v) => format!("{:?}", Token::Bytes(v)),
            ref token => format!("{:?}", token),
        }
    }
}
