#![allow(clippy::identity_op, clippy::match_single_binding, clippy::single_match)] // the code is shaped as the derive writes it
//! The runtime helpers as derived impls call them.
//!
//! The impls below are written the way `#[derive(Serialize)]` expands them
//! (the anonymous constant, the `_vekta` alias, fully qualified calls), so
//! this file also checks that every call shape the derive emits compiles
//! against the library.

use std::collections::BTreeMap;

use vekta_test::{assert_ser_tokens, assert_ser_tokens_error, Token};

fn is_zero(n: &u8) -> bool {
    *n == 0
}

/// `#[vekta(tag = "type")] struct Config { name: String,
/// #[vekta(skip_serializing_if = "is_zero")] retries: u8 }`
struct Config {
    name: String,
    retries: u8,
}

/// `enum Kind { Plain, Sized(u32), Pair(u8, u8), Shaped { w: u8, h: u8 } }`
enum Kind {
    Plain,
    Sized(u32),
    Pair(u8, u8),
    Shaped { w: u8, h: u8 },
}

/// `struct Outer { id: u8, #[vekta(flatten)] config: Config,
/// #[vekta(flatten)] extra: BTreeMap<String, u8>,
/// #[vekta(flatten)] kind: Option<Kind> }`
struct Outer {
    id: u8,
    config: Config,
    extra: BTreeMap<String, u8>,
    kind: Option<Kind>,
}

/// `struct Bad { #[vekta(flatten)] n: u8 }`: flattening something that has no
/// entries.
struct Bad {
    n: u8,
}

/// `#[vekta(tag = "kind")] enum Message { Ping, Sized(u8), Carry(Config),
/// Table(BTreeMap<String, u8>), Wrapped(Kind), Text(String), Move { x: u8 },
/// #[vekta(skip_serializing)] Secret(u8) }`
#[allow(dead_code)] // `Secret` is never serialized, so its field is never read
enum Message {
    Ping,
    Sized(u8),
    Carry(Config),
    Table(BTreeMap<String, u8>),
    Wrapped(Kind),
    Text(String),
    Move { x: u8 },
    Secret(u8),
}

/// `#[vekta(tag = "t", content = "c")] enum Adjacent { Off, Level(u8), At(u8, u8) }`
enum Adjacent {
    Off,
    Level(u8),
    At(u8, u8),
}

mod elsewhere {
    /// A type from another crate that gained a variant the local mirror
    /// does not know.
    #[derive(Debug)]
    #[allow(dead_code)] // `Custom` is read only by its `Debug` form
    pub enum Level {
        Low,
        High,
        Custom(u8),
    }

    pub struct Point {
        pub x: u8,
    }
}

/// `#[vekta(remote = "elsewhere::Level")] #[non_exhaustive] enum LevelDef { Low, High }`
#[allow(dead_code)]
enum LevelDef {
    Low,
    High,
}

/// `#[vekta(remote = "elsewhere::Point")] struct PointDef { x: u8 }`
#[allow(dead_code)]
struct PointDef {
    x: u8,
}

/// Serializes a remote value through its mirror's inherent function.
struct Remote<'a, T>(&'a T);

impl vekta::Serialize for Remote<'_, elsewhere::Level> {
    fn serialize<S: vekta::Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
        LevelDef::serialize(self.0, serializer)
    }
}

impl vekta::Serialize for Remote<'_, elsewhere::Point> {
    fn serialize<S: vekta::Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
        PointDef::serialize(self.0, serializer)
    }
}

