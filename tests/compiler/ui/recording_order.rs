// One derive reports every error at once, in a fixed order: the container's
// attribute walk, then its tag decision, then variant by variant with that
// variant's fields, then the untagged-variant order, then the validation
// checks in their own order (flatten, `other`, variant skips, tag names),
// then the generator's own refusal.
#[derive(vekta::Serialize)]
#[vekta(tag = "kind", rename_all = "loud")]
enum Shape {
    #[vekta(untagged, other)]
    Dot,
    #[vekta(rename = 5)]
    Circle {
        #[vekta(skip_serializing_if = "f", skip_serializing_if = "g")]
        radius: f64,
        #[vekta(rename = "kind")]
        label: String,
    },
    #[vekta(serialize_with = "pair", skip_serializing)]
    Pair(#[vekta(flatten)] u8, #[vekta(skip_serializing, unknown)] u8),
    Square { side: f64 },
}

#[derive(vekta::Serialize)]
#[vekta(field_identifier, expecting = 1)]
enum Key {
    Id,
    Name,
}
