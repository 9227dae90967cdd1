//! What the internal-tag and flatten helpers accept as content, and how they
//! refuse the rest.

use std::collections::BTreeMap;

use vekta::__private::ser::{serialize_tagged_newtype, FlatMapSerializer};
use vekta::ser::{SerializeMap, SerializeStruct, SerializeStructVariant};
use vekta::{Serialize, Serializer};
use vekta_test::{assert_ser_tokens, assert_ser_tokens_error, Token};

/// The internally tagged newtype variant `E::V` (tag `"t"`, name `"v"`)
/// holding `T`.
struct Tagged<T>(T);

impl<T: Serialize> Serialize for Tagged<T> {
    fn serialize<S: Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
        serialize_tagged_newtype(serializer, "E", "V", "t", "v", &self.0)
    }
}

/// A struct whose only field is `T`, flattened.
struct Flat<T>(T);

impl<T: Serialize> Serialize for Flat<T> {
    fn serialize<S: Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
        let mut map = serializer.serialize_map(None)?;
        self.0.serialize(FlatMapSerializer(&mut map))?;
        map.end()
    }
}

struct Marker;

impl Serialize for Marker {
    fn serialize<S: Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
        serializer.serialize_unit_struct("Marker")
    }
}

struct Wrapper<T>(T);

impl<T: Serialize> Serialize for Wrapper<T> {
    fn serialize<S: Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
        serializer.serialize_newtype_struct("Wrapper", &self.0)
    }
}

/// `struct Point { x: u8, #[vekta(skip_serializing_if = "is_zero")] y: u8 }`
struct Point {
    x: u8,
    y: u8,
}

impl Serialize for Point {
    fn serialize<S: Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
        let mut state = serializer.serialize_struct("Point", 1 + usize::from(self.y != 0))?;
        state.serialize_field("x", &self.x)?;
        if self.y != 0 {
            state.serialize_field("y", &self.y)?;
        } else {
            state.skip_field("y")?;
        }
        state.end()
    }
}

/// `enum Toggle { On { level: u8, #[vekta(skip_serializing_if = "is_zero")] boost: u8 } }`
struct On {
    level: u8,
    boost: u8,
}

impl Serialize for On {
    fn serialize<S: Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
        let len = 1 + usize::from(self.boost != 0);
        let mut state = serializer.serialize_struct_variant("Toggle", 0, "On", len)?;
        state.serialize_field("level", &self.level)?;
        if self.boost != 0 {
            state.serialize_field("boost", &self.boost)?;
        } else {
            state.skip_field("boost")?;
        }
        state.end()
    }
}

fn tag_map(len: usize) -> Vec<Token> {
    vec![Token::Map { len: Some(len) }, Token::Str("t"), Token::Str("v")]
}

#[test]
fn tagged_newtype_of_unit_like_content_writes_only_the_tag() {
    let mut unit = tag_map(1);
    unit.push(Token::MapEnd);
    assert_ser_tokens(&Tagged(()), &unit);
    assert_ser_tokens(
        &Tagged(Marker),
        &[Token::Struct { name: "Marker", len: 1 }, Token::Str("t"), Token::Str("v"), Token::StructEnd],
    );
}

#[test]
fn tagged_newtype_looks_through_newtype_structs() {
    assert_ser_tokens(
        &Tagged(Wrapper(Point { x: 1, y: 2 })),
        &[
            Token::Struct { name: "Point", len: 3 },
            Token::Str("t"),
            Token::Str("v"),
            Token::Str("x"),
            Token::U8(1),
            Token::Str("y"),
            Token::U8(2),
            Token::StructEnd,
        ],
    );
}

#[test]
fn tagged_newtype_keeps_the_skipped_fields_of_its_content() {
    assert_ser_tokens(
        &Tagged(Point { x: 1, y: 0 }),
        &[
            Token::Struct { name: "Point", len: 2 },
            Token::Str("t"),
            Token::Str("v"),
            Token::Str("x"),
            Token::U8(1),
            Token::SkipField("y"),
            Token::StructEnd,
        ],
    );
    // A struct variant is buffered before it is written as the entry's
    // value; the skip survives the buffering.
    let mut expected = tag_map(2);
    expected.extend([
        Token::Str("On"),
        Token::Struct { name: "On", len: 1 },
        Token::Str("level"),
        Token::U8(4),
        Token::SkipField("boost"),
        Token::StructEnd,
        Token::MapEnd,
    ]);
    assert_ser_tokens(&Tagged(On { level: 4, boost: 0 }), &expected);
}

#[test]
fn tagged_newtype_of_a_map_without_length_stays_without_length() {
    struct Unsized;
    impl Serialize for Unsized {
        fn serialize<S: Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
            let mut map = serializer.serialize_map(None)?;
            map.serialize_entry("k", &1u8)?;
            map.end()
        }
    }
    assert_ser_tokens(
        &Tagged(Unsized),
        &[Token::Map { len: None }, Token::Str("t"), Token::Str("v"), Token::Str("k"), Token::U8(1), Token::MapEnd],
    );
}

