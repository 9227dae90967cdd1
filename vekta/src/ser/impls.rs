//! `Serialize` for the standard library's types.

use std::borrow::Cow;
use std::collections::{BTreeMap, BTreeSet, HashMap, HashSet, LinkedList, VecDeque};
use std::marker::PhantomData;
use std::rc::Rc;
use std::sync::Arc;

use super::{Serialize, SerializeTuple, Serializer};

macro_rules! primitive {
    ($($ty:ty => $method:ident,)*) => {$(
        impl Serialize for $ty {
            fn serialize<S: Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
                serializer.$method(*self)
            }
        }
    )*};
}

primitive! {
    bool => serialize_bool,
    i8 => serialize_i8,
    i16 => serialize_i16,
    i32 => serialize_i32,
    i64 => serialize_i64,
    i128 => serialize_i128,
    u8 => serialize_u8,
    u16 => serialize_u16,
    u32 => serialize_u32,
    u64 => serialize_u64,
    u128 => serialize_u128,
    f32 => serialize_f32,
    f64 => serialize_f64,
    char => serialize_char,
}

// Pointer-sized integers are written as 64-bit ones so that the output does
// not depend on the platform.
impl Serialize for isize {
    fn serialize<S: Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
        serializer.serialize_i64(*self as i64)
    }
}

impl Serialize for usize {
    fn serialize<S: Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
        serializer.serialize_u64(*self as u64)
    }
}

impl Serialize for str {
    fn serialize<S: Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
        serializer.serialize_str(self)
    }
}

impl Serialize for String {
    fn serialize<S: Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
        serializer.serialize_str(self)
    }
}

impl Serialize for () {
    fn serialize<S: Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
        serializer.serialize_unit()
    }
}

impl<T: ?Sized> Serialize for PhantomData<T> {
    fn serialize<S: Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
        serializer.serialize_unit_struct("PhantomData")
    }
}

impl<T: Serialize> Serialize for Option<T> {
    fn serialize<S: Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
        match self {
            Some(value) => serializer.serialize_some(value),
            None => serializer.serialize_none(),
        }
    }
}

macro_rules! forward_to_inner {
    ($($ty:ty,)*) => {$(
        impl<T: ?Sized + Serialize> Serialize for $ty {
            fn serialize<S: Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
                (**self).serialize(serializer)
            }
        }
    )*};
}

forward_to_inner! {
    &T,
    &mut T,
    Box<T>,
    Rc<T>,
    Arc<T>,
}

impl<T: ?Sized + Serialize + ToOwned> Serialize for Cow<'_, T> {
    fn serialize<S: Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
        (**self).serialize(serializer)
    }
}

macro_rules! sequence {
    ($($ty:ident < T $(, $extra:ident)* >,)*) => {$(
        impl<T: Serialize $(, $extra)*> Serialize for $ty<T $(, $extra)*> {
            fn serialize<S: Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
                serializer.collect_seq(self)
            }
        }
    )*};
}

sequence! {
    Vec<T>,
    VecDeque<T>,
    LinkedList<T>,
    BTreeSet<T>,
    HashSet<T, H>,
}

impl<T: Serialize> Serialize for [T] {
    fn serialize<S: Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
        serializer.collect_seq(self)
    }
}

// Arrays have a length fixed by their type, so they are tuples, not sequences.
impl<T: Serialize, const N: usize> Serialize for [T; N] {
    fn serialize<S: Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
        let mut tuple = serializer.serialize_tuple(N)?;
        for element in self {
            tuple.serialize_element(element)?;
        }
        tuple.end()
    }
}

impl<K: Serialize, V: Serialize> Serialize for BTreeMap<K, V> {
    fn serialize<S: Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
        serializer.collect_map(self)
    }
}

impl<K: Serialize, V: Serialize, H> Serialize for HashMap<K, V, H> {
    fn serialize<S: Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
        serializer.collect_map(self)
    }
}

macro_rules! tuple {
    ($($len:expr => ($($name:ident . $index:tt)+),)*) => {$(
        impl<$($name: Serialize),+> Serialize for ($($name,)+) {
            fn serialize<S: Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
                let mut tuple = serializer.serialize_tuple($len)?;
                $(tuple.serialize_element(&self.$index)?;)+
                tuple.end()
            }
        }
    )*};
}

tuple! {
    1 => (T0.0),
    2 => (T0.0 T1.1),
    3 => (T0.0 T1.1 T2.2),
    4 => (T0.0 T1.1 T2.2 T3.3),
    5 => (T0.0 T1.1 T2.2 T3.3 T4.4),
    6 => (T0.0 T1.1 T2.2 T3.3 T4.4 T5.5),
    7 => (T0.0 T1.1 T2.2 T3.3 T4.4 T5.5 T6.6),
    8 => (T0.0 T1.1 T2.2 T3.3 T4.4 T5.5 T6.6 T7.7),
    9 => (T0.0 T1.1 T2.2 T3.3 T4.4 T5.5 T6.6 T7.7 T8.8),
    10 => (T0.0 T1.1 T2.2 T3.3 T4.4 T5.5 T6.6 T7.7 T8.8 T9.9),
    11 => (T0.0 T1.1 T2.2 T3.3 T4.4 T5.5 T6.6 T7.7 T8.8 T9.9 T10.10),
    12 => (T0.0 T1.1 T2.2 T3.3 T4.4 T5.5 T6.6 T7.7 T8.8 T9.9 T10.10 T11.11),
    13 => (T0.0 T1.1 T2.2 T3.3 T4.4 T5.5 T6.6 T7.7 T8.8 T9.9 T10.10 T11.11 T12.12),
    14 => (T0.0 T1.1 T2.2 T3.3 T4.4 T5.5 T6.6 T7.7 T8.8 T9.9 T10.10 T11.11 T12.12 T13.13),
    15 => (T0.0 T1.1 T2.2 T3.3 T4.4 T5.5 T6.6 T7.7 T8.8 T9.9 T10.10 T11.11 T12.12 T13.13 T14.14),
    16 => (T0.0 T1.1 T2.2 T3.3 T4.4 T5.5 T6.6 T7.7 T8.8 T9.9 T10.10 T11.11 T12.12 T13.13 T14.14 T15.15),
}