#[doc(hidden)]
#[allow(non_upper_case_globals, unused_attributes, unused_qualifications)]
const _: () = {
    #[allow(unused_extern_crates, clippy::useless_attribute)]
    extern crate vekta as _vekta;

    #[automatically_derived]
    impl _vekta::Serialize for Config {
        fn serialize<__S>(&self, __serializer: __S) -> _vekta::__private::Result<__S::Ok, __S::Error>
        where
            __S: _vekta::Serializer,
        {
            let mut __vekta_state = _vekta::Serializer::serialize_struct(
                __serializer,
                "Config",
                true as usize + 1 + if is_zero(&self.retries) { 0 } else { 1 },
            )?;
            _vekta::ser::SerializeStruct::serialize_field(&mut __vekta_state, "type", "Config")?;
            _vekta::ser::SerializeStruct::serialize_field(&mut __vekta_state, "name", &self.name)?;
            if !is_zero(&self.retries) {
                _vekta::ser::SerializeStruct::serialize_field(&mut __vekta_state, "retries", &self.retries)?;
            } else {
                _vekta::ser::SerializeStruct::skip_field(&mut __vekta_state, "retries")?;
            }
            _vekta::ser::SerializeStruct::end(__vekta_state)
        }
    }

    #[automatically_derived]
    impl _vekta::Serialize for Kind {
        fn serialize<__S>(&self, __serializer: __S) -> _vekta::__private::Result<__S::Ok, __S::Error>
        where
            __S: _vekta::Serializer,
        {
            match *self {
                Kind::Plain => _vekta::Serializer::serialize_unit_variant(__serializer, "Kind", 0u32, "Plain",),
                Kind::Sized(ref __field0) => {
                    _vekta::Serializer::serialize_newtype_variant(__serializer, "Kind", 1u32, "Sized", __field0,)
                }
                Kind::Pair(ref __field0, ref __field1) => {
                    let mut __vekta_state =
                        _vekta::Serializer::serialize_tuple_variant(__serializer, "Kind", 2u32, "Pair", 0 + 1 + 1)?;
                    _vekta::ser::SerializeTupleVariant::serialize_field(&mut __vekta_state, __field0)?;
                    _vekta::ser::SerializeTupleVariant::serialize_field(&mut __vekta_state, __field1)?;
                    _vekta::ser::SerializeTupleVariant::end(__vekta_state)
                }
                Kind::Shaped { ref w, ref h } => {
                    let mut __vekta_state = _vekta::Serializer::serialize_struct_variant(
                        __serializer,
                        "Kind",
                        3u32,
                        "Shaped",
                        0 + 1 + 1,
                    )?;
                    _vekta::ser::SerializeStructVariant::serialize_field(&mut __vekta_state, "w", w)?;
                    _vekta::ser::SerializeStructVariant::serialize_field(&mut __vekta_state, "h", h)?;
                    _vekta::ser::SerializeStructVariant::end(__vekta_state)
                }
            }
        }
    }

    #[automatically_derived]
    impl _vekta::Serialize for Outer {
        fn serialize<__S>(&self, __serializer: __S) -> _vekta::__private::Result<__S::Ok, __S::Error>
        where
            __S: _vekta::Serializer,
        {
            let mut __vekta_state = _vekta::Serializer::serialize_map(__serializer, _vekta::__private::None)?;
            _vekta::ser::SerializeMap::serialize_entry(&mut __vekta_state, "id", &self.id)?;
            _vekta::Serialize::serialize(&&self.config, _vekta::__private::ser::FlatMapSerializer(&mut __vekta_state))?;
            _vekta::Serialize::serialize(&&self.extra, _vekta::__private::ser::FlatMapSerializer(&mut __vekta_state))?;
            _vekta::Serialize::serialize(&&self.kind, _vekta::__private::ser::FlatMapSerializer(&mut __vekta_state))?;
            _vekta::ser::SerializeMap::end(__vekta_state)
        }
    }

    #[automatically_derived]
    impl _vekta::Serialize for Bad {
        fn serialize<__S>(&self, __serializer: __S) -> _vekta::__private::Result<__S::Ok, __S::Error>
        where
            __S: _vekta::Serializer,
        {
            let mut __vekta_state = _vekta::Serializer::serialize_map(__serializer, _vekta::__private::None)?;
            _vekta::Serialize::serialize(&&self.n, _vekta::__private::ser::FlatMapSerializer(&mut __vekta_state))?;
            _vekta::ser::SerializeMap::end(__vekta_state)
        }
    }

    #[automatically_derived]
    impl _vekta::Serialize for Message {
        fn serialize<__S>(&self, __serializer: __S) -> _vekta::__private::Result<__S::Ok, __S::Error>
        where
            __S: _vekta::Serializer,
        {
            match *self {
                Message::Ping => {
                    let mut __struct = _vekta::Serializer::serialize_struct(__serializer, "Message", 1)?;
                    _vekta::ser::SerializeStruct::serialize_field(&mut __struct, "kind", "Ping")?;
                    _vekta::ser::SerializeStruct::end(__struct)
                }
                Message::Sized(ref __field0) => _vekta::__private::ser::serialize_tagged_newtype(
                    __serializer, "Message", "Sized", "kind", "Sized", __field0,
                ),
                Message::Carry(ref __field0) => _vekta::__private::ser::serialize_tagged_newtype(
                    __serializer, "Message", "Carry", "kind", "Carry", __field0,
                ),
                Message::Table(ref __field0) => _vekta::__private::ser::serialize_tagged_newtype(
                    __serializer, "Message", "Table", "kind", "Table", __field0,
                ),
                Message::Wrapped(ref __field0) => _vekta::__private::ser::serialize_tagged_newtype(
                    __serializer, "Message", "Wrapped", "kind", "Wrapped", __field0,
                ),
                Message::Text(ref __field0) => _vekta::__private::ser::serialize_tagged_newtype(
                    __serializer, "Message", "Text", "kind", "Text", __field0,
                ),
                Message::Move { ref x } => {
                    let mut __vekta_state = _vekta::Serializer::serialize_struct(__serializer, "Message", 0 + 1 + 1,)?;
                    _vekta::ser::SerializeStruct::serialize_field(&mut __vekta_state, "kind", "Move",)?;
                    _vekta::ser::SerializeStruct::serialize_field(&mut __vekta_state, "x", x)?;
                    _vekta::ser::SerializeStruct::end(__vekta_state)
                }
                Message::Secret(..) => _vekta::__private::Err(_vekta::ser::Error::custom(
                    "the enum variant Message::Secret cannot be serialized",
                )),
            }
        }
    }

    #[automatically_derived]
    impl _vekta::Serialize for Adjacent {
        fn serialize<__S>(&self, __serializer: __S) -> _vekta::__private::Result<__S::Ok, __S::Error>
        where
            __S: _vekta::Serializer,
        {
            match *self {
                Adjacent::Off => {
                    let mut __struct = _vekta::Serializer::serialize_struct(__serializer, "Adjacent", 1)?;
                    _vekta::ser::SerializeStruct::serialize_field(
                        &mut __struct,
                        "t",
                        &_vekta::__private::ser::AdjacentlyTaggedEnumVariant {
                            enum_name: "Adjacent",
                            variant_index: 0u32,
                            variant_name: "Off",
                        },
                    )?;
                    _vekta::ser::SerializeStruct::end(__struct)
                }
                Adjacent::Level(ref __field0) => {
                    let mut __struct = _vekta::Serializer::serialize_struct(__serializer, "Adjacent", 2)?;
                    _vekta::ser::SerializeStruct::serialize_field(
                        &mut __struct,
                        "t",
                        &_vekta::__private::ser::AdjacentlyTaggedEnumVariant {
                            enum_name: "Adjacent",
                            variant_index: 1u32,
                            variant_name: "Level",
                        },
                    )?;
                    _vekta::ser::SerializeStruct::serialize_field(&mut __struct, "c", __field0)?;
                    _vekta::ser::SerializeStruct::end(__struct)
                }
                Adjacent::At(ref __field0, ref __field1) => {
                    #[doc(hidden)]
                    struct __AdjacentlyTagged<'__a> {
                        data: (&'__a u8, &'__a u8,),
                        phantom: _vekta::__private::PhantomData<Adjacent>,
                    }
                    impl<'__a> _vekta::Serialize for __AdjacentlyTagged<'__a> {
                        fn serialize<__S>(
                            &self,
                            __serializer: __S,
                        ) -> _vekta::__private::Result<__S::Ok, __S::Error>
                        where
                            __S: _vekta::Serializer,
                        {
                            #[allow(unused_variables)]
                            let (__field0, __field1,) = self.data;
                            let mut __vekta_state = _vekta::Serializer::serialize_tuple(__serializer, 0 + 1 + 1)?;
                            _vekta::ser::SerializeTuple::serialize_element(&mut __vekta_state, __field0)?;
                            _vekta::ser::SerializeTuple::serialize_element(&mut __vekta_state, __field1)?;
                            _vekta::ser::SerializeTuple::end(__vekta_state)
                        }
                    }
                    let mut __struct = _vekta::Serializer::serialize_struct(__serializer, "Adjacent", 2)?;
                    _vekta::ser::SerializeStruct::serialize_field(
                        &mut __struct,
                        "t",
                        &_vekta::__private::ser::AdjacentlyTaggedEnumVariant {
                            enum_name: "Adjacent",
                            variant_index: 2u32,
                            variant_name: "At",
                        },
                    )?;
                    _vekta::ser::SerializeStruct::serialize_field(
                        &mut __struct,
                        "c",
                        &__AdjacentlyTagged {
                            data: (__field0, __field1,),
                            phantom: _vekta::__private::PhantomData::<Adjacent>,
                        },
                    )?;
                    _vekta::ser::SerializeStruct::end(__struct)
                }
            }
        }
    }

    impl LevelDef {
        fn serialize<__S>(
            __self: &elsewhere::Level,
            __serializer: __S,
        ) -> _vekta::__private::Result<__S::Ok, __S::Error>
        where
            __S: _vekta::Serializer,
        {
            match _vekta::__private::None::<&LevelDef> {
                _ => {}
            }
            match _vekta::__private::None {
                _vekta::__private::Some(()) => {
                    let _ = LevelDef::Low;
                }
                _ => {}
            }
            match *__self {
                elsewhere::Level::Low => _vekta::Serializer::serialize_unit_variant(__serializer, "LevelDef", 0u32, "Low",),
                elsewhere::Level::High => _vekta::Serializer::serialize_unit_variant(__serializer, "LevelDef", 1u32, "High",),
                ref unrecognized => _vekta::__private::Err(_vekta::ser::Error::custom(
                    _vekta::__private::ser::CannotSerializeVariant(unrecognized),
                )),
            }
        }
    }

    impl PointDef {
        fn serialize<__S>(
            __self: &elsewhere::Point,
            __serializer: __S,
        ) -> _vekta::__private::Result<__S::Ok, __S::Error>
        where
            __S: _vekta::Serializer,
        {
            match _vekta::__private::None::<&PointDef> {
                _vekta::__private::Some(PointDef { x: __v0 }) => {}
                _ => {}
            }
            let mut __vekta_state = _vekta::Serializer::serialize_struct(__serializer, "PointDef", false as usize + 1)?;
            _vekta::ser::SerializeStruct::serialize_field(
                &mut __vekta_state,
                "x",
                _vekta::__private::ser::constrain::<u8>(&__self.x),
            )?;
            _vekta::ser::SerializeStruct::end(__vekta_state)
        }
    }
};

