//! The tokens of the standard library's types.

use std::borrow::Cow;
use std::collections::{BTreeMap, BTreeSet, HashMap, HashSet, VecDeque};
use std::marker::PhantomData;
use std::rc::Rc;
use std::sync::Arc;

use vekta_test::{assert_ser_tokens, Token};

#[test]
fn primitives_write_one_token_of_their_own_width() {
    assert_ser_tokens(&true, &[Token::Bool(true)]);
    assert_ser_tokens(&-8i8, &[Token::I8(-8)]);
    assert_ser_tokens(&-16i16, &[Token::I16(-16)]);
    assert_ser_tokens(&-32i32, &[Token::I32(-32)]);
    assert_ser_tokens(&i64::MIN, &[Token::I64(i64::MIN)]);
    assert_ser_tokens(&i128::MIN, &[Token::I128(i128::MIN)]);
    assert_ser_tokens(&8u8, &[Token::U8(8)]);
    assert_ser_tokens(&16u16, &[Token::U16(16)]);
    assert_ser_tokens(&32u32, &[Token::U32(32)]);
    assert_ser_tokens(&u64::MAX, &[Token::U64(u64::MAX)]);
    assert_ser_tokens(&u128::MAX, &[Token::U128(u128::MAX)]);
    assert_ser_tokens(&1.5f32, &[Token::F32(1.5)]);
    assert_ser_tokens(&-2.25f64, &[Token::F64(-2.25)]);
    assert_ser_tokens(&'λ', &[Token::Char('λ')]);
    assert_ser_tokens(&(), &[Token::Unit]);
}

#[test]
fn pointer_sized_integers_are_written_as_64_bit() {
    assert_ser_tokens(&-3isize, &[Token::I64(-3)]);
    assert_ser_tokens(&usize::MAX, &[Token::U64(usize::MAX as u64)]);
}

#[test]
fn floats_compare_as_they_print() {
    assert_ser_tokens(&f64::NAN, &[Token::F64(f64::NAN)]);
    assert_ser_tokens(&f32::INFINITY, &[Token::F32(f32::INFINITY)]);
    let result = std::panic::catch_unwind(|| assert_ser_tokens(&-0.0f64, &[Token::F64(0.0)]));
    assert!(result.is_err(), "-0.0 must not match 0.0");
}

#[test]
fn every_kind_of_string_is_a_str() {
    let owned = String::from("owned");
    assert_ser_tokens("borrowed", &[Token::Str("borrowed")]);
    assert_ser_tokens(&owned, &[Token::Str("owned")]);
    assert_ser_tokens(&Cow::<str>::Owned("cow".into()), &[Token::Str("cow")]);
    // The serializer cannot tell how a string was held, so the tokens a
    // deserializer distinguishes all match.
    assert_ser_tokens(&owned, &[Token::String("owned")]);
    assert_ser_tokens(&owned, &[Token::BorrowedStr("owned")]);
    assert_ser_tokens("", &[Token::Str("")]);
}

#[test]
fn pointers_are_transparent() {
    let mut number = 7u8;
    assert_ser_tokens(&&7u8, &[Token::U8(7)]);
    assert_ser_tokens(&&mut number, &[Token::U8(7)]);
    assert_ser_tokens(&Box::new(7u8), &[Token::U8(7)]);
    assert_ser_tokens(&Rc::new(7u8), &[Token::U8(7)]);
    assert_ser_tokens(&Arc::<str>::from("shared"), &[Token::Str("shared")]);
}

#[test]
fn options_and_markers() {
    assert_ser_tokens(&None::<u8>, &[Token::None]);
    assert_ser_tokens(&Some(Some(1u8)), &[Token::Some, Token::Some, Token::U8(1)]);
    assert_ser_tokens(&PhantomData::<String>, &[Token::UnitStruct { name: "PhantomData" }]);
}

