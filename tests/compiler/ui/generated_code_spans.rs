// Type errors inside the generated impl point back at the user's tokens: the
// call that writes a field carries the span where that field starts (its
// first attribute, doc comment included, else its visibility, else its
// name, else its type), and a `serialize_with` call carries the span of the
// function's path.
use vekta::Serialize;

struct Opaque;

#[derive(Serialize)]
struct Visible {
    id: u32,
    pub opaque: Opaque,
}

#[derive(Serialize)]
struct Documented {
    /// Starts at its doc comment.
    opaque: Opaque,
}

#[derive(Serialize)]
struct Newtype(Opaque);

fn one_argument(_: &u8) -> bool {
    true
}

#[derive(Serialize)]
struct Custom {
    #[vekta(serialize_with = "one_argument")]
    a: u8,
}
