//! Data-format-independent serialization.
//!
//! A data structure implements [`Serialize`] once and can then be written by
//! every data format that implements [`Serializer`]. The format sees the value
//! through a small data model: primitives, strings and bytes, options, unit
//! values, newtype wrappers, sequences, tuples, maps, structs and the four
//! shapes of enum variants.
//!
//! With the `derive` feature, `#[derive(vekta::Serialize)]` writes the
//! `Serialize` impl for a struct or enum.

// Lets code inside this crate (tests, doc examples) name items as `vekta::...`
// the same way generated code in user crates does.
extern crate self as vekta;

pub mod ser;

#[doc(hidden)]
#[path = "private/mod.rs"]
pub mod __private;

pub use crate::ser::{Serialize, Serializer};

#[cfg(feature = "derive")]
pub use vekta_derive::{Deserialize, Serialize};
