//! The demo's data: a small order book, every type deriving `Serialize`.

use std::collections::{BTreeMap, BTreeSet};

use vekta::Serialize;

#[derive(Serialize)]
pub struct Customer {
    pub name: String,
    #[vekta(skip_serializing_if = "Option::is_none")]
    pub email: Option<String>,
}

#[derive(Serialize)]
#[vekta(rename_all = "camelCase")]
pub struct LineItem {
    pub sku: Sku,
    pub quantity: u32,
    pub unit_price_cents: u64,
}

#[derive(Serialize)]
pub struct Sku(pub String);

/// Externally tagged, the default: `"Pending"`, `{"Cancelled": "..."}`.
#[derive(Serialize)]
pub enum Status {
    Pending,
    Shipped { carrier: String, tracking: String },
    Cancelled(String),
}

#[derive(Serialize)]
pub struct Order {
    pub id: u64,
    pub customer: Customer,
    pub items: Vec<LineItem>,
    pub status: Status,
    pub tags: BTreeSet<String>,
    /// Free-form extra keys, written inline next to the fixed ones.
    #[vekta(flatten)]
    pub extra: BTreeMap<String, String>,
}

/// Internally tagged: the tag is a key inside the variant's own object.
#[derive(Serialize)]
#[vekta(tag = "kind", rename_all = "snake_case")]
pub enum Payment {
    Card { last4: String },
    BankTransfer { iban: String },
    Voucher,
}

/// Adjacently tagged: tag and content side by side.
#[derive(Serialize)]
#[vekta(tag = "event", content = "data")]
pub enum Event {
    Placed(u64),
    Packed { boxes: u8 },
    Delivered,
}

/// Untagged: only the content, whatever its shape.
#[derive(Serialize)]
#[vekta(untagged)]
pub enum Quantity {
    Count(u32),
    Weight { grams: u32 },
}
