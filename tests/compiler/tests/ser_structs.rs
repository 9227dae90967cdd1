//! Serialized form of derived structs: every shape, skipping, packing,
//! flattening and the struct tag.

#![allow(dead_code)]

use vekta::Serialize;
use vekta_test::{assert_ser_tokens, Token};

#[derive(Serialize)]
struct Unit;

#[derive(Serialize)]
struct Newtype(u8);

#[derive(Serialize)]
struct Pair(u8, &'static str);

#[derive(Serialize)]
struct EmptyTuple();

#[derive(Serialize)]
struct Named {
    a: u8,
    b: bool,
}

#[derive(Serialize)]
struct EmptyNamed {}

#[test]
fn each_struct_shape_has_its_own_form() {
    assert_ser_tokens(&Unit, &[Token::UnitStruct { name: "Unit" }]);
    assert_ser_tokens(&Newtype(7), &[Token::NewtypeStruct { name: "Newtype" }, Token::U8(7)]);
    assert_ser_tokens(
        &Pair(1, "x"),
        &[
            Token::TupleStruct { name: "Pair", len: 2 },
            Token::U8(1),
            Token::Str("x"),
            Token::TupleStructEnd,
        ],
    );
    assert_ser_tokens(
        &EmptyTuple(),
        &[Token::TupleStruct { name: "EmptyTuple", len: 0 }, Token::TupleStructEnd],
    );
    assert_ser_tokens(
        &Named { a: 1, b: true },
        &[
            Token::Struct { name: "Named", len: 2 },
            Token::Str("a"),
            Token::U8(1),
            Token::Str("b"),
            Token::Bool(true),
            Token::StructEnd,
        ],
    );
    assert_ser_tokens(&EmptyNamed {}, &[Token::Struct { name: "EmptyNamed", len: 0 }, Token::StructEnd]);
}

fn is_zero(n: &u8) -> bool {
    *n == 0
}

#[derive(Serialize)]
struct Skipping {
    a: u8,
    #[vekta(skip_serializing)]
    #[allow(dead_code)]
    hidden: u8,
    #[vekta(skip_serializing_if = "is_zero")]
    maybe: u8,
    #[vekta(skip)]
    #[allow(dead_code)]
    gone: String,
}

#[test]
fn length_counts_only_the_fields_written() {
    // A field skipped at run time is announced with `skip_field`.
    assert_ser_tokens(
        &Skipping { a: 1, hidden: 2, maybe: 0, gone: String::new() },
        &[
            Token::Struct { name: "Skipping", len: 1 },
            Token::Str("a"),
            Token::U8(1),
            Token::SkipField("maybe"),
            Token::StructEnd,
        ],
    );
    assert_ser_tokens(
        &Skipping { a: 1, hidden: 2, maybe: 3, gone: String::new() },
        &[
            Token::Struct { name: "Skipping", len: 2 },
            Token::Str("a"),
            Token::U8(1),
            Token::Str("maybe"),
            Token::U8(3),
            Token::StructEnd,
        ],
    );
}

#[derive(Serialize)]
struct AllSkipped {
    #[vekta(skip_serializing)]
    #[allow(dead_code)]
    a: u8,
}

#[derive(Serialize)]
struct TupleSkipping(u8, #[vekta(skip_serializing)] u8, #[vekta(skip_serializing_if = "is_zero")] u8);

#[derive(Serialize)]
struct TupleAllSkipped(#[vekta(skip_serializing)] u8);

#[derive(Serialize)]
struct TupleNoneWritten(#[vekta(skip_serializing)] u8, #[vekta(skip_serializing)] u8);

#[test]
fn skipped_tuple_fields_keep_the_positions_of_the_others() {
    assert_ser_tokens(&AllSkipped { a: 1 }, &[Token::Struct { name: "AllSkipped", len: 0 }, Token::StructEnd]);
    assert_ser_tokens(
        &TupleSkipping(1, 2, 3),
        &[
            Token::TupleStruct { name: "TupleSkipping", len: 2 },
            Token::U8(1),
            Token::U8(3),
            Token::TupleStructEnd,
        ],
    );
    assert_ser_tokens(
        &TupleSkipping(1, 2, 0),
        &[Token::TupleStruct { name: "TupleSkipping", len: 1 }, Token::U8(1), Token::TupleStructEnd],
    );
    // A newtype whose only field is skipped is still a newtype struct with
    // one field in the model, and writes the field.
    assert_ser_tokens(&TupleAllSkipped(5), &[Token::NewtypeStruct { name: "TupleAllSkipped" }, Token::U8(5)]);
    assert_ser_tokens(
        &TupleNoneWritten(1, 2),
        &[Token::TupleStruct { name: "TupleNoneWritten", len: 0 }, Token::TupleStructEnd],
    );
}

#[derive(Serialize)]
#[repr(packed)]
struct Packed {
    a: u8,
    b: u32,
}

#[derive(Serialize)]
#[repr(C, packed(2))]
struct PackedTuple(u16, u64);

#[test]
fn packed_structs_copy_their_fields_out() {
    assert_ser_tokens(
        &Packed { a: 1, b: 2 },
        &[
            Token::Struct { name: "Packed", len: 2 },
            Token::Str("a"),
            Token::U8(1),
            Token::Str("b"),
            Token::U32(2),
            Token::StructEnd,
        ],
    );
    assert_ser_tokens(
        &PackedTuple(3, 4),
        &[
            Token::TupleStruct { name: "PackedTuple", len: 2 },
            Token::U16(3),
            Token::U64(4),
            Token::TupleStructEnd,
        ],
    );
}

#[derive(Serialize)]
struct Inner {
    x: u8,
    y: u8,
}

#[derive(Serialize)]
struct Outer {
    first: u8,
    #[vekta(flatten)]
    inner: Inner,
    #[vekta(skip_serializing_if = "is_zero")]
    last: u8,
}

#[derive(Serialize)]
struct FlattenSkipped {
    a: u8,
    #[vekta(flatten, skip_serializing)]
    #[allow(dead_code)]
    inner: Inner,
}

#[test]
fn a_flattened_field_turns_the_struct_into_a_map() {
    assert_ser_tokens(
        &Outer { first: 1, inner: Inner { x: 2, y: 3 }, last: 0 },
        &[
            Token::Map { len: None },
            Token::Str("first"),
            Token::U8(1),
            Token::Str("x"),
            Token::U8(2),
            Token::Str("y"),
            Token::U8(3),
            Token::MapEnd,
        ],
    );
    assert_ser_tokens(
        &Outer { first: 1, inner: Inner { x: 2, y: 3 }, last: 4 },
        &[
            Token::Map { len: None },
            Token::Str("first"),
            Token::U8(1),
            Token::Str("x"),
            Token::U8(2),
            Token::Str("y"),
            Token::U8(3),
            Token::Str("last"),
            Token::U8(4),
            Token::MapEnd,
        ],
    );
    // Only a flattened field that is written needs the map.
    assert_ser_tokens(
        &FlattenSkipped { a: 1, inner: Inner { x: 2, y: 3 } },
        &[Token::Struct { name: "FlattenSkipped", len: 1 }, Token::Str("a"), Token::U8(1), Token::StructEnd],
    );
}

#[derive(Serialize)]
#[vekta(tag = "kind")]
struct Tagged {
    a: u8,
}

#[derive(Serialize)]
#[vekta(tag = "kind")]
struct TaggedFlatten {
    #[vekta(flatten)]
    inner: Inner,
}

#[derive(Serialize)]
#[vekta(tag = "kind", rename = "T")]
struct TaggedEmpty {}

#[test]
fn a_struct_tag_is_the_first_field() {
    assert_ser_tokens(
        &Tagged { a: 1 },
        &[
            Token::Struct { name: "Tagged", len: 2 },
            Token::Str("kind"),
            Token::Str("Tagged"),
            Token::Str("a"),
            Token::U8(1),
            Token::StructEnd,
        ],
    );
    assert_ser_tokens(
        &TaggedFlatten { inner: Inner { x: 1, y: 2 } },
        &[
            Token::Map { len: None },
            Token::Str("kind"),
            Token::Str("TaggedFlatten"),
            Token::Str("x"),
            Token::U8(1),
            Token::Str("y"),
            Token::U8(2),
            Token::MapEnd,
        ],
    );
    assert_ser_tokens(
        &TaggedEmpty {},
        &[Token::Struct { name: "T", len: 1 }, Token::Str("kind"), Token::Str("T"), Token::StructEnd],
    );
}

#[derive(Serialize)]
#[vekta(rename = "Renamed", rename_all = "camelCase")]
struct Renaming {
    first_field: u8,
    #[vekta(rename = "OTHER")]
    second_field: u8,
}

#[test]
fn written_names_follow_renames() {
    assert_ser_tokens(
        &Renaming { first_field: 1, second_field: 2 },
        &[
            Token::Struct { name: "Renamed", len: 2 },
            Token::Str("firstField"),
            Token::U8(1),
            Token::Str("OTHER"),
            Token::U8(2),
            Token::StructEnd,
        ],
    );
}

#[derive(Serialize)]
struct Raw {
    r#type: u8,
}

#[derive(Serialize)]
struct Recursive {
    value: u8,
    next: Option<Box<Self>>,
}

#[test]
fn raw_identifiers_and_self_types() {
    assert_ser_tokens(
        &Raw { r#type: 1 },
        &[Token::Struct { name: "Raw", len: 1 }, Token::Str("type"), Token::U8(1), Token::StructEnd],
    );
    assert_ser_tokens(
        &Recursive { value: 1, next: Some(Box::new(Recursive { value: 2, next: None })) },
        &[
            Token::Struct { name: "Recursive", len: 2 },
            Token::Str("value"),
            Token::U8(1),
            Token::Str("next"),
            Token::Some,
            Token::Struct { name: "Recursive", len: 2 },
            Token::Str("value"),
            Token::U8(2),
            Token::Str("next"),
            Token::None,
            Token::StructEnd,
            Token::StructEnd,
        ],
    );
}
