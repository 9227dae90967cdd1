//! Builds a few values and prints them as JSON through a small JSON writer
//! written against `vekta::Serializer`.

mod json;
mod model;

use std::collections::{BTreeMap, BTreeSet};

use model::{Customer, LineItem, Order, Sku, Status};

fn sample_order() -> Order {
    Order {
        id: 1042,
        customer: Customer { name: "Ada Byron".into(), email: Some("ada@example.org".into()) },
        items: vec![
            LineItem { sku: Sku("PEN-BLUE".into()), quantity: 3, unit_price_cents: 150 },
            LineItem { sku: Sku("NOTEBOOK-A5".into()), quantity: 1, unit_price_cents: 899 },
        ],
        status: Status::Shipped { carrier: "Parcelways".into(), tracking: "PW-7781-X".into() },
        tags: BTreeSet::from(["gift".to_owned(), "priority".to_owned()]),
    }
}

fn main() -> Result<(), json::Error> {
    println!("An order:");
    println!("{}", json::to_string_pretty(&sample_order())?);

    let statuses = vec![
        Status::Pending,
        Status::Cancelled("out of stock".into()),
        Status::Shipped { carrier: "Post".into(), tracking: "P-1".into() },
    ];
    println!("\nEvery order status, compact:");
    println!("{}", json::to_string(&statuses)?);

    let guest = Customer { name: "Guest".into(), email: None };
    println!("\nA customer without an email (the field is left out):");
    println!("{}", json::to_string(&guest)?);

    let stock: BTreeMap<&str, (u32, Option<f64>)> =
        BTreeMap::from([("PEN-BLUE", (120, Some(0.25))), ("NOTEBOOK-A5", (0, None))]);
    println!("\nStock levels and weights (std types only):");
    println!("{}", json::to_string_pretty(&stock)?);
    Ok(())
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn variants_are_externally_tagged() {
        let statuses = vec![
            Status::Pending,
            Status::Cancelled("late".into()),
            Status::Shipped { carrier: "Post".into(), tracking: "P-1".into() },
        ];
        assert_eq!(
            json::to_string(&statuses).unwrap(),
            r#"["Pending",{"Cancelled":"late"},{"Shipped":{"carrier":"Post","tracking":"P-1"}}]"#
        );
        assert_eq!(
            json::to_string_pretty(&Status::Cancelled("late".into())).unwrap(),
            "{\n  \"Cancelled\": \"late\"\n}"
        );
    }

    #[test]
    fn skipped_fields_and_newtypes() {
        let guest = Customer { name: "Guest".into(), email: None };
        assert_eq!(json::to_string(&guest).unwrap(), r#"{"name":"Guest"}"#);
        let item = LineItem { sku: Sku("X".into()), quantity: 2, unit_price_cents: 5 };
        assert_eq!(json::to_string(&item).unwrap(), r#"{"sku":"X","quantity":2,"unitPriceCents":5}"#);
    }
}