#[test]
fn tagged_newtype_refuses_content_that_is_not_map_like() {
    let message = |what: &str| format!("cannot serialize tagged newtype variant E::V containing {what}");
    assert_ser_tokens_error(&Tagged(true), &[], &message("a boolean"));
    assert_ser_tokens_error(&Tagged(-1i128), &[], &message("an integer"));
    assert_ser_tokens_error(&Tagged(0.5f32), &[], &message("a float"));
    assert_ser_tokens_error(&Tagged('c'), &[], &message("a char"));
    assert_ser_tokens_error(&Tagged("s"), &[], &message("a string"));
    assert_ser_tokens_error(&Tagged(Some(Point { x: 1, y: 1 })), &[], &message("an optional"));
    assert_ser_tokens_error(&Tagged(None::<Point>), &[], &message("an optional"));
    assert_ser_tokens_error(&Tagged(vec![1u8]), &[], &message("a sequence"));
    assert_ser_tokens_error(&Tagged((1u8, 2u8)), &[], &message("a tuple"));
}

#[test]
fn flatten_passes_through_options_and_newtypes() {
    let entries = || vec![Token::Str("a"), Token::U8(1)];
    let map = || BTreeMap::from([("a", 1u8)]);
    let wrap = |inner: Vec<Token>| {
        let mut tokens = vec![Token::Map { len: None }];
        tokens.extend(inner);
        tokens.push(Token::MapEnd);
        tokens
    };
    assert_ser_tokens(&Flat(map()), &wrap(entries()));
    assert_ser_tokens(&Flat(Some(Wrapper(map()))), &wrap(entries()));
    assert_ser_tokens(&Flat(None::<BTreeMap<&str, u8>>), &wrap(vec![]));
    assert_ser_tokens(&Flat(()), &wrap(vec![]));
    assert_ser_tokens(&Flat(Marker), &wrap(vec![]));
}

#[test]
fn nested_flattening_writes_into_the_outermost_map() {
    // A flattened struct that itself flattens a field: its own map is the
    // outer map, and so is the inner field's.
    let map = || BTreeMap::from([("a", 1u8)]);
    let in_outer_map = [Token::Map { len: None }, Token::Str("a"), Token::U8(1), Token::MapEnd];
    assert_ser_tokens(&Flat(Flat(map())), &in_outer_map);
    assert_ser_tokens(&Flat(Some(Flat(Wrapper(Some(map()))))), &in_outer_map);
    // An internally tagged newtype variant whose content flattens a field:
    // the content's map has no length, and the tag comes first.
    assert_ser_tokens(
        &Tagged(Flat(map())),
        &[Token::Map { len: None }, Token::Str("t"), Token::Str("v"), Token::Str("a"), Token::U8(1), Token::MapEnd],
    );
    // The inner value is still checked.
    assert_ser_tokens_error(
        &Flat(Flat(3u8)),
        &[Token::Map { len: None }],
        "can only flatten structs and maps (got an integer)",
    );
}

#[test]
fn flattened_struct_drops_its_skipped_fields() {
    assert_ser_tokens(
        &Flat(Point { x: 3, y: 0 }),
        &[Token::Map { len: None }, Token::Str("x"), Token::U8(3), Token::MapEnd],
    );
}

#[test]
fn flatten_refuses_values_without_entries() {
    let message = |what: &str| format!("can only flatten structs and maps (got {what})");
    let opened = [Token::Map { len: None }];
    assert_ser_tokens_error(&Flat(false), &opened, &message("a boolean"));
    assert_ser_tokens_error(&Flat("text"), &opened, &message("a string"));
    assert_ser_tokens_error(&Flat(vec![1u8]), &opened, &message("a sequence"));
    assert_ser_tokens_error(&Flat([1u8, 2]), &opened, &message("a tuple"));
    assert_ser_tokens_error(&Flat(Some(2.0f64)), &opened, &message("a float"));
}

/// A map and a sequence that do not know their length up front, as a derived
/// struct with a flattened field and a filtering iterator write them.
struct Unannounced;

impl Serialize for Unannounced {
    fn serialize<S: Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
        let mut map = serializer.serialize_map(None)?;
        map.serialize_key("odd")?;
        map.serialize_value(&Odd)?;
        map.end()
    }
}

struct Odd;

impl Serialize for Odd {
    fn serialize<S: Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
        use vekta::ser::SerializeSeq;
        let mut seq = serializer.serialize_seq(None)?;
        seq.serialize_element(&1u8)?;
        seq.end()
    }
}

/// `enum Holder { Both(Unannounced, u8), Named { inner: Unannounced } }`
enum Holder {
    Both(Unannounced, u8),
    Named { inner: Unannounced },
}

impl Serialize for Holder {
    fn serialize<S: Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
        use vekta::ser::SerializeTupleVariant;
        match self {
            Holder::Both(inner, n) => {
                let mut state = serializer.serialize_tuple_variant("Holder", 0, "Both", 2)?;
                state.serialize_field(inner)?;
                state.serialize_field(n)?;
                state.end()
            }
            Holder::Named { inner } => {
                let mut state = serializer.serialize_struct_variant("Holder", 1, "Named", 1)?;
                state.serialize_field("inner", inner)?;
                state.end()
            }
        }
    }
}

