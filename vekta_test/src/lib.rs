//! A data format for tests: a value is written as the list of [`Token`]s that
//! its `Serialize` impl produces, one per serializer call, so a test can state
//! exactly which calls, names, variant indices and lengths it expects.
//!
//! ```
//! use vekta_test::{assert_ser_tokens, Token};
//!
//! assert_ser_tokens(&Some(vec![1u8]), &[
//!     Token::Some,
//!     Token::Seq { len: Some(1) },
//!     Token::U8(1),
//!     Token::SeqEnd,
//! ]);
//! ```

mod assert;
mod error;
mod ser;
mod token;

pub use crate::assert::{assert_ser_tokens, assert_ser_tokens_error};
pub use crate::error::Error;
pub use crate::ser::Serializer;
pub use crate::token::{GenericToken, Token};
