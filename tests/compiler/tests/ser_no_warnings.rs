//! Generated `Serialize` code compiles cleanly in a crate that denies
//! warnings, for every shape and attribute the generator handles.

#![deny(warnings)]
#![allow(dead_code)]

use std::marker::PhantomData;

use vekta::{Serialize, Serializer};

fn is_zero(n: &u8) -> bool {
    *n == 0
}

fn custom<S: Serializer>(_: &u8, serializer: S) -> Result<S::Ok, S::Error> {
    serializer.serialize_unit()
}

fn custom_pair<S: Serializer>(_: &u8, _: &u8, serializer: S) -> Result<S::Ok, S::Error> {
    serializer.serialize_unit()
}

fn custom_unit<S: Serializer>(serializer: S) -> Result<S::Ok, S::Error> {
    serializer.serialize_unit()
}

#[derive(Serialize)]
pub struct Unit;

#[derive(Serialize)]
pub struct Newtype(#[vekta(serialize_with = "custom")] u8);

#[derive(Serialize)]
pub struct Tuple(u8, #[vekta(skip_serializing)] u8, #[vekta(skip_serializing_if = "is_zero")] u8);

#[derive(Serialize)]
pub struct NoneWritten(#[vekta(skip)] u8, #[vekta(skip)] u8);

#[derive(Serialize)]
pub struct Named {
    a: u8,
    #[vekta(skip)]
    b: u8,
    #[vekta(skip_serializing_if = "is_zero", serialize_with = "custom")]
    c: u8,
}

#[derive(Serialize)]
pub struct NamedNoneWritten {
    #[vekta(skip)]
    a: u8,
}

#[derive(Serialize)]
pub struct Inner {
    x: u8,
}

#[derive(Serialize)]
#[vekta(tag = "kind")]
pub struct Flat {
    a: u8,
    #[vekta(flatten)]
    inner: Inner,
    #[vekta(flatten, skip)]
    skipped: Inner,
}

#[derive(Serialize)]
#[repr(packed)]
pub struct Packed {
    a: u8,
    b: u16,
}

#[derive(Serialize)]
#[vekta(transparent)]
pub struct Transparent<T> {
    value: T,
    #[vekta(skip)]
    marker: PhantomData<T>,
}

#[derive(Clone, Serialize)]
#[vekta(into = "u8")]
pub struct Into(u8);

impl From<Into> for u8 {
    fn from(v: Into) -> u8 {
        v.0
    }
}

#[derive(Serialize)]
pub enum External<'a, T: 'a> {
    Unit,
    Newtype(&'a T),
    SkippedNewtype(#[vekta(skip)] u8),
    Tuple(u8, #[vekta(skip)] u8),
    Struct {
        a: u8,
        #[vekta(skip)]
        b: u8,
        #[vekta(skip_serializing_if = "is_zero")]
        c: u8,
    },
    Flatten {
        #[vekta(flatten)]
        inner: Inner,
        #[vekta(skip)]
        b: u8,
    },
    #[vekta(skip_serializing)]
    Skipped(u8),
    #[vekta(serialize_with = "custom_pair")]
    With(u8, u8),
    #[vekta(serialize_with = "custom_unit")]
    WithUnit,
    #[vekta(untagged)]
    Loose(u8),
}

#[derive(Serialize)]
#[vekta(tag = "t")]
pub enum Internal {
    Unit,
    Newtype(Inner),
    SkippedNewtype(#[vekta(skip)] u8),
    Struct {
        #[vekta(skip)]
        b: u8,
    },
    Flatten {
        #[vekta(flatten)]
        inner: Inner,
        #[vekta(skip)]
        b: u8,
    },
    #[vekta(serialize_with = "custom")]
    With(u8),
}

#[derive(Serialize)]
#[vekta(tag = "t", content = "c")]
pub enum Adjacent<T> {
    Unit,
    Newtype(T),
    Tuple(T, #[vekta(skip)] u8),
    Struct {
        a: T,
        #[vekta(skip)]
        b: u8,
    },
    #[vekta(serialize_with = "custom_unit")]
    WithUnit,
    #[vekta(serialize_with = "custom")]
    With(u8),
}

#[derive(Serialize)]
#[vekta(untagged)]
pub enum Untagged {
    Unit,
    Newtype(u8),
    Tuple(u8, #[vekta(skip)] u8),
    Struct {
        #[vekta(skip)]
        b: u8,
    },
}

#[derive(Serialize)]
pub enum Empty {}

#[derive(Serialize)]
pub struct Recursive<T>
where
    T: Clone,
{
    value: T,
    next: Option<Box<Self>>,
}

#[derive(Serialize)]
pub struct Raw {
    r#type: u8,
}

#[derive(Serialize)]
#[vekta(tag = "t")]
#[allow(non_camel_case_types)]
pub enum RawVariant {
    r#enum { r#in: u8 },
}

mod remote {
    pub struct Point {
        pub x: u8,
        y: u8,
    }

    impl Point {
        pub fn y(&self) -> u8 {
            self.y
        }
    }
}

#[derive(Serialize)]
#[vekta(remote = "remote::Point")]
pub struct PointDef {
    x: u8,
    #[vekta(getter = "remote::Point::y")]
    y: u8,
}

// A non-exhaustive enum of another crate gets a fallback arm.
#[derive(Serialize)]
#[vekta(remote = "std::num::IntErrorKind")]
#[non_exhaustive]
pub enum IntErrorKindDef {
    Empty,
    InvalidDigit,
    PosOverflow,
    NegOverflow,
    Zero,
}

#[derive(Serialize)]
pub struct UsesRemote {
    #[vekta(with = "PointDef")]
    point: remote::Point,
    #[vekta(with = "IntErrorKindDef")]
    kind: std::num::IntErrorKind,
}

#[test]
fn compiles_without_warnings() {}
