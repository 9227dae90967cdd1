//! The demo's data: a small order book.
//!
//! THE SPOT TO SWITCH TO THE DERIVE: each type below carries the derive line
//! it is meant to have, in a comment above it, and a hand-written `Serialize`
//! impl that writes what that derive writes. Once `#[derive(Serialize)]`
//! works, uncomment the derive lines and delete the impls at the end of this
//! file; `main` needs no change.

use std::collections::BTreeSet;

use vekta::ser::{SerializeStruct, SerializeStructVariant};
use vekta::{Serialize, Serializer};

// #[derive(Serialize)]
pub struct Customer {
    pub name: String,
    // #[vekta(skip_serializing_if = "Option::is_none")]
    pub email: Option<String>,
}

// #[derive(Serialize)]
// #[vekta(rename_all = "camelCase")]
pub struct LineItem {
    pub sku: Sku,
    pub quantity: u32,
    pub unit_price_cents: u64,
}

// #[derive(Serialize)]
pub struct Sku(pub String);

// #[derive(Serialize)]
pub enum Status {
    Pending,
    Shipped { carrier: String, tracking: String },
    Cancelled(String),
}

// #[derive(Serialize)]
pub struct Order {
    pub id: u64,
    pub customer: Customer,
    pub items: Vec<LineItem>,
    pub status: Status,
    pub tags: BTreeSet<String>,
}

// ---- Hand-written stand-ins for the derives; delete when switching. ----

impl Serialize for Customer {
    fn serialize<S: Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
        let len = 1 + if self.email.is_none() { 0 } else { 1 };
        let mut state = serializer.serialize_struct("Customer", len)?;
        state.serialize_field("name", &self.name)?;
        if self.email.is_some() {
            state.serialize_field("email", &self.email)?;
        } else {
            state.skip_field("email")?;
        }
        state.end()
    }
}

impl Serialize for LineItem {
    fn serialize<S: Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
        let mut state = serializer.serialize_struct("LineItem", 3)?;
        state.serialize_field("sku", &self.sku)?;
        state.serialize_field("quantity", &self.quantity)?;
        state.serialize_field("unitPriceCents", &self.unit_price_cents)?;
        state.end()
    }
}

impl Serialize for Sku {
    fn serialize<S: Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
        serializer.serialize_newtype_struct("Sku", &self.0)
    }
}

impl Serialize for Status {
    fn serialize<S: Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
        match self {
            Status::Pending => serializer.serialize_unit_variant("Status", 0, "Pending"),
            Status::Shipped { carrier, tracking } => {
                let mut state = serializer.serialize_struct_variant("Status", 1, "Shipped", 2)?;
                state.serialize_field("carrier", carrier)?;
                state.serialize_field("tracking", tracking)?;
                state.end()
            }
            Status::Cancelled(reason) => {
                serializer.serialize_newtype_variant("Status", 2, "Cancelled", reason)
            }
        }
    }
}

impl Serialize for Order {
    fn serialize<S: Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
        let mut state = serializer.serialize_struct("Order", 5)?;
        state.serialize_field("id", &self.id)?;
        state.serialize_field("customer", &self.customer)?;
        state.serialize_field("items", &self.items)?;
        state.serialize_field("status", &self.status)?;
        state.serialize_field("tags", &self.tags)?;
        state.end()
    }
}
