//! What the assertions report when a value does not serialize as expected.

use std::panic::{catch_unwind, AssertUnwindSafe};

use vekta::ser::Error as _;
use vekta::{Serialize, Serializer};
use vekta_test::{assert_ser_tokens, assert_ser_tokens_error, Token};

/// Runs `check` and returns its panic message; fails if it did not panic.
fn panic_message(check: impl FnOnce()) -> String {
    let payload = catch_unwind(AssertUnwindSafe(check)).expect_err("the assertion should fail");
    match payload.downcast::<String>() {
        Ok(message) => *message,
        Err(payload) => payload.downcast::<&str>().map(|s| s.to_string()).unwrap_or_default(),
    }
}

/// Writes one `u8`, then fails.
struct FailsAfterOne;

impl Serialize for FailsAfterOne {
    fn serialize<S: Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
        use vekta::ser::SerializeSeq;
        let mut seq = serializer.serialize_seq(None)?;
        seq.serialize_element(&1u8)?;
        Err(S::Error::custom("out of order"))
    }
}

#[test]
fn mismatch_reports_first_difference_and_both_lists() {
    let message = panic_message(|| {
        assert_ser_tokens(&(1u8, 2u8), &[Token::Tuple { len: 2 }, Token::U8(1), Token::U16(2)])
    });
    assert!(message.contains("tokens differ at index 2"), "{message}");
    assert!(message.contains("expected: U16(2)"), "{message}");
    assert!(message.contains("actual:   U8(2)"), "{message}");
    assert!(message.contains("expected tokens (3):"), "{message}");
    assert!(message.contains("actual tokens (4):"), "{message}");
    assert!(message.contains("  3: TupleEnd"), "{message}");
}

#[test]
fn missing_and_extra_tokens_are_differences() {
    let missing = panic_message(|| assert_ser_tokens(&1u8, &[Token::U8(1), Token::U8(2)]));
    assert!(missing.contains("tokens differ at index 1"), "{missing}");
    assert!(missing.contains("actual:   (no more tokens)"), "{missing}");

    let extra = panic_message(|| assert_ser_tokens(&Some(1u8), &[Token::Some]));
    assert!(extra.contains("expected: (no more tokens)"), "{extra}");
    assert!(extra.contains("actual:   U8(1)"), "{extra}");
}

#[test]
fn unexpected_error_is_reported_with_the_tokens_before_it() {
    let message = panic_message(|| assert_ser_tokens(&FailsAfterOne, &[]));
    assert!(message.contains("serialization failed: out of order"), "{message}");
    assert!(message.contains("Seq { len: None }"), "{message}");
}

#[test]
fn expected_error_checks_message_and_preceding_tokens() {
    assert_ser_tokens_error(&FailsAfterOne, &[Token::Seq { len: None }, Token::U8(1)], "out of order");

    let wrong_message = panic_message(|| {
        assert_ser_tokens_error(&FailsAfterOne, &[Token::Seq { len: None }, Token::U8(1)], "other")
    });
    assert!(wrong_message.contains("wrong error"), "{wrong_message}");
    assert!(wrong_message.contains("\"out of order\""), "{wrong_message}");

    let wrong_tokens = panic_message(|| {
        assert_ser_tokens_error(&FailsAfterOne, &[Token::Seq { len: None }], "out of order")
    });
    assert!(wrong_tokens.contains("tokens before the error differ"), "{wrong_tokens}");

    let no_error = panic_message(|| assert_ser_tokens_error(&1u8, &[Token::U8(1)], "boom"));
    assert!(no_error.contains("serialization succeeded"), "{no_error}");
}

/// Writes its bytes with `serialize_bytes`.
struct ByteString(&'static [u8]);

impl Serialize for ByteString {
    fn serialize<S: Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
        serializer.serialize_bytes(self.0)
    }
}

#[test]
fn every_kind_of_bytes_matches_serialized_bytes() {
    for expected in [Token::Bytes(b"\x00ab"), Token::BorrowedBytes(b"\x00ab"), Token::ByteBuf(b"\x00ab")] {
        assert_ser_tokens(&ByteString(b"\x00ab"), &[expected]);
    }
    let other = panic_message(|| assert_ser_tokens(&ByteString(b"ab"), &[Token::ByteBuf(b"ba")]));
    assert!(other.contains("expected: Bytes([98, 97])"), "{other}");
    // Bytes are not a string, whatever their content.
    let _ = panic_message(|| assert_ser_tokens(&ByteString(b"ab"), &[Token::Str("ab")]));
}
