//! Assertions that compare a value's tokens with the expected ones.

use std::fmt::Write;

use vekta::Serialize;

use crate::ser::Serializer;
use crate::token::Token;

/// Asserts that serializing `value` succeeds and produces exactly `expected`.
///
/// On a mismatch it panics with the index of the first difference and both
/// token lists in full.
#[track_caller]
pub fn assert_ser_tokens<T: ?Sized + Serialize>(value: &T, expected: &[Token]) {
    let mut serializer = Serializer::new();
    let result = value.serialize(&mut serializer);
    let actual = serializer.tokens();
    if let Err(error) = result {
        panic!(
            "serialization failed: {}\n{}",
            error,
            listing("tokens before the error", &actual)
        );
    }
    if let Some(report) = compare(expected, &actual) {
        panic!("{}", report);
    }
}

/// Asserts that serializing `value` fails with `message`, after producing
/// exactly the tokens `expected` (the tokens recorded before the error).
#[track_caller]
pub fn assert_ser_tokens_error<T: ?Sized + Serialize>(value: &T, expected: &[Token], message: &str) {
    let mut serializer = Serializer::new();
    let result = value.serialize(&mut serializer);
    let actual = serializer.tokens();
    match result {
        Ok(()) => panic!(
            "expected the error {:?}, but serialization succeeded\n{}",
            message,
            listing("actual tokens", &actual)
        ),
        Err(error) if error.message() != message => panic!(
            "wrong error\n  expected: {:?}\n  actual:   {:?}\n{}",
            message,
            error.message(),
            listing("tokens before the error", &actual)
        ),
        Err(_) => {}
    }
    if let Some(report) = compare(expected, &actual) {
        panic!("tokens before the error differ: {}", report);
    }
}

/// Compares token lists by their printed form, so that floats compare as
/// they print (NaN equals NaN, and -0.0 differs from 0.0), and the report
/// shows exactly what was compared.
fn compare(expected: &[Token], actual: &[String]) -> Option<String> {
    let expected: Vec<String> = expected.iter().map(Token::recorded_form).collect();
    let first_difference = (0..expected.len().max(actual.len()))
        .find(|&i| expected.get(i) != actual.get(i))?;
    let show = |token: Option<&String>| match token {
        Some(token) => token.clone(),
        None => "(no more tokens)".to_owned(),
    };
    Some(format!(
        "tokens differ at index {}\n  expected: {}\n  actual:   {}\n{}{}",
        first_difference,
        show(expected.get(first_difference)),
        show(actual.get(first_difference)),
        listing("expected tokens", &expected),
        listing("actual tokens", actual),
    ))
}

fn listing(title: &str, tokens: &[String]) -> String {
    let mut out = format!("{} ({}):\n", title, tokens.len());
    for (i, token) in tokens.iter().enumerate() {
        let _ = writeln!(out, "  {:>3}: {}", i, token);
    }
    out
}
