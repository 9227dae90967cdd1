//! Well-formed items of every shape accept both derives.

#![allow(dead_code)]

use std::borrow::Cow;
use std::marker::PhantomData;
use vekta::{Deserialize, Serialize};

#[derive(Serialize, Deserialize)]
struct Unit;

#[derive(Serialize, Deserialize)]
struct Newtype(u32);

#[derive(Serialize, Deserialize)]
struct Tuple(u8, String, Vec<i64>);

#[derive(Serialize, Deserialize)]
struct Named {
    id: u64,
    name: String,
    tags: Vec<String>,
}

#[derive(Serialize, Deserialize)]
struct Empty {}

#[derive(vekta_derive::Serialize, vekta_derive::Deserialize)]
pub struct Generic<'a, T: Clone, const N: usize>
where
    T: Default,
{
    pub(crate) items: [T; N],
    text: Cow<'a, str>,
    marker: PhantomData<&'a T>,
}

#[derive(Serialize, Deserialize)]
enum Shape {
    Unit,
    Newtype(f64),
    Tuple(i32, i32),
    Struct { width: u32, height: u32 },
}

#[derive(Serialize, Deserialize)]
enum NoVariants {}

/// A doc comment and other attributes pass through untouched.
#[derive(Serialize, Deserialize, Clone, Debug)]
#[repr(C)]
struct Documented {
    /// The field's doc comment.
    r#type: u8,
}

// Fragments substituted by a declarative macro reach the derive inside
// invisible groups.
macro_rules! wrapper {
    ($name:ident, $ty:ty) => {
        #[derive(Serialize, Deserialize)]
        pub struct $name {
            inner: $ty,
            list: Vec<$ty>,
        }
    };
}
wrapper!(Wrapped, Option<u8>);
wrapper!(WrappedPath, std::collections::BTreeMap<String, i32>);

/// A visibility passed through `$vis:vis` reaches the derive inside an
/// invisible group, also when it is empty.
macro_rules! with_visibility {
    ($vis:vis $name:ident) => {
        #[derive(Serialize, Deserialize)]
        $vis struct $name {
            $vis a: u8,
        }
    };
}
with_visibility!(pub PublicViaMacro);
with_visibility!(pub(crate) CrateViaMacro);
with_visibility!(PrivateViaMacro);

/// Literals of every kind and escapes inside attribute strings cross the
/// bridge unchanged.
#[derive(Serialize, Deserialize)]
#[vekta(rename = "quote\"and\\backslash\u{e9}")]
struct Literals {
    #[vekta(rename = r#"raw "name""#)]
    a: [u8; 0x10],
    b: [char; { let _ = ('c', b'x', b"bytes", 1.5e3f64, -1i32, 'é'); 2 }],
}

#[test]
fn derived_items_compile() {
    let _ = (Unit, Newtype(1), Tuple(1, String::new(), Vec::new()), Shape::Unit);
    let _ = Documented { r#type: 1 }.clone();
}
