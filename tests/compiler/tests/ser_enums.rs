//! Serialized form of derived enums in each representation, with skipped
//! variants and fields, per-variant `untagged` and flattened variant fields.

#![allow(dead_code)]

use vekta::Serialize;
use vekta_test::{assert_ser_tokens, assert_ser_tokens_error, Token};

#[derive(Serialize)]
struct Inner {
    x: u8,
}

#[derive(Serialize)]
enum External {
    Unit,
    Newtype(u8),
    Tuple(u8, u16),
    Struct { a: u8 },
}

#[test]
fn externally_tagged() {
    let cases: Vec<(External, Vec<Token>)> = vec![
        (External::Unit, vec![Token::UnitVariant { name: "External", index: 0, variant: "Unit" }]),
        (
            External::Newtype(1),
            vec![Token::NewtypeVariant { name: "External", index: 1, variant: "Newtype" }, Token::U8(1)],
        ),
        (
            External::Tuple(1, 2),
            vec![
                Token::TupleVariant { name: "External", index: 2, variant: "Tuple", len: 2 },
                Token::U8(1),
                Token::U16(2),
                Token::TupleVariantEnd,
            ],
        ),
        (
            External::Struct { a: 1 },
            vec![
                Token::StructVariant { name: "External", index: 3, variant: "Struct", len: 1 },
                Token::Str("a"),
                Token::U8(1),
                Token::StructVariantEnd,
            ],
        ),
    ];
    for (value, tokens) in &cases {
        assert_ser_tokens(value, tokens);
    }
}

#[derive(Serialize)]
#[vekta(tag = "type")]
enum Internal {
    Unit,
    Newtype(Inner),
    Struct { a: u8 },
}

#[test]
fn internally_tagged() {
    assert_ser_tokens(
        &Internal::Unit,
        &[Token::Struct { name: "Internal", len: 1 }, Token::Str("type"), Token::Str("Unit"), Token::StructEnd],
    );
    assert_ser_tokens(
        &Internal::Newtype(Inner { x: 1 }),
        &[
            Token::Struct { name: "Inner", len: 2 },
            Token::Str("type"),
            Token::Str("Newtype"),
            Token::Str("x"),
            Token::U8(1),
            Token::StructEnd,
        ],
    );
    assert_ser_tokens(
        &Internal::Struct { a: 1 },
        &[
            Token::Struct { name: "Internal", len: 2 },
            Token::Str("type"),
            Token::Str("Struct"),
            Token::Str("a"),
            Token::U8(1),
            Token::StructEnd,
        ],
    );
}

#[derive(Serialize)]
#[vekta(tag = "t", content = "c")]
enum Adjacent {
    Unit,
    Newtype(u8),
    Tuple(u8, u8),
    Struct { a: u8 },
}

fn adjacent_tag(index: u32, variant: &'static str) -> [Token; 2] {
    [Token::Str("t"), Token::UnitVariant { name: "Adjacent", index, variant }]
}

#[test]
fn adjacently_tagged() {
    let mut unit = vec![Token::Struct { name: "Adjacent", len: 1 }];
    unit.extend(adjacent_tag(0, "Unit"));
    unit.push(Token::StructEnd);
    assert_ser_tokens(&Adjacent::Unit, &unit);

    let mut newtype = vec![Token::Struct { name: "Adjacent", len: 2 }];
    newtype.extend(adjacent_tag(1, "Newtype"));
    newtype.extend([Token::Str("c"), Token::U8(5), Token::StructEnd]);
    assert_ser_tokens(&Adjacent::Newtype(5), &newtype);

    let mut tuple = vec![Token::Struct { name: "Adjacent", len: 2 }];
    tuple.extend(adjacent_tag(2, "Tuple"));
    tuple.extend([
        Token::Str("c"),
        Token::Tuple { len: 2 },
        Token::U8(1),
        Token::U8(2),
        Token::TupleEnd,
        Token::StructEnd,
    ]);
    assert_ser_tokens(&Adjacent::Tuple(1, 2), &tuple);

    // The content struct is named after the variant.
    let mut strukt = vec![Token::Struct { name: "Adjacent", len: 2 }];
    strukt.extend(adjacent_tag(3, "Struct"));
    strukt.extend([
        Token::Str("c"),
        Token::Struct { name: "Struct", len: 1 },
        Token::Str("a"),
        Token::U8(1),
        Token::StructEnd,
        Token::StructEnd,
    ]);
    assert_ser_tokens(&Adjacent::Struct { a: 1 }, &strukt);
}

