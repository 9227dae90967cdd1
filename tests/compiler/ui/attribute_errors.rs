// Every attribute error of one item is reported at its tokens; the compiler
// shows an error both derives report the same way once.
#[derive(vekta::Serialize, vekta::Deserialize)]
#[vekta(rename_all = "shouting")]
struct Config {
    #[vekta(renamed = "x")]
    verbose: bool,
    #[vekta(skip_serializing_if = 3)]
    level: u8,
}
