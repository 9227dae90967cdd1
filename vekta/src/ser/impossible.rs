//! A compound-value state that can never be created.

use core::marker::PhantomData;

use super::{
    Error, Serialize, SerializeMap, SerializeSeq, SerializeStruct, SerializeStructVariant,
    SerializeTuple, SerializeTupleStruct, SerializeTupleVariant,
};

/// Stands in for the compound states of a [`Serializer`](super::Serializer)
/// that refuses some kinds of values: its `serialize_*` method returns an
/// error instead, so a value of this type never exists and its methods never
/// run.
pub struct Impossible<Ok, E> {
    never: Never,
    marker: PhantomData<(Ok, E)>,
}

enum Never {}

macro_rules! impossible_element {
    ($trait:ident, $method:ident) => {
        impl<Ok, E: Error> $trait for Impossible<Ok, E> {
            type Ok = Ok;
            type Error = E;
            fn $method<T: ?Sized + Serialize>(&mut self, _value: &T) -> Result<(), E> {
                match self.never {}
            }
            fn end(self) -> Result<Ok, E> {
                match self.never {}
            }
        }
    };
}

impossible_element!(SerializeSeq, serialize_element);
impossible_element!(SerializeTuple, serialize_element);
impossible_element!(SerializeTupleStruct, serialize_field);
impossible_element!(SerializeTupleVariant, serialize_field);

impl<Ok, E: Error> SerializeMap for Impossible<Ok, E> {
    type Ok = Ok;
    type Error = E;
    fn serialize_key<T: ?Sized + Serialize>(&mut self, _key: &T) -> Result<(), E> {
        match self.never {}
    }
    fn serialize_value<T: ?Sized + Serialize>(&mut self, _value: &T) -> Result<(), E> {
        match self.never {}
    }
    fn end(self) -> Result<Ok, E> {
        match self.never {}
    }
}

macro_rules! impossible_named_fields {
    ($trait:ident) => {
        impl<Ok, E: Error> $trait for Impossible<Ok, E> {
            type Ok = Ok;
            type Error = E;
            fn serialize_field<T: ?Sized + Serialize>(
                &mut self,
                _key: &'static str,
                _value: &T,
            ) -> Result<(), E> {
                match self.never {}
            }
            fn end(self) -> Result<Ok, E> {
                match self.never {}
            }
        }
    };
}

impossible_named_fields!(SerializeStruct);
impossible_named_fields!(SerializeStructVariant);