#[derive(Serialize)]
#[vekta(untagged)]
enum Untagged {
    Unit,
    Newtype(u8),
    Tuple(u8, u8),
    Struct { a: u8 },
}

#[test]
fn untagged() {
    assert_ser_tokens(&Untagged::Unit, &[Token::Unit]);
    assert_ser_tokens(&Untagged::Newtype(3), &[Token::U8(3)]);
    assert_ser_tokens(
        &Untagged::Tuple(1, 2),
        &[Token::Tuple { len: 2 }, Token::U8(1), Token::U8(2), Token::TupleEnd],
    );
    assert_ser_tokens(
        &Untagged::Struct { a: 1 },
        &[Token::Struct { name: "Untagged", len: 1 }, Token::Str("a"), Token::U8(1), Token::StructEnd],
    );
}

#[derive(Serialize)]
#[vekta(tag = "type")]
enum PartlyUntagged {
    Tagged { a: u8 },
    #[vekta(untagged)]
    Loose(u8),
    #[vekta(untagged)]
    LooseUnit,
}

#[derive(Serialize)]
#[vekta(tag = "t", content = "c")]
enum AdjacentPartlyUntagged {
    Tagged(u8),
    #[vekta(untagged)]
    Loose { b: u8 },
}

#[test]
fn an_untagged_variant_ignores_the_enum_tag() {
    assert_ser_tokens(&PartlyUntagged::Loose(4), &[Token::U8(4)]);
    assert_ser_tokens(&PartlyUntagged::LooseUnit, &[Token::Unit]);
    assert_ser_tokens(
        &PartlyUntagged::Tagged { a: 1 },
        &[
            Token::Struct { name: "PartlyUntagged", len: 2 },
            Token::Str("type"),
            Token::Str("Tagged"),
            Token::Str("a"),
            Token::U8(1),
            Token::StructEnd,
        ],
    );
    assert_ser_tokens(
        &AdjacentPartlyUntagged::Loose { b: 2 },
        &[
            Token::Struct { name: "AdjacentPartlyUntagged", len: 1 },
            Token::Str("b"),
            Token::U8(2),
            Token::StructEnd,
        ],
    );
}

#[derive(Serialize)]
#[allow(dead_code)]
enum Skips {
    A,
    #[vekta(skip_serializing)]
    B(u8, u8),
    #[vekta(skip_serializing)]
    C { x: u8 },
    #[vekta(skip_serializing)]
    D,
    E(u8),
}

#[test]
fn skipped_variants_fail_and_keep_later_indices() {
    assert_ser_tokens_error(&Skips::B(1, 2), &[], "the enum variant Skips::B cannot be serialized");
    assert_ser_tokens_error(&Skips::C { x: 1 }, &[], "the enum variant Skips::C cannot be serialized");
    assert_ser_tokens_error(&Skips::D, &[], "the enum variant Skips::D cannot be serialized");
    assert_ser_tokens(&Skips::E(1), &[Token::NewtypeVariant { name: "Skips", index: 4, variant: "E" }, Token::U8(1)]);
}