fn config(retries: u8) -> Config {
    Config { name: "main".into(), retries }
}

#[test]
fn struct_form_writes_tag_first_and_reports_skipped_fields() {
    assert_ser_tokens(
        &config(0),
        &[
            Token::Struct { name: "Config", len: 2 },
            Token::Str("type"),
            Token::Str("Config"),
            Token::Str("name"),
            Token::Str("main"),
            Token::SkipField("retries"),
            Token::StructEnd,
        ],
    );
    assert_ser_tokens(
        &config(3),
        &[
            Token::Struct { name: "Config", len: 3 },
            Token::Str("type"),
            Token::Str("Config"),
            Token::Str("name"),
            Token::Str("main"),
            Token::Str("retries"),
            Token::U8(3),
            Token::StructEnd,
        ],
    );
}

/// The tokens of an `Outer` up to its flattened `kind`, which the cases vary.
fn outer_head() -> Vec<Token> {
    vec![
        Token::Map { len: None },
        Token::Str("id"),
        Token::U8(1),
        // The flattened struct's fields, tag included; its skipped field
        // leaves no trace in a map.
        Token::Str("type"),
        Token::Str("Config"),
        Token::Str("name"),
        Token::Str("main"),
        // The flattened map's entries.
        Token::Str("a"),
        Token::U8(10),
    ]
}

