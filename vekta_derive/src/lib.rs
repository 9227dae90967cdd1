//! Derive macros `Serialize` and `Deserialize` for the `vekta` serialization
//! library.
//!
//! The expansion itself lives in the C++ core (`../src`). This crate only
//! moves tokens across: it flattens the compiler's token stream into the
//! buffer form of `src/syntax/bridge.h`, keeping the compiler's spans in a
//! table whose indices travel instead, and rebuilds the tokens that come back.

extern crate proc_macro;

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::ffi::c_void;

type Sink = extern "C" fn(ctx: *mut c_void, data: *const u8, len: usize);

extern "C" {
    fn vkd_derive_serialize(input: *const u8, len: usize, ctx: *mut c_void, sink: Sink) -> i32;
    fn vkd_derive_deserialize(input: *const u8, len: usize, ctx: *mut c_void, sink: Sink) -> i32;
}

#[proc_macro_derive(Serialize, attributes(vekta))]
pub fn derive_serialize(input: TokenStream) -> TokenStream {
    expand(input, vkd_derive_serialize)
}

#[proc_macro_derive(Deserialize, attributes(vekta))]
pub fn derive_deserialize(input: TokenStream) -> TokenStream {
    expand(input, vkd_derive_deserialize)
}

type Entry = unsafe extern "C" fn(*const u8, usize, *mut c_void, Sink) -> i32;

const GROUP_OPEN: u8 = 0x01;
const GROUP_CLOSE: u8 = 0x02;
const IDENT: u8 = 0x03;
const PUNCT: u8 = 0x04;
const LITERAL: u8 = 0x05;

fn expand(input: TokenStream, entry: Entry) -> TokenStream {
    let mut encoder = Encoder { buf: Vec::new(), spans: vec![Span::call_site()] };
    encoder.stream(input);
    let mut output: Vec<u8> = Vec::new();
    // SAFETY: the buffer outlives the call, `output` is only touched by
    // `sink` during the call, and the core never unwinds out of it.
    let status = unsafe {
        entry(encoder.buf.as_ptr(), encoder.buf.len(), &mut output as *mut Vec<u8> as *mut c_void, sink)
    };
    if status != 0 {
        panic!("{}", String::from_utf8_lossy(&output));
    }
    match decode(&output, &encoder.spans) {
        Ok(tokens) => tokens,
        Err(what) => panic!("vekta_derive: malformed token buffer from the core: {what}"),
    }
}

/// Appends what the core hands back to the `Vec<u8>` behind `ctx`.
extern "C" fn sink(ctx: *mut c_void, data: *const u8, len: usize) {
    if ctx.is_null() || data.is_null() || len == 0 {
        return;
    }
    // SAFETY: `ctx` is the `Vec<u8>` passed by `expand`; `data` points to
    // `len` readable bytes for the duration of the call.
    unsafe {
        let out = &mut *(ctx as *mut Vec<u8>);
        out.extend_from_slice(std::slice::from_raw_parts(data, len));
    }
}

struct Encoder {
    buf: Vec<u8>,
    spans: Vec<Span>,
}

impl Encoder {
    fn span(&mut self, span: Span) {
        let id = self.spans.len() as u32;
        self.spans.push(span);
        self.buf.extend_from_slice(&id.to_le_bytes());
    }

    fn bytes(&mut self, text: &str) {
        self.buf.extend_from_slice(&(text.len() as u32).to_le_bytes());
        self.buf.extend_from_slice(text.as_bytes());
    }

    fn stream(&mut self, stream: TokenStream) {
        for tree in stream {
            match tree {
                TokenTree::Group(group) => {
                    let delimiter = match group.delimiter() {
                        Delimiter::Parenthesis => 0,
                        Delimiter::Brace => 1,
                        Delimiter::Bracket => 2,
                        Delimiter::None => 3,
                    };
                    self.buf.extend_from_slice(&[GROUP_OPEN, delimiter]);
                    self.span(group.span());
                    self.stream(group.stream());
                    self.buf.push(GROUP_CLOSE);
                }
                TokenTree::Ident(ident) => {
                    let text = ident.to_string();
                    let (raw, name) = match text.strip_prefix("r#") {
                        Some(name) => (1, name.to_string()),
                        None => (0, text),
                    };
                    self.buf.extend_from_slice(&[IDENT, raw]);
                    self.span(ident.span());
                    self.bytes(&name);
                }
                TokenTree::Punct(punct) => {
                    let spacing = match punct.spacing() {
                        Spacing::Alone => 0,
                        Spacing::Joint => 1,
                    };
                    // Punctuation characters are all ASCII.
                    self.buf.extend_from_slice(&[PUNCT, punct.as_char() as u8, spacing]);
                    self.span(punct.span());
                }
                TokenTree::Literal(literal) => {
                    self.buf.push(LITERAL);
                    self.span(literal.span());
                    self.bytes(&literal.to_string());
                }
            }
        }
    }
}

