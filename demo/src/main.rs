//! Builds a few values and prints them as JSON through a small JSON writer
//! written against `vekta::Serializer`.

mod json;
mod model;

use std::collections::{BTreeMap, BTreeSet};

use model::{Customer, Event, LineItem, Order, Payment, Quantity, Sku, Status};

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
        extra: BTreeMap::from([("channel".to_owned(), "web".to_owned())]),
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

    let payments = vec![
        Payment::Card { last4: "4242".into() },
        Payment::BankTransfer { iban: "DE02 1203 0000 0000 2020 51".into() },
        Payment::Voucher,
    ];
    println!("\nPayments, internally tagged:");
    println!("{}", json::to_string(&payments)?);

    let events = vec![Event::Placed(1042), Event::Packed { boxes: 2 }, Event::Delivered];
    println!("\nEvents, adjacently tagged:");
    println!("{}", json::to_string(&events)?);

    let quantities = vec![Quantity::Count(3), Quantity::Weight { grams: 250 }];
    println!("\nQuantities, untagged:");
    println!("{}", json::to_string(&quantities)?);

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
    fn other_representations() {
        assert_eq!(
            json::to_string(&Payment::BankTransfer { iban: "X".into() }).unwrap(),
            r#"{"kind":"bank_transfer","iban":"X"}"#
        );
        assert_eq!(json::to_string(&Payment::Voucher).unwrap(), r#"{"kind":"voucher"}"#);
        assert_eq!(json::to_string(&Event::Placed(7)).unwrap(), r#"{"event":"Placed","data":7}"#);
        assert_eq!(json::to_string(&Event::Delivered).unwrap(), r#"{"event":"Delivered"}"#);
        assert_eq!(json::to_string(&Quantity::Weight { grams: 5 }).unwrap(), r#"{"grams":5}"#);
    }

    #[test]
    fn flattened_map_sits_beside_the_fields() {
        let text = json::to_string(&sample_order()).unwrap();
        assert!(text.ends_with(r#""tags":["gift","priority"],"channel":"web"}"#), "{text}");
    }

    #[test]
    fn skipped_fields_and_newtypes() {
        let guest = Customer { name: "Guest".into(), email: None };
        assert_eq!(json::to_string(&guest).unwrap(), r#"{"name":"Guest"}"#);
        let item = LineItem { sku: Sku("X".into()), quantity: 2, unit_price_cents: 5 };
        assert_eq!(json::to_string(&item).unwrap(), r#"{"sku":"X","quantity":2,"unitPriceCents":5}"#);
    }
}
