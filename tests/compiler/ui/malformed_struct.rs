#[derive(vekta_derive::Serialize)]
struct S {
    a: u8
    b: u8,
}
