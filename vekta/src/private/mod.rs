//! Items that only generated code uses. Generated code reaches even the
//! standard library through here, so that a user's own item named `Option` or
//! `Ok` cannot change what it means.

pub mod ser;

pub use core::clone::Clone;
pub use core::convert::{From, Into, TryFrom};
pub use core::default::Default;
pub use core::fmt::{self, Formatter};
pub use core::marker::PhantomData;
pub use core::option::Option::{self, None, Some};
pub use core::ptr;
pub use core::result::Result::{self, Err, Ok};
pub use std::string::ToString;
pub use std::vec::Vec;

/// A text made from bytes, invalid UTF-8 replaced by U+FFFD; used to show an
/// unknown identifier that arrived as bytes.
pub fn from_utf8_lossy(bytes: &[u8]) -> std::borrow::Cow<'_, str> {
    String::from_utf8_lossy(bytes)
}