#[test]
fn growable_collections_are_sequences_with_their_length() {
    assert_ser_tokens(
        &vec![1u8, 2],
        &[Token::Seq { len: Some(2) }, Token::U8(1), Token::U8(2), Token::SeqEnd],
    );
    assert_ser_tokens(&Vec::<u8>::new(), &[Token::Seq { len: Some(0) }, Token::SeqEnd]);
    assert_ser_tokens(
        &[3u8][..],
        &[Token::Seq { len: Some(1) }, Token::U8(3), Token::SeqEnd],
    );
    assert_ser_tokens(
        &VecDeque::from(vec!['a']),
        &[Token::Seq { len: Some(1) }, Token::Char('a'), Token::SeqEnd],
    );
    assert_ser_tokens(
        &BTreeSet::from([2u8, 1]),
        &[Token::Seq { len: Some(2) }, Token::U8(1), Token::U8(2), Token::SeqEnd],
    );
    assert_ser_tokens(
        &HashSet::from([5u8]),
        &[Token::Seq { len: Some(1) }, Token::U8(5), Token::SeqEnd],
    );
}

#[test]
fn arrays_and_tuples_are_tuples() {
    assert_ser_tokens(
        &[1u8, 2],
        &[Token::Tuple { len: 2 }, Token::U8(1), Token::U8(2), Token::TupleEnd],
    );
    assert_ser_tokens(&[0u8; 0], &[Token::Tuple { len: 0 }, Token::TupleEnd]);
    assert_ser_tokens(
        &(1u8, "two", Some(3i32)),
        &[
            Token::Tuple { len: 3 },
            Token::U8(1),
            Token::Str("two"),
            Token::Some,
            Token::I32(3),
            Token::TupleEnd,
        ],
    );
    assert_ser_tokens(&(true,), &[Token::Tuple { len: 1 }, Token::Bool(true), Token::TupleEnd]);
    let sixteen = (0u8, 1u8, 2u8, 3u8, 4u8, 5u8, 6u8, 7u8, 8u8, 9u8, 10u8, 11u8, 12u8, 13u8, 14u8, 15u8);
    let mut expected = vec![Token::Tuple { len: 16 }];
    expected.extend((0..16).map(Token::U8));
    expected.push(Token::TupleEnd);
    assert_ser_tokens(&sixteen, &expected);
}

#[test]
fn maps_write_key_then_value() {
    assert_ser_tokens(
        &BTreeMap::from([("b", 2u8), ("a", 1)]),
        &[
            Token::Map { len: Some(2) },
            Token::Str("a"),
            Token::U8(1),
            Token::Str("b"),
            Token::U8(2),
            Token::MapEnd,
        ],
    );
    assert_ser_tokens(
        &HashMap::from([(1u8, vec![true])]),
        &[
            Token::Map { len: Some(1) },
            Token::U8(1),
            Token::Seq { len: Some(1) },
            Token::Bool(true),
            Token::SeqEnd,
            Token::MapEnd,
        ],
    );
}

#[test]
fn iterators_without_an_exact_size_give_no_length() {
    struct Evens(u8);
    impl vekta::Serialize for Evens {
        fn serialize<S: vekta::Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
            serializer.collect_seq((0..self.0).filter(|n| n % 2 == 0))
        }
    }
    assert_ser_tokens(
        &Evens(3),
        &[Token::Seq { len: None }, Token::U8(0), Token::U8(2), Token::SeqEnd],
    );
}

#[test]
fn collect_str_writes_the_display_form() {
    struct Version(u8, u8);
    impl std::fmt::Display for Version {
        fn fmt(&self, f: &mut std::fmt::Formatter) -> std::fmt::Result {
            write!(f, "{}.{}", self.0, self.1)
        }
    }
    impl vekta::Serialize for Version {
        fn serialize<S: vekta::Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
            serializer.collect_str(self)
        }
    }
    assert_ser_tokens(&Version(1, 2), &[Token::Str("1.2")]);
}