#[test]
fn flattened_fields_write_their_entries_into_the_outer_map() {
    let cases: Vec<(Option<Kind>, Vec<Token>)> = vec![
        (None, vec![]),
        (Some(Kind::Plain), vec![Token::Str("Plain"), Token::Unit]),
        (Some(Kind::Sized(5)), vec![Token::Str("Sized"), Token::U32(5)]),
        (
            Some(Kind::Pair(1, 2)),
            vec![Token::Str("Pair"), Token::Tuple { len: 2 }, Token::U8(1), Token::U8(2), Token::TupleEnd],
        ),
        (
            Some(Kind::Shaped { w: 3, h: 4 }),
            vec![
                Token::Str("Shaped"),
                Token::Struct { name: "Shaped", len: 2 },
                Token::Str("w"),
                Token::U8(3),
                Token::Str("h"),
                Token::U8(4),
                Token::StructEnd,
            ],
        ),
    ];
    for (kind, kind_tokens) in cases {
        let outer = Outer { id: 1, config: config(0), extra: BTreeMap::from([("a".to_owned(), 10)]), kind };
        let mut expected = outer_head();
        expected.extend(kind_tokens);
        expected.push(Token::MapEnd);
        assert_ser_tokens(&outer, &expected);
    }
}

#[test]
fn flattening_a_value_without_entries_fails() {
    assert_ser_tokens_error(
        &Bad { n: 1 },
        &[Token::Map { len: None }],
        "can only flatten structs and maps (got an integer)",
    );
}