#[test]
fn buffered_variants_replay_the_lengths_they_announced() {
    let unannounced = || {
        vec![
            Token::Map { len: None },
            Token::Str("odd"),
            Token::Seq { len: None },
            Token::U8(1),
            Token::SeqEnd,
            Token::MapEnd,
        ]
    };
    let both = |tokens: &mut Vec<Token>| {
        tokens.extend([Token::Str("Both"), Token::Tuple { len: 2 }]);
        tokens.extend(unannounced());
        tokens.extend([Token::U8(7), Token::TupleEnd]);
    };
    let named = |tokens: &mut Vec<Token>| {
        tokens.extend([Token::Str("Named"), Token::Struct { name: "Named", len: 1 }, Token::Str("inner")]);
        tokens.extend(unannounced());
        tokens.push(Token::StructEnd);
    };

    let mut tagged = tag_map(2);
    both(&mut tagged);
    tagged.push(Token::MapEnd);
    assert_ser_tokens(&Tagged(Holder::Both(Unannounced, 7)), &tagged);

    let mut flat = vec![Token::Map { len: None }];
    named(&mut flat);
    flat.push(Token::MapEnd);
    assert_ser_tokens(&Flat(Holder::Named { inner: Unannounced }), &flat);
}

/// A map whose `Serialize` impl breaks the key-then-value order in one of
/// three ways.
#[derive(Clone, Copy)]
enum Misordered {
    ValueFirst,
    KeyTwice,
    EndsAfterKey,
}

impl Serialize for Misordered {
    fn serialize<S: Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
        let mut map = serializer.serialize_map(None)?;
        match self {
            Misordered::ValueFirst => map.serialize_value(&1u8)?,
            Misordered::KeyTwice => {
                map.serialize_key("a")?;
                map.serialize_key("b")?;
                map.serialize_value(&1u8)?;
            }
            Misordered::EndsAfterKey => map.serialize_key("a")?,
        }
        map.end()
    }
}

#[test]
fn buffered_maps_refuse_a_key_without_its_value() {
    let cases = [
        (Misordered::ValueFirst, "serialize_value called before serialize_key"),
        (Misordered::KeyTwice, "serialize_key called twice without serialize_value"),
        (Misordered::EndsAfterKey, "map ended after serialize_key without serialize_value"),
    ];
    for (map, message) in cases {
        // The variant's fields are buffered after its key is written, so the
        // broken map never reaches the format.
        let mut before = tag_map(2);
        before.push(Token::Str("One"));
        assert_ser_tokens_error(&Tagged(OneFieldVariant(map)), &before, message);
    }
}

/// `Carrier::One(T)`, a tuple variant with one field.
struct OneFieldVariant<T>(T);

impl<T: Serialize> Serialize for OneFieldVariant<T> {
    fn serialize<S: Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
        use vekta::ser::SerializeTupleVariant;
        let mut state = serializer.serialize_tuple_variant("Carrier", 0, "One", 1)?;
        state.serialize_field(&self.0)?;
        state.end()
    }
}

/// Bytes, which no standard type writes with `serialize_bytes`.
struct ByteString(&'static [u8]);

impl Serialize for ByteString {
    fn serialize<S: Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
        serializer.serialize_bytes(self.0)
    }
}

/// `struct Rgb(u8, u8, u8)`
struct Rgb(u8, u8, u8);

impl Serialize for Rgb {
    fn serialize<S: Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
        use vekta::ser::SerializeTupleStruct;
        let mut state = serializer.serialize_tuple_struct("Rgb", 3)?;
        state.serialize_field(&self.0)?;
        state.serialize_field(&self.1)?;
        state.serialize_field(&self.2)?;
        state.end()
    }
}

#[test]
fn both_map_helpers_name_every_kind_they_refuse() {
    macro_rules! refused {
        ($($value:expr => $what:literal,)*) => {$(
            assert_ser_tokens_error(
                &Tagged($value),
                &[],
                &format!("cannot serialize tagged newtype variant E::V containing {}", $what),
            );
            assert_ser_tokens_error(
                &Flat($value),
                &[Token::Map { len: None }],
                &format!("can only flatten structs and maps (got {})", $what),
            );
        )*};
    }
    refused! {
        false => "a boolean",
        -8i8 => "an integer",
        -16i16 => "an integer",
        -32i32 => "an integer",
        -64i64 => "an integer",
        -128i128 => "an integer",
        8u8 => "an integer",
        16u16 => "an integer",
        32u32 => "an integer",
        64u64 => "an integer",
        128u128 => "an integer",
        0.5f32 => "a float",
        0.25f64 => "a float",
        'c' => "a char",
        "text" => "a string",
        ByteString(b"\x01") => "a byte array",
        vec![1u8] => "a sequence",
        (1u8, 2u8) => "a tuple",
        Rgb(1, 2, 3) => "a tuple struct",
    }
}
