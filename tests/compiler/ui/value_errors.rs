// Values that denote code are parsed from the text of their string literal;
// a value that is not a string, or does not parse, is reported on the
// literal and the rest of the list is still read.
#[derive(vekta::Serialize)]
#[vekta(remote = "a::B"x, into = "Vec<", rename(serialize = 5))]
struct Values<'a> {
    #[vekta(rename = "a"s, with = "m n")]
    a: &'a str,
    #[vekta(skip_serializing_if = "is_empty()", serialize_with = "say\"hi")]
    b: &'a str,
    #[vekta(borrow = "'a + 'a")]
    c: &'a str,
    #[vekta(borrow = "a")]
    d: &'a str,
    #[vekta(borrow = "")]
    e: &'a str,
    #[vekta(borrow = "'b")]
    f: &'a str,
    #[vekta(borrow)]
    g: u32,
}
