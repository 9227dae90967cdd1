//! Custom serialize functions, conversions, transparent and remote
//! containers, and the bounds inferred for generic containers.

use std::marker::PhantomData;

use vekta::{Serialize, Serializer};
use vekta_test::{assert_ser_tokens, Token};

// Writes a number as its decimal text.
fn as_text<S: Serializer>(n: &u32, serializer: S) -> Result<S::Ok, S::Error> {
    serializer.serialize_str(&n.to_string())
}

// Writes the fields of a variant as their sum.
fn sum<S: Serializer>(a: &u8, b: &u8, serializer: S) -> Result<S::Ok, S::Error> {
    serializer.serialize_u16(u16::from(*a) + u16::from(*b))
}

fn constant<S: Serializer>(serializer: S) -> Result<S::Ok, S::Error> {
    serializer.serialize_str("constant")
}

mod text {
    use vekta::Serializer;

    pub fn serialize<S: Serializer>(n: &u32, serializer: S) -> Result<S::Ok, S::Error> {
        serializer.serialize_str(&format!("#{n}"))
    }
}

fn is_small(n: &u32) -> bool {
    *n < 10
}

#[derive(Serialize)]
struct Fields {
    #[vekta(serialize_with = "as_text")]
    a: u32,
    #[vekta(with = "text")]
    b: u32,
    #[vekta(serialize_with = "as_text", skip_serializing_if = "is_small")]
    c: u32,
}

