// Combinations of settings that no single key can judge are refused after
// every attribute has been read, each at the tokens it concerns.
use std::marker::PhantomData;

#[derive(vekta::Serialize)]
#[vekta(tag = "t")]
struct Row(#[vekta(flatten)] u8, #[vekta(default)] u8, u8);

#[derive(vekta::Serialize)]
#[vekta(remote = "other::Remote<T>", rename_all_fields = "camelCase")]
struct Mirror<T> {
    value: T,
}

#[derive(vekta::Serialize)]
struct Plain {
    #[vekta(getter = "Plain::get")]
    value: u8,
}

#[derive(vekta::Serialize)]
#[vekta(untagged, tag = "t", content = "c")]
enum Untagged {
    A {
        #[vekta(getter = "get")]
        x: u8,
    },
}

#[derive(vekta::Serialize)]
#[vekta(tag = "t", content = "t")]
enum SameKeys {
    A(u8),
}

#[derive(vekta::Serialize)]
#[vekta(content = "c", transparent)]
enum ContentOnly {
    A,
}

#[derive(vekta::Serialize)]
#[vekta(transparent, from = "u8", try_from = "u8", into = "u8")]
struct Wrapper {
    a: u8,
    b: u8,
}

#[derive(vekta::Serialize)]
#[vekta(transparent)]
struct Hollow {
    #[vekta(skip)]
    a: u8,
    b: PhantomData<u8>,
}

#[derive(vekta::Serialize)]
#[vekta(default)]
struct Unit;