/// The tokens of `Message::Wrapped`: a map of the tag entry and the one
/// entry that the wrapped enum value writes.
fn wrapped(entry: Vec<Token>) -> Vec<Token> {
    let mut tokens = vec![Token::Map { len: Some(2) }, Token::Str("kind"), Token::Str("Wrapped")];
    tokens.extend(entry);
    tokens.push(Token::MapEnd);
    tokens
}

#[test]
fn internally_tagged_variants_put_the_tag_first() {
    let cases: Vec<(Message, Vec<Token>)> = vec![
        (
            Message::Ping,
            vec![Token::Struct { name: "Message", len: 1 }, Token::Str("kind"), Token::Str("Ping"), Token::StructEnd],
        ),
        (
            Message::Carry(config(2)),
            vec![
                Token::Struct { name: "Config", len: 4 },
                Token::Str("kind"),
                Token::Str("Carry"),
                Token::Str("type"),
                Token::Str("Config"),
                Token::Str("name"),
                Token::Str("main"),
                Token::Str("retries"),
                Token::U8(2),
                Token::StructEnd,
            ],
        ),
        (
            Message::Table(BTreeMap::from([("k".to_owned(), 1)])),
            vec![
                Token::Map { len: Some(2) },
                Token::Str("kind"),
                Token::Str("Table"),
                Token::Str("k"),
                Token::U8(1),
                Token::MapEnd,
            ],
        ),
        (
            Message::Wrapped(Kind::Plain),
            wrapped(vec![Token::Str("Plain"), Token::Unit]),
        ),
        (
            Message::Wrapped(Kind::Sized(9)),
            wrapped(vec![Token::Str("Sized"), Token::U32(9)]),
        ),
        (
            Message::Wrapped(Kind::Pair(1, 2)),
            wrapped(vec![Token::Str("Pair"), Token::Tuple { len: 2 }, Token::U8(1), Token::U8(2), Token::TupleEnd]),
        ),
        (
            Message::Wrapped(Kind::Shaped { w: 1, h: 2 }),
            wrapped(vec![
                Token::Str("Shaped"),
                Token::Struct { name: "Shaped", len: 2 },
                Token::Str("w"),
                Token::U8(1),
                Token::Str("h"),
                Token::U8(2),
                Token::StructEnd,
            ]),
        ),
        (
            Message::Move { x: 7 },
            vec![
                Token::Struct { name: "Message", len: 2 },
                Token::Str("kind"),
                Token::Str("Move"),
                Token::Str("x"),
                Token::U8(7),
                Token::StructEnd,
            ],
        ),
    ];
    for (message, expected) in cases {
        assert_ser_tokens(&message, &expected);
    }
}

