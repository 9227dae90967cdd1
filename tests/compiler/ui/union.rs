use vekta::Serialize;

#[derive(Serialize)]
union Bits {
    word: u32,
    bytes: [u8; 4],
}