#[derive(Serialize)]
struct NewtypeWith(#[vekta(serialize_with = "as_text")] u32);

#[derive(Serialize)]
struct TupleWith(u8, #[vekta(serialize_with = "as_text")] u32);

#[test]
fn field_functions_replace_the_field_serialize() {
    assert_ser_tokens(
        &Fields { a: 1, b: 2, c: 3 },
        &[
            Token::Struct { name: "Fields", len: 2 },
            Token::Str("a"),
            Token::Str("1"),
            Token::Str("b"),
            Token::Str("#2"),
            Token::SkipField("c"),
            Token::StructEnd,
        ],
    );
    // The skip condition sees the plain field, the write goes through the function.
    assert_ser_tokens(
        &Fields { a: 1, b: 2, c: 30 },
        &[
            Token::Struct { name: "Fields", len: 3 },
            Token::Str("a"),
            Token::Str("1"),
            Token::Str("b"),
            Token::Str("#2"),
            Token::Str("c"),
            Token::Str("30"),
            Token::StructEnd,
        ],
    );
    assert_ser_tokens(&NewtypeWith(4), &[Token::NewtypeStruct { name: "NewtypeWith" }, Token::Str("4")]);
    assert_ser_tokens(
        &TupleWith(1, 5),
        &[Token::TupleStruct { name: "TupleWith", len: 2 }, Token::U8(1), Token::Str("5"), Token::TupleStructEnd],
    );
}

#[derive(Serialize)]
enum VariantsWith {
    #[vekta(serialize_with = "sum")]
    Tuple(u8, u8),
    #[vekta(serialize_with = "sum")]
    Struct { a: u8, b: u8 },
    #[vekta(serialize_with = "constant")]
    Unit,
    Field(#[vekta(serialize_with = "as_text")] u32),
}

#[derive(Serialize)]
#[vekta(tag = "t", content = "c")]
enum AdjacentWith {
    #[vekta(serialize_with = "sum")]
    Tuple(u8, u8),
    #[vekta(serialize_with = "constant")]
    Unit,
    Field(#[vekta(serialize_with = "as_text")] u32),
}

#[derive(Serialize)]
#[vekta(untagged)]
enum UntaggedWith {
    #[vekta(serialize_with = "sum")]
    Struct { a: u8, b: u8 },
    Field(#[vekta(serialize_with = "as_text")] u32),
}

#[test]
fn variant_functions_receive_every_field() {
    assert_ser_tokens(
        &VariantsWith::Tuple(1, 2),
        &[Token::NewtypeVariant { name: "VariantsWith", index: 0, variant: "Tuple" }, Token::U16(3)],
    );
    assert_ser_tokens(
        &VariantsWith::Struct { a: 3, b: 4 },
        &[Token::NewtypeVariant { name: "VariantsWith", index: 1, variant: "Struct" }, Token::U16(7)],
    );
    assert_ser_tokens(
        &VariantsWith::Unit,
        &[Token::NewtypeVariant { name: "VariantsWith", index: 2, variant: "Unit" }, Token::Str("constant")],
    );
    assert_ser_tokens(
        &VariantsWith::Field(9),
        &[Token::NewtypeVariant { name: "VariantsWith", index: 3, variant: "Field" }, Token::Str("9")],
    );

    let tag = |index, variant| [Token::Str("t"), Token::UnitVariant { name: "AdjacentWith", index, variant }];
    let mut tuple = vec![Token::Struct { name: "AdjacentWith", len: 2 }];
    tuple.extend(tag(0, "Tuple"));
    tuple.extend([Token::Str("c"), Token::U16(3), Token::StructEnd]);
    assert_ser_tokens(&AdjacentWith::Tuple(1, 2), &tuple);
    let mut unit = vec![Token::Struct { name: "AdjacentWith", len: 2 }];
    unit.extend(tag(1, "Unit"));
    unit.extend([Token::Str("c"), Token::Str("constant"), Token::StructEnd]);
    assert_ser_tokens(&AdjacentWith::Unit, &unit);
    let mut field = vec![Token::Struct { name: "AdjacentWith", len: 2 }];
    field.extend(tag(2, "Field"));
    field.extend([Token::Str("c"), Token::Str("8"), Token::StructEnd]);
    assert_ser_tokens(&AdjacentWith::Field(8), &field);

    assert_ser_tokens(&UntaggedWith::Struct { a: 1, b: 1 }, &[Token::U16(2)]);
    assert_ser_tokens(&UntaggedWith::Field(6), &[Token::Str("6")]);
}

#[derive(Serialize)]
struct Wrapper {
    unit: (),
}

#[derive(Serialize)]
#[vekta(tag = "type")]
enum InternalWith {
    #[vekta(serialize_with = "wrapped")]
    A(u8),
}

fn wrapped<S: Serializer>(_: &u8, serializer: S) -> Result<S::Ok, S::Error> {
    Wrapper { unit: () }.serialize(serializer)
}

#[test]
fn internally_tagged_variant_function_writes_into_the_tagged_struct() {
    assert_ser_tokens(
        &InternalWith::A(1),
        &[
            Token::Struct { name: "Wrapper", len: 2 },
            Token::Str("type"),
            Token::Str("A"),
            Token::Str("unit"),
            Token::Unit,
            Token::StructEnd,
        ],
    );
}

#[derive(Clone)]
struct Celsius(f64);

#[derive(Serialize)]
struct Reading {
    degrees: f64,
}

impl From<Celsius> for Reading {
    fn from(c: Celsius) -> Self {
        Reading { degrees: c.0 }
    }
}

#[derive(Clone, Serialize)]
#[vekta(into = "Reading")]
#[allow(dead_code)]
enum Sensor {
    Cold,
    Hot,
}

impl From<Sensor> for Reading {
    fn from(s: Sensor) -> Self {
        Reading { degrees: if matches!(s, Sensor::Hot) { 90.0 } else { -5.0 } }
    }
}

#[derive(Serialize)]
#[vekta(transparent)]
struct Transparent {
    value: u8,
    #[vekta(skip)]
    #[allow(dead_code)]
    marker: PhantomData<u8>,
}

#[derive(Serialize)]
#[vekta(transparent)]
struct TransparentWith(#[vekta(serialize_with = "as_text")] u32);

#[test]
fn into_and_transparent_containers() {
    let _ = Celsius(1.0);
    assert_ser_tokens(
        &Sensor::Hot,
        &[Token::Struct { name: "Reading", len: 1 }, Token::Str("degrees"), Token::F64(90.0), Token::StructEnd],
    );
    assert_ser_tokens(&Transparent { value: 3, marker: PhantomData }, &[Token::U8(3)]);
    assert_ser_tokens(&TransparentWith(12), &[Token::Str("12")]);
}

mod remote {
    pub struct Point {
        pub x: i32,
        pub y: i32,
    }

    pub struct Secret {
        value: u8,
    }

    impl Secret {
        pub fn new(value: u8) -> Self {
            Secret { value }
        }
        pub fn value(&self) -> u8 {
            self.value
        }
    }

    pub enum Shape {
        Dot,
        Line(Point, Point),
    }

    pub struct Wrap<T>(pub T);
}

#[derive(Serialize)]
#[vekta(remote = "remote::Point")]
struct PointDef {
    x: i32,
    y: i32,
}

#[derive(Serialize)]
#[vekta(remote = "remote::Secret")]
struct SecretDef {
    #[vekta(getter = "remote::Secret::value")]
    value: u8,
}

#[derive(Serialize)]
#[vekta(remote = "remote::Shape")]
enum ShapeDef {
    Dot,
    Line(#[vekta(with = "PointDef")] remote::Point, #[vekta(with = "PointDef")] remote::Point),
}

#[derive(Serialize)]
#[vekta(remote = "remote::Wrap")]
struct WrapDef<T>(pub T);

#[derive(Serialize)]
struct UsesRemote {
    #[vekta(with = "PointDef")]
    point: remote::Point,
    #[vekta(with = "SecretDef")]
    secret: remote::Secret,
    #[vekta(with = "ShapeDef")]
    shape: remote::Shape,
}

struct ViaRemote<'a>(&'a remote::Wrap<u8>);

impl Serialize for ViaRemote<'_> {
    fn serialize<S: Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
        WrapDef::serialize(self.0, serializer)
    }
}

#[test]
fn remote_containers_serialize_the_remote_type() {
    let point = |x, y| [Token::Struct { name: "PointDef", len: 2 }, Token::Str("x"), Token::I32(x), Token::Str("y"), Token::I32(y), Token::StructEnd];
    let mut expected = vec![Token::Struct { name: "UsesRemote", len: 3 }, Token::Str("point")];
    expected.extend(point(1, 2));
    expected.extend([
        Token::Str("secret"),
        Token::Struct { name: "SecretDef", len: 1 },
        Token::Str("value"),
        Token::U8(9),
        Token::StructEnd,
        Token::Str("shape"),
        Token::TupleVariant { name: "ShapeDef", index: 1, variant: "Line", len: 2 },
    ]);
    expected.extend(point(3, 4));
    expected.extend(point(5, 6));
    expected.extend([Token::TupleVariantEnd, Token::StructEnd]);
    assert_ser_tokens(
        &UsesRemote {
            point: remote::Point { x: 1, y: 2 },
            secret: remote::Secret::new(9),
            shape: remote::Shape::Line(remote::Point { x: 3, y: 4 }, remote::Point { x: 5, y: 6 }),
        },
        &expected,
    );
    let _ = remote::Shape::Dot;
    assert_ser_tokens(
        &ViaRemote(&remote::Wrap(7)),
        &[Token::NewtypeStruct { name: "WrapDef" }, Token::U8(7)],
    );
}

// Not serializable: only used where no bound is needed.
struct Opaque;

#[derive(Serialize)]
struct Generic<'a, T, U> {
    value: &'a T,
    #[vekta(skip_serializing)]
    #[allow(dead_code)]
    skipped: U,
    #[allow(dead_code)]
    #[vekta(skip)]
    marker: PhantomData<U>,
}

#[derive(Serialize)]
struct GenericWith<T> {
    #[vekta(serialize_with = "write_len")]
    items: Vec<T>,
}

fn write_len<T, S: Serializer>(items: &Vec<T>, serializer: S) -> Result<S::Ok, S::Error> {
    serializer.serialize_u64(items.len() as u64)
}

#[derive(Serialize)]
#[vekta(bound = "")]
struct HandBound<T> {
    #[allow(dead_code)]
    #[vekta(skip)]
    marker: PhantomData<T>,
}

#[derive(Serialize)]
enum GenericEnum<T, U> {
    A(T),
    #[vekta(skip_serializing)]
    #[allow(dead_code)]
    B(U),
}

trait HasItem {
    type Item;
}

impl HasItem for Opaque {
    type Item = u8;
}

#[derive(Serialize)]
struct Associated<T: HasItem> {
    item: T::Item,
}

fn needs_serialize<T: Serialize>(_: &T) {}

#[test]
fn generic_containers_bound_only_what_they_write() {
    let value = 3u8;
    let generic = Generic { value: &value, skipped: Opaque, marker: PhantomData };
    needs_serialize(&generic);
    assert_ser_tokens(
        &generic,
        &[Token::Struct { name: "Generic", len: 1 }, Token::Str("value"), Token::U8(3), Token::StructEnd],
    );
    let with = GenericWith { items: vec![Opaque, Opaque] };
    assert_ser_tokens(
        &with,
        &[Token::Struct { name: "GenericWith", len: 1 }, Token::Str("items"), Token::U64(2), Token::StructEnd],
    );
    needs_serialize(&HandBound::<Opaque> { marker: PhantomData });
    assert_ser_tokens(
        &GenericEnum::<u8, Opaque>::A(1),
        &[Token::NewtypeVariant { name: "GenericEnum", index: 0, variant: "A" }, Token::U8(1)],
    );
    assert_ser_tokens(
        &Associated::<Opaque> { item: 4 },
        &[Token::Struct { name: "Associated", len: 1 }, Token::Str("item"), Token::U8(4), Token::StructEnd],
    );
}

#[derive(Serialize)]
#[vekta(remote = "std::num::IntErrorKind")]
#[non_exhaustive]
#[allow(dead_code)]
enum IntErrorKindDef {
    Empty,
    InvalidDigit,
    PosOverflow,
    NegOverflow,
    Zero,
}

struct ViaIntErrorKind(std::num::IntErrorKind);

impl Serialize for ViaIntErrorKind {
    fn serialize<S: Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
        IntErrorKindDef::serialize(&self.0, serializer)
    }
}

#[test]
fn remote_non_exhaustive_enum_knows_its_variants() {
    let kind = "x".parse::<u8>().unwrap_err().kind().clone();
    assert_ser_tokens(
        &ViaIntErrorKind(kind),
        &[Token::UnitVariant { name: "IntErrorKindDef", index: 1, variant: "InvalidDigit" }],
    );
}