#[test]
fn internally_tagged_newtype_of_a_non_map_value_fails_naming_it() {
    assert_ser_tokens_error(
        &Message::Sized(3),
        &[],
        "cannot serialize tagged newtype variant Message::Sized containing an integer",
    );
    assert_ser_tokens_error(
        &Message::Text("hi".into()),
        &[],
        "cannot serialize tagged newtype variant Message::Text containing a string",
    );
}

#[test]
fn skipped_variant_fails_with_its_message() {
    assert_ser_tokens_error(&Message::Secret(1), &[], "the enum variant Message::Secret cannot be serialized");
}

#[test]
fn adjacently_tagged_tag_is_a_unit_variant_with_its_index() {
    let tag = |index, variant| Token::UnitVariant { name: "Adjacent", index, variant };
    assert_ser_tokens(
        &Adjacent::Off,
        &[Token::Struct { name: "Adjacent", len: 1 }, Token::Str("t"), tag(0, "Off"), Token::StructEnd],
    );
    assert_ser_tokens(
        &Adjacent::Level(4),
        &[
            Token::Struct { name: "Adjacent", len: 2 },
            Token::Str("t"),
            tag(1, "Level"),
            Token::Str("c"),
            Token::U8(4),
            Token::StructEnd,
        ],
    );
    assert_ser_tokens(
        &Adjacent::At(5, 6),
        &[
            Token::Struct { name: "Adjacent", len: 2 },
            Token::Str("t"),
            tag(2, "At"),
            Token::Str("c"),
            Token::Tuple { len: 2 },
            Token::U8(5),
            Token::U8(6),
            Token::TupleEnd,
            Token::StructEnd,
        ],
    );
}

#[test]
fn remote_enum_variant_unknown_to_the_mirror_fails_naming_it() {
    assert_ser_tokens(
        &Remote(&elsewhere::Level::High),
        &[Token::UnitVariant { name: "LevelDef", index: 1, variant: "High" }],
    );
    assert_ser_tokens(
        &Remote(&elsewhere::Level::Low),
        &[Token::UnitVariant { name: "LevelDef", index: 0, variant: "Low" }],
    );
    assert_ser_tokens_error(
        &Remote(&elsewhere::Level::Custom(3)),
        &[],
        "the enum variant Level::Custom(3) cannot be serialized",
    );
}

#[test]
fn remote_struct_reads_fields_through_constrain() {
    assert_ser_tokens(
        &Remote(&elsewhere::Point { x: 2 }),
        &[Token::Struct { name: "PointDef", len: 1 }, Token::Str("x"), Token::U8(2), Token::StructEnd],
    );
}