/// Rebuilds the tokens of an output buffer. Span ids the table does not know
/// fall back to the call site.
fn decode(buf: &[u8], spans: &[Span]) -> Result<TokenStream, &'static str> {
    struct Open {
        delimiter: Delimiter,
        span: Span,
        trees: Vec<TokenTree>,
    }
    let mut reader = Reader { buf, pos: 0 };
    let span_of = |id: u32| spans.get(id as usize).copied().unwrap_or_else(Span::call_site);
    let mut stack: Vec<Open> = Vec::new();
    let mut top: Vec<TokenTree> = Vec::new();
    while reader.pos < buf.len() {
        let tag = reader.u8()?;
        let tree = match tag {
            GROUP_OPEN => {
                let delimiter = match reader.u8()? {
                    0 => Delimiter::Parenthesis,
                    1 => Delimiter::Brace,
                    2 => Delimiter::Bracket,
                    3 => Delimiter::None,
                    _ => return Err("invalid delimiter"),
                };
                let span = span_of(reader.u32()?);
                stack.push(Open { delimiter, span, trees: Vec::new() });
                continue;
            }
            GROUP_CLOSE => {
                let open = stack.pop().ok_or("unbalanced group close")?;
                let mut group = Group::new(open.delimiter, open.trees.into_iter().collect());
                group.set_span(open.span);
                TokenTree::Group(group)
            }
            IDENT => {
                let raw = reader.u8()? != 0;
                let span = span_of(reader.u32()?);
                let name = reader.text()?;
                TokenTree::Ident(make_ident(name, raw, span)?)
            }
            PUNCT => {
                let ch = reader.u8()? as char;
                let spacing = if reader.u8()? != 0 { Spacing::Joint } else { Spacing::Alone };
                let span = span_of(reader.u32()?);
                if !"=<>!~+-*/%^&|@.,;:#$?'".contains(ch) {
                    return Err("invalid punctuation character");
                }
                let mut punct = Punct::new(ch, spacing);
                punct.set_span(span);
                TokenTree::Punct(punct)
            }
            LITERAL => {
                let span = span_of(reader.u32()?);
                let text = reader.text()?;
                match text.parse::<Literal>() {
                    Ok(mut literal) => {
                        literal.set_span(span);
                        TokenTree::Literal(literal)
                    }
                    Err(_) => {
                        // Not a single literal token (the core never makes
                        // one, but stay total): splice in whatever it lexes to.
                        let stream: TokenStream = text.parse().map_err(|_| "unparsable literal")?;
                        let target = stack.last_mut().map_or(&mut top, |open| &mut open.trees);
                        for mut tree in stream {
                            tree.set_span(span);
                            target.push(tree);
                        }
                        continue;
                    }
                }
            }
            _ => return Err("invalid record tag"),
        };
        stack.last_mut().map_or(&mut top, |open| &mut open.trees).push(tree);
    }
    if !stack.is_empty() {
        return Err("unclosed group");
    }
    Ok(top.into_iter().collect())
}

/// `Ident::new` panics on text that is not an identifier, so check first;
/// keywords that cannot be raw are made plain.
fn make_ident(name: &str, raw: bool, span: Span) -> Result<Ident, &'static str> {
    let mut chars = name.chars();
    let first = chars.next().ok_or("empty identifier")?;
    if !(first == '_' || first.is_alphabetic()) || !chars.all(|c| c == '_' || c.is_alphanumeric()) {
        return Err("invalid identifier");
    }
    let cannot_be_raw = matches!(name, "_" | "self" | "Self" | "super" | "crate");
    Ok(if raw && !cannot_be_raw { Ident::new_raw(name, span) } else { Ident::new(name, span) })
}

struct Reader<'a> {
    buf: &'a [u8],
    pos: usize,
}

impl<'a> Reader<'a> {
    fn take(&mut self, n: usize) -> Result<&'a [u8], &'static str> {
        let end = self.pos.checked_add(n).filter(|&end| end <= self.buf.len()).ok_or("truncated buffer")?;
        let bytes = &self.buf[self.pos..end];
        self.pos = end;
        Ok(bytes)
    }

    fn u8(&mut self) -> Result<u8, &'static str> {
        Ok(self.take(1)?[0])
    }

    fn u32(&mut self) -> Result<u32, &'static str> {
        let b = self.take(4)?;
        Ok(u32::from_le_bytes([b[0], b[1], b[2], b[3]]))
    }

    fn text(&mut self) -> Result<&'a str, &'static str> {
        let len = self.u32()? as usize;
        std::str::from_utf8(self.take(len)?).map_err(|_| "identifier or literal is not UTF-8")
    }
}
