// The walk of one `#[vekta(...)]` list stops at its first unknown or
// malformed key: the keys before it keep their effect, the rest of that list
// is not read, and the next list is read normally. A key given twice is
// reported at its second occurrence, under the name of the setting it fills.
#[derive(vekta::Serialize)]
#[vekta(typo, rename = 1)]
#[vekta(rename = 2)]
#[vekta(deny_unknown_fields = true, rename = 3)]
struct Walk {
    #[vekta(a::b = "x", rename = 4)]
    #[vekta(rename(serialise = "x"), rename = 5)]
    #[vekta(rename(serialize = "p", serialize = "q"))]
    first: u8,
    #[vekta(skip, skip_serializing)]
    second: u8,
    #[vekta(with = "m", serialize_with = "f")]
    third: u8,
    #[vekta(flatten)]
    #[vekta(flatten)]
    fourth: u8,
}