#[derive(Serialize)]
#[allow(dead_code)]
enum SkippedFields {
    Newtype(#[vekta(skip_serializing)] u8),
    Tuple(u8, #[vekta(skip_serializing)] u8, #[vekta(skip_serializing_if = "is_zero")] u8),
    Struct {
        #[vekta(skip_serializing)]
        hidden: u8,
        #[vekta(skip_serializing_if = "is_zero")]
        maybe: u8,
    },
}

#[derive(Serialize)]
#[vekta(tag = "type")]
#[allow(dead_code)]
enum InternalSkippedNewtype {
    V(#[vekta(skip_serializing)] u8),
}

fn is_zero(n: &u8) -> bool {
    *n == 0
}

#[test]
fn skipped_variant_fields_are_not_counted() {
    // A newtype variant whose field is skipped is written as a unit variant.
    assert_ser_tokens(
        &SkippedFields::Newtype(1),
        &[Token::UnitVariant { name: "SkippedFields", index: 0, variant: "Newtype" }],
    );
    assert_ser_tokens(
        &InternalSkippedNewtype::V(1),
        &[Token::Struct { name: "InternalSkippedNewtype", len: 1 }, Token::Str("type"), Token::Str("V"), Token::StructEnd],
    );
    assert_ser_tokens(
        &SkippedFields::Tuple(1, 2, 3),
        &[
            Token::TupleVariant { name: "SkippedFields", index: 1, variant: "Tuple", len: 2 },
            Token::U8(1),
            Token::U8(3),
            Token::TupleVariantEnd,
        ],
    );
    assert_ser_tokens(
        &SkippedFields::Tuple(1, 2, 0),
        &[
            Token::TupleVariant { name: "SkippedFields", index: 1, variant: "Tuple", len: 1 },
            Token::U8(1),
            Token::TupleVariantEnd,
        ],
    );
    assert_ser_tokens(
        &SkippedFields::Struct { hidden: 1, maybe: 0 },
        &[
            Token::StructVariant { name: "SkippedFields", index: 2, variant: "Struct", len: 0 },
            Token::SkipField("maybe"),
            Token::StructVariantEnd,
        ],
    );
}

#[derive(Serialize)]
enum ExternalFlatten {
    V {
        a: u8,
        #[vekta(flatten)]
        inner: Inner,
    },
}

#[derive(Serialize)]
#[vekta(tag = "type")]
enum InternalFlatten {
    V {
        a: u8,
        #[vekta(flatten)]
        inner: Inner,
    },
}

#[derive(Serialize)]
#[vekta(untagged)]
#[allow(dead_code)]
enum UntaggedFlattenSkipped {
    V {
        a: u8,
        #[vekta(flatten, skip_serializing)]
        inner: Inner,
    },
}

#[test]
fn flattened_variant_fields_make_a_map() {
    assert_ser_tokens(
        &ExternalFlatten::V { a: 1, inner: Inner { x: 2 } },
        &[
            Token::NewtypeVariant { name: "ExternalFlatten", index: 0, variant: "V" },
            Token::Map { len: None },
            Token::Str("a"),
            Token::U8(1),
            Token::Str("x"),
            Token::U8(2),
            Token::MapEnd,
        ],
    );
    assert_ser_tokens(
        &InternalFlatten::V { a: 1, inner: Inner { x: 2 } },
        &[
            Token::Map { len: None },
            Token::Str("type"),
            Token::Str("V"),
            Token::Str("a"),
            Token::U8(1),
            Token::Str("x"),
            Token::U8(2),
            Token::MapEnd,
        ],
    );
    // Unlike a struct, a variant takes the map form even when its flattened
    // field is skipped.
    assert_ser_tokens(
        &UntaggedFlattenSkipped::V { a: 1, inner: Inner { x: 2 } },
        &[Token::Map { len: None }, Token::Str("a"), Token::U8(1), Token::MapEnd],
    );
}

#[derive(Serialize)]
#[vekta(rename_all = "snake_case")]
enum Renamed {
    FirstVariant,
    #[vekta(rename = "two")]
    Second(u8),
}

#[test]
fn variant_names_follow_renames() {
    assert_ser_tokens(
        &Renamed::FirstVariant,
        &[Token::UnitVariant { name: "Renamed", index: 0, variant: "first_variant" }],
    );
    assert_ser_tokens(
        &Renamed::Second(1),
        &[Token::NewtypeVariant { name: "Renamed", index: 1, variant: "two" }, Token::U8(1)],
    );
}
