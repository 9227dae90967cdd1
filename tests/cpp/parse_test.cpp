// The parser over lexed Rust source: what parses, that it prints back to the
// very tokens it came from, where malformed input is reported, and that no
// input, however deep or garbled, brings it down.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "syntax/lexer.h"
#include "syntax/parse.h"

namespace vkd::syntax {
namespace {

// Lexing has to succeed here, so a failure is recorded with ADD_FAILURE, which lets the function
// go on and return a value where an ASSERT could not. The caller then gets an empty stream, and
// any parse failure reported after "lexing failed" for the same source may be only a consequence
// of it.
TokenStream lex_ok(std::string_view source, SourceMap& map) {
  Result<TokenStream> tokens = lex(source, map);
  if (!tokens.ok()) ADD_FAILURE() << "lexing failed: " << source;
  return tokens.ok() ? *tokens : TokenStream{};
}

// "line:column" of the first message's start, or "end" for the call site.
std::string position_of(const Error& error, const SourceMap& map) {
  // Only the start of the first message is looked up, so the error must hold at least one message.
  // A span that the map has no range for gives "end", which is how the tables below write an error
  // found after the last top-level token.
  const SourceMap::Range* range = map.find(error.messages().front().start);
  if (!range) return "end";
  return std::to_string(range->start.line) + ":" + std::to_string(range->start.column);
}

// ---------------------------------------------------------------------------
// Round trips: every successful parse prints exactly the lexed tokens.

const char* const kItems[] = {
    "struct Unit;",
    "pub struct Empty {}",
    "struct NoParams<> {}",
    "struct Tuple<T>(pub T, pub(super) u8) where T: X;",
    "struct EmptyTuple<T>() where T: X;",
    "struct UnitWhere<T> where T: X;",
    "pub(crate) struct S<'a, T: 'a + ?Sized, const N: usize = 3> where T: Clone, { a: &'a T, pub(crate) b: [u8; N], }",
    "struct Vis(pub (A, B), pub(in crate::m) u8, pub(self) (), pub (crate::A));",
    "#[derive(Serialize)] #[vekta(rename = \"x\", bound(serialize = \"T: S\"))] "
    "enum E<T> { A, B(T, #[vekta(skip)] u8), C { x: T }, D = 1 + 2, E = -1, }",
    "enum Never {}",
    "union U { a: u32, b: f32 }",
    "struct Raw { r#type: u8, r#match: r#fn }",
    "struct Defaults<T = Vec<Vec<u8>>, U: for<'a> Fn(&'a T) -> bool + Send = fn()>;",
    "struct Attrs<#[cfg(x)] 'a, #[a] #[b = 1] T, #[c] const N: bool = true>(T);",
    "struct Bounds<T: ~const Tr + (Tr2) + (?Sized) + 'static + use<'a, T>, U: async Fn(), V:, W: A + > where "
    "for<'a> T: Tr<'a>, 'a: 'b + 'c, T: Tr<Item: Bound + Other>, U: Iterator<Item = u8>, V:, W: ?Sized + ;",
    "struct Q { a: <T as Trait<u8>>::Assoc, b: <T>::A, c: ::std::vec::Vec<T>, d: Vec::<T>, "
    "e: <T as ::a::Tr>::B::C, f: <<T as A>::B as C>::D }",
    "struct Types { a: (), b: (u8,), c: (u8, u16), d: *const u8, e: *mut T, f: &'a mut [T], g: &&T }",
    "struct Fns { a: fn(u8, x: u16, _: u32) -> !, b: unsafe extern \"C\" fn(a: u8, ...), c: for<'a> fn(&'a u8), "
    "d: extern fn(#[attr] u8, #[a] ...,), e: fn() -> fn() -> u8 }",
    "struct Objects { a: impl Iterator<Item = u8> + Send, b: Box<dyn Fn(u8) -> u8 + Send + 'static>, "
    "c: dyn for<'a> Tr<'a>, d: (dyn A + B), e: Box<Trait + Send>, f: &dyn Tr, g: Box<dyn 'a + A> }",
    "struct Args { a: Foo<3, -1, {N + 1}, 'a, true, N = 3, Assoc<u8> = T, Gat<'a>: Clone>, b: _, c: m!(x y), "
    "d: m![1], e: m!{}, f: [T; {N + 1}], g: [u8; 2 * N], h: !, i: Fn(A, B,) -> C, j: Vec<Vec<Vec<u8>>> }",
    "struct Exprs { a: [u8; N as usize + <T as Tr>::LEN * 2], b: [u8; f::<T>(1, 2)[0].y], c: [u8; { 3 }], "
    "d: [u8; if a { 1 } else if b { 2 } else { 3 }], e: [u8; match x { _ => 1 }], f: [u8; S { a: 1 }.a] }",
    "enum Discriminants { A = 1 << 3, B = !0 & 0xff, C = (1, 2).0, D = [1, 2][0], E = [0; 4].len() as isize, "
    "F = m!(), G = ..3, H = x.y.z(), I = unsafe { 1 }, J = const { 2 }, K = |x| x + 1, L = a?, M = &mut *x, "
    "N = loop { break 1 }, O = 'a: loop {}, P = async move {}, Q = move || 1, R = a = b += c, }",
    "struct Where<T> where T: Fn(&u8) -> bool, Vec<T>: Clone, [T; 2]: Copy, <T as Tr>::A: B { a: T }",
    "struct Keywords<T: self::Tr + super::Tr + crate::Tr + Self> { a: Self, b: Self::A, c: self::A }",
    "enum Jumps { A = break, B = return 1 + 2, C = continue 'a, D = break 'a 1, E = yield, F = 1 + return 2, "
    "G = f(return, break), H = &raw const x, I = &raw mut x.y, J = 'r#a: loop { break 'r#a 1 }, K = [return; 3], }",
    "struct BareObjects(Box<(Tr) + Send>, Box<(?Sized) + 'a>, Box<(for<'a> Tr<'a>) + Tr2 +>, &'r#a u8, [u8; return]);",
    "/// The item.\n/** Block doc. */\nstruct Doc {\n    /// A field.\n    a: u8,\n}",
};

// The fixture holds no state; it only fixes the parameter type. The parameters are pointers to
// string literals, which live for the whole program, so nothing has to be copied.
class RoundTrip : public ::testing::TestWithParam<const char*> {};

// Comparing the streams themselves is stricter than comparing their text: two streams can print
// alike and still differ in spans. The text goes into the failure message only to help find the
// difference.
TEST_P(RoundTrip, PrintsTheLexedTokensWithTheirSpans) {
  SourceMap map;
  TokenStream tokens = lex_ok(GetParam(), map);
  Result<DeriveInput> input = parse_derive_input(tokens);
  // The message after `<<` is evaluated only when the assertion fails, so `input.error()` is not
  // touched on a successful result. The same holds for the other assertions here that stream an
  // error.
  ASSERT_TRUE(input.ok()) << input.error().messages().front().text << " at " << position_of(input.error(), map);
  TokenStream printed = tokens_of(*input);
  EXPECT_TRUE(printed.equals(tokens, true)) << "printed: " << printed.to_string() << "\nlexed:   " << tokens.to_string();
}

// A new entry in kItems becomes a test case here without further code, and MutatedCorpus at the
// end also takes it as a seed. An entry must therefore both lex and parse.
INSTANTIATE_TEST_SUITE_P(Items, RoundTrip, ::testing::ValuesIn(kItems));

// One item covers the shapes a derive reads: five attributes, one for each way their content can
// look, generics with a lifetime and a defaulted type, a where clause, and a unit, a tuple and a
// braced variant. The asserts on sizes and pointers come before the lines that index or
// dereference them.
TEST(Parse, DerivedItemStructure) {
  SourceMap map;
  TokenStream tokens = lex_ok(
      "#[a] #[b(x)] #[c = \"v\"] #[d::e] #[f = ] pub enum E<'a, T: Clone = u8> where T: Copy "
      "{ A, B(T, u8), C { x: T } = 3 }",
      map);
  Result<DeriveInput> input = parse_derive_input(tokens);
  ASSERT_TRUE(input.ok());
  ASSERT_EQ(input->attrs.size(), 5u);
  EXPECT_EQ(input->attrs[0].meta_kind, Attribute::MetaKind::Path);
  EXPECT_TRUE(input->attrs[0].path_is("a"));
  EXPECT_EQ(input->attrs[1].meta_kind, Attribute::MetaKind::List);
  // `list_tokens` is what stands inside the parentheses, so `b(x)` gives just `x`. The `tokens`
  // checked for the fifth attribute are wider: the whole content of the brackets, path included.
  EXPECT_EQ(input->attrs[1].list_tokens.to_string(), "x");
  EXPECT_EQ(input->attrs[2].meta_kind, Attribute::MetaKind::NameValue);
  EXPECT_EQ(tokens_of(*input->attrs[2].value).to_string(), "\"v\"");
  // `path_is` compares the whole path and not its first segment, so `d::e` does not match "d".
  EXPECT_FALSE(input->attrs[3].path_is("d"));
  EXPECT_EQ(tokens_of(input->attrs[3].path()).to_string(), "d :: e");
  // `#[f = ]` is not a meta, but its path is kept for diagnostics.
  EXPECT_EQ(input->attrs[4].meta_kind, Attribute::MetaKind::Unparsed);
  EXPECT_TRUE(input->attrs[4].path_is("f"));
  EXPECT_EQ(input->attrs[4].tokens.to_string(), "f =");

  EXPECT_EQ(input->vis.tokens.to_string(), "pub");
  EXPECT_EQ(input->ident.text, "E");
  // Both parameters are kept in one list in source order. The second is asserted to be a type
  // because the next line dereferences what `type()` returns.
  ASSERT_EQ(input->generics.params.size(), 2u);
  EXPECT_TRUE(input->generics.params.items[0].lifetime());
  ASSERT_TRUE(input->generics.params.items[1].type());
  EXPECT_TRUE(input->generics.params.items[1].type()->default_type);
  ASSERT_TRUE(input->generics.where_clause);
  EXPECT_EQ(input->generics.where_clause->predicates.size(), 1u);

  // `get_if` gives null when the variant holds another kind of data, so a wrong kind ends the test
  // here instead of being dereferenced below.
  const auto* data = std::get_if<DataEnum>(&input->data);
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->variants.size(), 3u);
  EXPECT_EQ(data->variants.items[0].fields.kind, Fields::Kind::Unit);
  EXPECT_EQ(data->variants.items[1].fields.kind, Fields::Kind::Unnamed);
  EXPECT_EQ(data->variants.items[1].fields.fields.size(), 2u);
  EXPECT_EQ(data->variants.items[2].fields.kind, Fields::Kind::Named);
  EXPECT_EQ(data->variants.items[2].fields.fields.items[0].ident->text, "x");
  // `= 3` belongs to C alone; the check on B shows that a discriminant does not spill over to a
  // neighbouring variant.
  ASSERT_TRUE(data->variants.items[2].discriminant);
  EXPECT_FALSE(data->variants.items[1].discriminant);
}

// Parentheses after `pub` may be a restriction or the start of the field's type. `(A, B)` holds no
// restriction, so the visibility is the bare `pub` and the type a tuple. `(crate)` is one.
// `(crate::C)` begins with the same word but goes on, so it is a parenthesized type; deciding on
// the first word alone would swallow it and leave the field without a type.
TEST(Parse, VisibilityOnlyTakesRestrictionsInItsParentheses) {
  SourceMap map;
  Result<DeriveInput> input = parse_derive_input(lex_ok("struct S(pub (A, B), pub(crate) u8, pub (crate::C));", map));
  ASSERT_TRUE(input.ok());
  const auto& fields = std::get<DataStruct>(input->data).fields.fields.items;
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[0].vis.tokens.to_string(), "pub");
  EXPECT_TRUE(fields[0].ty.as<TypeTuple>());
  EXPECT_EQ(fields[1].vis.tokens.to_string(), "pub (crate)");
  EXPECT_EQ(fields[2].vis.tokens.to_string(), "pub");
  EXPECT_TRUE(fields[2].ty.as<TypeParen>());
}

// A macro's `$vis:vis` reaches the derive as an invisible group, possibly
// empty; a grouped type in a tuple field is not a visibility.
TEST(Parse, VisibilityFromAMacroArrivesInAnInvisibleGroup) {
  SourceMap map;
  const char* cases[] = {"pub", "pub(crate)", ""};
  // The empty string stands for a `$vis` that matched nothing: the group is still there, with no
  // tokens in it.
  for (const char* vis : cases) {
    TokenStream item;
    // Such a group has no spelling in source text, so it is pushed by hand around the lexed words.
    // The span numbers here and below are arbitrary, chosen only so that a changed span can be
    // noticed.
    item.push_group(Delimiter::None, lex_ok(vis, map), Span{40});
    item.append(lex_ok("struct V { a: u8 }", map));
    Result<DeriveInput> input = parse_derive_input(item);
    ASSERT_TRUE(input.ok()) << vis << ": " << input.error().messages()[0].text;
    // The group itself is kept as the visibility, so the count is one even for `pub(crate)`, which
    // has two trees inside, and for the empty case, which has none. Unwrapping it would lose a
    // token and fail the comparison on the next line.
    EXPECT_EQ(input->vis.tokens.size(), 1u) << vis;
    EXPECT_TRUE(tokens_of(*input).equals(item, true)) << vis;
  }

  // The stream built here is `struct W(u8);` with the `u8` inside an invisible group. The field
  // opens with the same kind of group as a visibility from a macro does, so only its content can
  // tell the two apart. Taking it as a visibility would leave no type to parse.
  TokenStream tuple = lex_ok("struct W", map);
  TokenStream field;
  field.push_group(Delimiter::None, lex_ok("u8", map), Span{41});
  tuple.push_group(Delimiter::Parenthesis, field, Span{42});
  tuple.append(lex_ok(";", map));
  Result<DeriveInput> input = parse_derive_input(tuple);
  ASSERT_TRUE(input.ok());
  const auto& fields = std::get<DataStruct>(input->data).fields.fields.items;
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_TRUE(fields[0].vis.inherited());
  EXPECT_TRUE(fields[0].ty.as<TypeGroup>());
}

// `position` counts how many leading segments of the path belong to the trait. In `<T as
// a::Tr<u8>>::A::B` the path has four segments, a, Tr, A and B, and the first two stand before the
// closing `>`, so the position is 2. Without `as` there is no trait and it is 0; a leading `::`
// adds no segment.
TEST(Parse, QualifiedSelfKeepsItsPosition) {
  struct Case {
    const char* source;
    size_t position;
    bool has_as;
    size_t segments;
  };
  const Case cases[] = {
      {"<T as Tr>::A", 1, true, 2},
      {"<T as a::Tr<u8>>::A::B", 2, true, 4},
      {"<T>::A", 0, false, 1},
      {"<T as ::Tr>::A", 1, true, 2},
  };
  for (const Case& c : cases) {
    SourceMap map;
    TokenStream tokens = lex_ok(c.source, map);
    Result<Type> ty = parse_type(tokens);
    ASSERT_TRUE(ty.ok()) << c.source;
    const TypePath* path = ty->as<TypePath>();
    // The null check on `path` comes first, so that a type of another kind fails the assertion
    // instead of being dereferenced.
    ASSERT_TRUE(path && path->qself) << c.source;
    EXPECT_EQ(path->qself->position, c.position) << c.source;
    EXPECT_EQ(path->qself->as_token.has_value(), c.has_as) << c.source;
    EXPECT_EQ(path->path.segments.size(), c.segments) << c.source;
    EXPECT_TRUE(tokens_of(*ty).equals(tokens, true)) << c.source;
  }
}

// An invisible group must become a node of its own, for types and expressions alike. If the parser
// returned only the inner type or literal, printing could not restore the group and its span.
TEST(Parse, InvisibleGroupsAreTypeAndExpressionNodes) {
  TokenStream inner;
  inner.push_ident("u8", Span{7});
  TokenStream grouped;
  grouped.push_group(Delimiter::None, inner, Span{9});
  Result<Type> ty = parse_type(grouped);
  ASSERT_TRUE(ty.ok());
  ASSERT_TRUE(ty->as<TypeGroup>());
  EXPECT_TRUE(ty->as<TypeGroup>()->elem->as<TypePath>());
  EXPECT_TRUE(tokens_of(*ty).equals(grouped, true));

  TokenStream lit;
  lit.push(TokenTree::literal("\"name\"", Span{3}));
  TokenStream expr_tokens;
  expr_tokens.push_group(Delimiter::None, lit, Span{4});
  Result<Expr> expr = parse_expr(expr_tokens);
  ASSERT_TRUE(expr.ok());
  ASSERT_TRUE(expr->as<ExprGroup>());
  EXPECT_TRUE(expr->as<ExprGroup>()->expr->as<ExprLit>());
}

TEST(Parse, TypeNoPlusStopsBeforeThePlus) {
  SourceMap map;
  TokenStream tokens = lex_ok("dyn A + B", map);
  ParseStream s(tokens);
  // The stream form stops where the type ends and leaves the rest to its caller. From `dyn A + B`
  // it takes one bound and leaves `+ B`, whereas `parse_type` must use up its whole input.
  Type ty = parse_type_no_plus(s);
  ASSERT_TRUE(ty.as<TypeTraitObject>());
  EXPECT_EQ(ty.as<TypeTraitObject>()->bounds.size(), 1u);
  EXPECT_TRUE(s.peek_punct('+'));

  // `&dyn A + B` is ambiguous; the reference takes `dyn A` only.
  EXPECT_FALSE(parse_type(lex_ok("&dyn A + B", map)).ok());
  EXPECT_TRUE(parse_type(lex_ok("&(dyn A + B)", map)).ok());

  // `(A) + B` is a trait object whose first bound is parenthesized; only a
  // type that can be a bound may stand in the parentheses.
  TokenStream paren = lex_ok("(A) + B", map);
  // The same tokens are parsed twice to show that the choice depends on whether a plus is allowed.
  // Without it `(A)` is an ordinary parenthesized type and `+ B` stays behind. With it the
  // parentheses move into the first bound, where `paren` records them so that they can be printed
  // again.
  ParseStream no_plus(paren);
  EXPECT_TRUE(parse_type_no_plus(no_plus).as<TypeParen>());
  Result<Type> object = parse_type(paren);
  ASSERT_TRUE(object.ok());
  ASSERT_TRUE(object->as<TypeTraitObject>());
  const auto& bounds = object->as<TypeTraitObject>()->bounds;
  ASSERT_EQ(bounds.size(), 2u);
  EXPECT_TRUE(bounds.items[0].trait()->paren);
  EXPECT_TRUE(bounds.items[0].trait()->path.is_ident("A"));
  // A tuple, a path with a qualified self and a `dyn` type cannot be bounds, so none of them may
  // turn into the first bound when a `+` follows.
  EXPECT_FALSE(parse_type(lex_ok("(A, B) + C", map)).ok());
  EXPECT_FALSE(parse_type(lex_ok("(<T>::A) + C", map)).ok());
  EXPECT_FALSE(parse_type(lex_ok("(dyn A) + C", map)).ok());
}

TEST(Parse, PathsInTypeAndExpressionPosition) {
  SourceMap map;
  Result<Path> type_path = parse_path(lex_ok("a::B<T>::C", map));
  ASSERT_TRUE(type_path.ok());
  // The segments are a, B and C, so index 1 is the one that carries `<T>`.
  EXPECT_TRUE(type_path->segments.items[1].arguments.angle());

  // In expression position `<` only follows `::`.
  EXPECT_FALSE(parse_expr_path(lex_ok("a::B<T>", map)).ok());
  Result<ExprPath> turbofish = parse_expr_path(lex_ok("a::B::<T>::f", map));
  ASSERT_TRUE(turbofish.ok());
  ASSERT_TRUE(turbofish->path.segments.items[1].arguments.angle());
  // The `::` before the arguments is stored with them. It has to be, because type position allows
  // the arguments both with and without it and printing must give back what was written.
  EXPECT_TRUE(turbofish->path.segments.items[1].arguments.angle()->colon2);
  Result<ExprPath> qualified = parse_expr_path(lex_ok("<T as Default>::default", map));
  ASSERT_TRUE(qualified.ok());
  EXPECT_TRUE(qualified->qself);

  Result<Path> raw = parse_path(lex_ok("r#a", map));
  ASSERT_TRUE(raw.ok());
  const Ident* ident = raw->get_ident();
  ASSERT_NE(ident, nullptr);
  EXPECT_TRUE(ident->raw);
  // Both sources do parse, so the null comes from `get_ident` itself: a leading `::` or generic
  // arguments make a path more than a plain identifier, even when it has a single segment.
  EXPECT_EQ(parse_path(lex_ok("::a", map))->get_ident(), nullptr);
  EXPECT_EQ(parse_path(lex_ok("a<T>", map))->get_ident(), nullptr);
  EXPECT_TRUE(parse_path(lex_ok("Self", map))->is_ident("Self"));
}

TEST(Parse, WherePredicateLists) {
  SourceMap map;
  struct Case {
    const char* source;
    size_t count;
  };
  // A trailing comma does not start another predicate, and `T:` without bounds still counts as
  // one. The empty source is valid and gives none.
  const Case cases[] = {{"", 0}, {"T: A", 1}, {"T: A,", 1}, {"T: A + B, 'a: 'b, for<'x> &'x T: C,", 3}, {"T:", 1}};
  for (const Case& c : cases) {
    TokenStream tokens = lex_ok(c.source, map);
    auto predicates = parse_where_predicates(tokens);
    ASSERT_TRUE(predicates.ok()) << c.source;
    EXPECT_EQ(predicates->size(), c.count) << c.source;
    TokenStream printed;
    for (size_t i = 0; i < predicates->size(); ++i) {
      predicates->items[i].to_tokens(printed);
      // The list is put back together by hand: an item, then its comma if it has one. There are as
      // many commas as items when the list ends in one, otherwise one fewer, hence the bounds
      // check. Spacing and span are copied from the stored comma because the comparison below
      // looks at more than the text.
      if (i < predicates->puncts.size()) printed.push(TokenTree::punct(',', predicates->puncts[i].spacing, predicates->puncts[i].span()));
    }
    EXPECT_TRUE(printed.equals(tokens, true)) << c.source;
  }
  EXPECT_FALSE(parse_where_predicates(lex_ok("T: A B", map)).ok());
  EXPECT_FALSE(parse_where_predicates(lex_ok(",", map)).ok());
}

// ---------------------------------------------------------------------------
// Expressions

// The structure of an expression with every operation in parentheses.
std::string structure(const Expr& e) {
  // The expression kinds are tried one by one, and the first that matches writes the node and
  // recurses into its children. Parentheses written in the source come out as `paren(...)`, so
  // they cannot be confused with those added to show grouping. Calls and indexing add none of
  // their own: `f::<T>(1, 2)[0].y` gives `(f ::< T >(1, 2)[0].y)`, where the outer pair belongs to
  // the field access.
  if (const auto* lit = e.as<ExprLit>()) return lit->lit.repr;
  if (const auto* path = e.as<ExprPath>()) return tokens_of(*path).to_string();
  if (const auto* b = e.as<ExprBinary>()) return "(" + structure(*b->left) + " " + b->op + " " + structure(*b->right) + ")";
  if (const auto* u = e.as<ExprUnary>()) return std::string("(") + u->op + structure(*u->expr) + ")";
  if (const auto* c = e.as<ExprCast>()) return "(" + structure(*c->expr) + " as " + tokens_of(*c->ty).to_string() + ")";
  // Only the elements are written, so a trailing comma does not show: `[1, 2,]` and `[1, 2]` look
  // the same. The token comparison in the tests is what covers the comma.
  auto list = [](const Punctuated<Expr>& items) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + structure(items.items[i]);
    return out;
  };
  if (const auto* c = e.as<ExprCall>()) return structure(*c->func) + "(" + list(c->args) + ")";
  if (const auto* m = e.as<ExprMethodCall>()) {
    std::string turbofish = m->turbofish ? tokens_of(*m->turbofish).to_string() : "";
    return structure(*m->receiver) + "." + m->method.text + turbofish + "(" + list(m->args) + ")";
  }
  if (const auto* f = e.as<ExprField>()) {
    // A member is either a name or a tuple index, and the index is held as a literal. That is how
    // `.y` and `.0` both print through this one branch.
    const auto* name = std::get_if<Ident>(&f->member);
    return "(" + structure(*f->base) + "." + (name ? name->text : std::get<Lit>(f->member).repr) + ")";
  }
  if (const auto* i = e.as<ExprIndex>()) return structure(*i->expr) + "[" + structure(*i->index) + "]";
  if (const auto* r = e.as<ExprRange>()) {
    // Either end may be absent, and the space goes with the end it separates: `x..` gives `(x
    // ..)`, `..=n` gives `(..= n)` and a bare `..` gives `(..)`.
    return "(" + (r->start ? structure(**r->start) + " " : "") + r->op + (r->end ? " " + structure(**r->end) : "") + ")";
  }
  if (const auto* r = e.as<ExprReference>()) return std::string("(&") + (r->mut_token ? "mut " : "") + structure(*r->expr) + ")";
  if (const auto* p = e.as<ExprParen>()) return "paren(" + structure(*p->expr) + ")";
  if (const auto* g = e.as<ExprGroup>()) return "group(" + structure(*g->expr) + ")";
  if (const auto* t = e.as<ExprTuple>()) return "tuple(" + list(t->elems) + ")";
  if (const auto* a = e.as<ExprArray>()) return "[" + list(a->elems) + "]";
  if (const auto* r = e.as<ExprRepeat>()) return "[" + structure(*r->expr) + "; " + structure(*r->len) + "]";
  if (const auto* t = e.as<ExprTry>()) return "(" + structure(*t->expr) + "?)";
  if (const auto* m = e.as<ExprMacro>()) return "macro:" + tokens_of(m->mac).to_string();
  // Forms kept as raw tokens are printed flat, so nothing inside them is shown as grouped. `1 +
  // return 2 + 3` gives `(1 + verbatim:return 2 + 3)`, which still proves that `return` took the
  // whole rest.
  if (const auto* v = e.as<ExprVerbatim>()) return "verbatim:" + v->tokens.to_string();
  // A kind without a branch above yields a mark that matches no expected string, so the test fails
  // with a visible difference.
  return "?";
}

TEST(Expressions, PrecedenceAndAssociativity) {
  struct Case {
    const char* source;
    const char* expected;
  };
  // The expected strings fix which operator binds tighter and to which side. In `-x as u8 * 2` the
  // minus binds first, then the cast, then the product, giving `(((-x) as u8) * 2)`. Subtraction
  // groups to the left and assignment to the right. A null expectation means the source must be
  // refused: in `a = b => c` the expression ends before `=>` and tokens are left over.
  const Case cases[] = {
      {"1 + 2 * 3", "(1 + (2 * 3))"},
      {"1 * 2 + 3", "((1 * 2) + 3)"},
      {"a - b - c", "((a - b) - c)"},
      {"a = b = c", "(a = (b = c))"},
      {"a += 1 << 2", "(a += (1 << 2))"},
      {"a <<= b >>= c", "(a <<= (b >>= c))"},
      {"a || b && c", "(a || (b && c))"},
      {"a == b && c != d", "((a == b) && (c != d))"},
      {"a < b || c >= d", "((a < b) || (c >= d))"},
      {"a | b ^ c & d", "(a | (b ^ (c & d)))"},
      {"a << b + c", "(a << (b + c))"},
      {"a % b / c", "((a % b) / c)"},
      {"-x as u8 * 2", "(((-x) as u8) * 2)"},
      {"a as u8 as u16", "((a as u8) as u16)"},
      {"x as u8 + 1", "((x as u8) + 1)"},
      {"!a.b()", "(!a.b())"},
      {"*&mut x", "(*(&mut x))"},
      {"&&x", "(&(&x))"},
      {"a - -b", "(a - (-b))"},
      {"a && &b", "(a && (&b))"},
      {"a..b + 1", "(a .. (b + 1))"},
      {"..=n", "(..= n)"},
      {"x..", "(x ..)"},
      {"..", "(..)"},
      {"a || b..c", "((a || b) .. c)"},
      {"f::<T>(1, 2)[0].y.0", "((f ::< T >(1, 2)[0].y).0)"},
      {"x.0.1", "((x.0).1)"},
      {"a.b::<u8>(c).d", "(a.b::< u8 >(c).d)"},
      {"(1)", "paren(1)"},
      {"(1,)", "tuple(1)"},
      {"()", "tuple()"},
      {"[1, 2,]", "[1, 2]"},
      {"[0; N]", "[0; N]"},
      {"true && false", "(true && false)"},
      {"<T as Tr>::N + 1", "(< T as Tr >:: N + 1)"},
      {"1 + if c { 2 } else { 3 }", "(1 + verbatim:if c {2} else {3})"},
      {"S { a: 1 }.a", "(verbatim:S {a : 1}.a)"},
      {"m!(x) + 1", "(macro:m ! (x) + 1)"},
      {"|x| x + 1", "verbatim:| x | x + 1"},
      {"x? + 1", "((x?) + 1)"},
      {"a.f()?.b?[0]", "(((a.f()?).b)?)[0]"},
      {"1 + return 2 + 3", "(1 + verbatim:return 2 + 3)"},
      {"&raw const x.y", "verbatim:& raw const x . y"},
      {"&raw", "(&raw)"},
      {"a = b => c", nullptr},
  };
  for (const Case& c : cases) {
    SourceMap map;
    TokenStream tokens = lex_ok(c.source, map);
    Result<Expr> expr = parse_expr(tokens);
    // This must come before the assertion below, which would end the test on an expected failure,
    // and before the comparison, which needs a string.
    if (!c.expected) {
      EXPECT_FALSE(expr.ok()) << c.source;
      continue;
    }
    ASSERT_TRUE(expr.ok()) << c.source << ": " << expr.error().messages().front().text;
    EXPECT_EQ(structure(*expr), c.expected) << c.source;
    // The float `0.1` after a dot is printed as two members; all else is exact.
    if (std::string_view(c.source) != "x.0.1") {
      EXPECT_TRUE(tokens_of(*expr).equals(tokens, true)) << c.source;
    }
  }
}

TEST(Expressions, StopAtCommaSemicolonAndFatArrow) {
  struct Case {
    const char* source;
    const char* expected;
    const char* rest;
  };
  // The third column is what has to be left in the stream. `break` takes a label and then a value,
  // so `break 'a x` is used up to the comma. `continue` takes only a label, so in `continue 'a x`
  // the `x` remains. `return` goes without a value when `=>` follows.
  const Case cases[] = {
      {"a + b, c", "(a + b)", ", c"},
      {"f(a, b); x", "f(a, b)", "; x"},
      {"x => y", "x", "=> y"},
      {"|a| a, b", "verbatim:| a | a", ", b"},
      {"break 'a x, y", "verbatim:break 'a x", ", y"},
      {"continue 'a x", "verbatim:continue 'a", "x"},
      {"return => x", "verbatim:return", "=> x"},
  };
  for (const Case& c : cases) {
    SourceMap map;
    TokenStream tokens = lex_ok(c.source, map);
    ParseStream s(tokens);
    Expr expr = parse_expr(s);
    EXPECT_EQ(structure(expr), c.expected) << c.source;
    EXPECT_EQ(s.remaining().to_string(), c.rest) << c.source;
  }
}

TEST(Expressions, SplitFloatMembersKeepTheLiteralSpan) {
  SourceMap map;
  // The lexer gives three tokens, `x`, `.` and the float `0.1`, while printing gives five. Indexes
  // 2 and 4 are the two halves of the float. Neither has a span of its own, so both carry that of
  // the whole literal, which is the last lexed token.
  TokenStream tokens = lex_ok("x.0.1", map);
  Result<Expr> expr = parse_expr(tokens);
  ASSERT_TRUE(expr.ok());
  TokenStream printed = tokens_of(*expr);
  EXPECT_EQ(printed.to_string(), "x . 0 . 1");
  const Span literal_span = tokens.back().span();
  EXPECT_EQ(printed[2].span(), literal_span);
  EXPECT_EQ(printed[4].span(), literal_span);
}

// ---------------------------------------------------------------------------
// Malformed input

TEST(Errors, MalformedItemsAreReportedAtTheOffendingToken) {
  struct Case {
    const char* source;
    const char* position;
  };
  const Case cases[] = {
      {"", "end"},
      {"struct", "end"},
      {"fn f() {}", "1:1"},
      {"pub", "end"},
      {"struct 5;", "1:8"},
      {"struct S { a u8 }", "1:14"},
      {"struct S { a: }", "1:10"},          // end of the braces: the group's span
      {"struct S<T { }", "1:12"},
      {"struct S(u8)", "end"},
      {"enum E { A B }", "1:12"},
      {"struct S { a: u8 } extra", "1:20"},
      {"struct S { a: Vec<u8 }", "1:10"},
      {"struct S { a: [u8; ] }", "1:15"},
      {"struct S<const N>;", "1:17"},
      {"union U(u8);", "1:8"},
      {"struct S { a: u8, , }", "1:19"},
      {"struct S { a: *u8 }", "1:16"},
      {"struct S { a: <T as Tr> }", "1:10"},
      {"struct S { a: dyn }", "1:10"},
      {"struct S { a: 5 }", "1:15"},
      {"struct S { a: Foo<T U> }", "1:21"},
      {"enum E { A = }", "1:8"},
      {"struct S {\n  a: u8\n  b: u8\n}", "3:3"},
      {"struct S<T: 'a T>;", "1:16"},
      {"struct S { a: fn(u8 u16) }", "1:21"},
      {"struct S { a: [u8; 1 +] }", "1:15"},
  };
  for (const Case& c : cases) {
    SourceMap map;
    TokenStream tokens = lex_ok(c.source, map);
    Result<DeriveInput> input = parse_derive_input(tokens);
    ASSERT_FALSE(input.ok()) << c.source;
    EXPECT_EQ(position_of(input.error(), map), c.position)
        << c.source << ": " << input.error().messages().front().text;
  }
}

TEST(Errors, MessagesNameWhatWasExpected) {
  struct Case {
    const char* source;
    const char* message;
  };
  // The texts are compared in full, so rewording a parser message means changing this table too.
  // Where two tokens would be accepted, the message names both, as for the unclosed `Vec<u8`.
  const Case cases[] = {
      {"enum E { A B }", "expected `,`"},
      {"struct S(u8)", "unexpected end of input, expected `;`"},
      {"struct S; x", "unexpected token"},
      {"struct S { a: u8 } extra", "unexpected token"},
      {"struct type;", "expected identifier, found keyword `type`"},
      {"struct S { a: Vec<u8 }", "unexpected end of input, expected `,` or `>`"},
  };
  for (const Case& c : cases) {
    SourceMap map;
    Result<DeriveInput> input = parse_derive_input(lex_ok(c.source, map));
    ASSERT_FALSE(input.ok()) << c.source;
    EXPECT_EQ(input.error().messages().front().text, c.message) << c.source;
  }
}

// Each entry point must fail when something follows a valid beginning. `u8` alone would parse, so
// the error is placed at `u16`, column 4. An empty stream is refused as well, since it holds
// neither a type nor an expression.
TEST(Errors, EntryPointsRequireTheWholeStream) {
  SourceMap map;
  TokenStream tokens = lex_ok("u8 u16", map);
  Result<Type> ty = parse_type(tokens);
  ASSERT_FALSE(ty.ok());
  EXPECT_EQ(ty.error().messages().front().text, "unexpected token");
  EXPECT_EQ(position_of(ty.error(), map), "1:4");
  EXPECT_FALSE(parse_path(lex_ok("a b", map)).ok());
  EXPECT_FALSE(parse_expr_path(lex_ok("a::b c", map)).ok());
  EXPECT_FALSE(parse_expr(lex_ok("1 2", map)).ok());
  EXPECT_FALSE(parse_type(lex_ok("", map)).ok());
  EXPECT_FALSE(parse_expr(lex_ok("", map)).ok());
}

TEST(Errors, DeepNestingIsAnErrorNotACrash) {
  auto repeat = [](std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  // Each source drives a different recursion past the limit: type arguments, references, groups,
  // unary operators, assignments, closures and bounds. A path through the parser that does not
  // count its depth would pass the simpler cases and fail only its own. The last source joins two
  // chains of 600 links through parentheses, so the depth of the inner chain has to carry over to
  // the outer one.
  const std::string deep_sources[] = {
      "struct S { a: " + repeat("Vec<", 300) + "u8" + repeat(">", 300) + " }",
      "struct S { a: " + repeat("&", 300) + "u8 }",
      "struct S { a: " + repeat("(", 300) + "u8" + repeat(")", 300) + " }",
      "struct S { a: [u8; " + repeat("(", 300) + "1" + repeat(")", 300) + "] }",
      "struct S { a: [u8; " + repeat("-", 300) + "1] }",
      "struct S { a: [u8; " + repeat("a = ", 300) + "1] }",
      "struct S { a: [u8; " + repeat("|x| ", 300) + "1] }",
      "enum E { A = " + repeat("[", 300) + repeat("]", 300) + " }",
      "struct S<T: " + repeat("Fn(", 300) + repeat(")", 300) + ">;",
      // Argument lists nest through bounds and bindings without any type in between.
      "struct S(" + repeat("A<B: ", 300) + "C" + repeat(">", 300) + ");",
      "struct S(" + repeat("A<B<", 300) + "C" + repeat("> = D>", 300) + ");",
      // Left-nested chains are built in loops, but every link is a level of
      // the tree that printing and freeing it recurse through.
      "enum E { A = 1" + repeat(" + 1", 5000) + " }",
      "enum E { A = x" + repeat(".f()", 5000) + " }",
      "enum E { A = x" + repeat("?", 5000) + " }",
      "enum E { A = x" + repeat("[0]", 5000) + " }",
      "enum E { A = x" + repeat(" as u8", 5000) + " }",
      "enum E { A = (x" + repeat(" + 1", 600) + ")" + repeat(".f()", 600) + " }",
  };
  for (const std::string& source : deep_sources) {
    SourceMap map;
    Result<DeriveInput> input = parse_derive_input(lex_ok(source, map));
    ASSERT_FALSE(input.ok()) << source.substr(0, 40);
    // The text is checked as well as the failure, because a source refused for some other reason
    // would prove nothing about the limit. Only the first 40 characters are shown, as the sources
    // run to many thousands.
    EXPECT_EQ(input.error().messages().front().text, "nesting too deep") << source.substr(0, 40);
  }
  // Nesting well inside the limit parses.
  SourceMap map;
  // Together with the sources above this brackets the limit: 60 levels of `Vec<` or of parentheses
  // are accepted and 300 are not. A change to the limit has to stay between the two.
  EXPECT_TRUE(parse_derive_input(lex_ok("struct S { a: " + repeat("Vec<", 60) + "u8" + repeat(">", 60) + " }", map)).ok());
  EXPECT_TRUE(parse_expr(lex_ok(repeat("(", 60) + "1" + repeat(")", 60), map)).ok());
  // Chains as long as generated code writes them parse and print back.
  for (const std::string& chain : {"1" + repeat(" + 1", 500), "x" + repeat(".f()?", 250) + repeat(" as u8", 200)}) {
    TokenStream tokens = lex_ok(chain, map);
    Result<Expr> expr = parse_expr(tokens);
    ASSERT_TRUE(expr.ok()) << chain.substr(0, 40);
    EXPECT_TRUE(tokens_of(*expr).equals(tokens, true));
  }
}

// ---------------------------------------------------------------------------
// Generics split for an impl header

TEST(SplitForImpl, ImplAndTypeGenericsAndWhereClause) {
  struct Case {
    const char* source;
    const char* impl_generics;
    const char* type_generics;
    const char* turbofish;
    const char* where_clause;
  };
  // The impl form keeps bounds and attributes and drops defaults; the type form keeps only names.
  // `T: Clone = u8` becomes `T : Clone` in the first and `T` in the second. Lifetimes move to the
  // front in each form, so `T: A + B, 'b: 'a, U,` starts with `'b`. With no parameters nothing is
  // printed, neither brackets nor the `::`, and a where clause without predicates vanishes too.
  const Case cases[] = {
      {"struct S;", "", "", "", ""},
      {"struct S<> {}", "", "", "", ""},
      {"struct S<T> where {}", "< T >", "< T >", ":: < T >", ""},
      {"struct S<'a, T: Clone = u8, #[x] const N: usize = 3> where T: Copy {}",
       "< 'a , T : Clone , # [x] const N : usize >", "< 'a , T , N >", ":: < 'a , T , N >", "where T : Copy"},
      {"struct S<T: A + B, 'b: 'a, U,>(T, U);", "< 'b : 'a , T : A + B , U >", "< 'b , T , U >", ":: < 'b , T , U >",
       ""},
      {"struct S<#[a] 'a, T: ?Sized>(T) where T: X, 'a: 'static;", "< # [a] 'a , T : ? Sized >", "< 'a , T >",
       ":: < 'a , T >", "where T : X , 'a : 'static"},
  };
  for (const Case& c : cases) {
    SourceMap map;
    Result<DeriveInput> input = parse_derive_input(lex_ok(c.source, map));
    ASSERT_TRUE(input.ok()) << c.source;
    const Generics& g = input->generics;
    EXPECT_EQ(tokens_of(g.impl_generics()).to_string(), c.impl_generics) << c.source;
    EXPECT_EQ(tokens_of(g.type_generics()).to_string(), c.type_generics) << c.source;
    EXPECT_EQ(tokens_of(g.type_generics().as_turbofish()).to_string(), c.turbofish) << c.source;
    EXPECT_EQ(tokens_of(g.where_clause_printer()).to_string(), c.where_clause) << c.source;
  }
}

TEST(SplitForImpl, BracketsKeepTheirSpansButNotTheirSpacing) {
  SourceMap map;
  TokenStream tokens = lex_ok("struct S<T>;", map);  // `>` is joint before `;`
  Result<DeriveInput> input = parse_derive_input(tokens);
  ASSERT_TRUE(input.ok());
  TokenStream printed = tokens_of(input->generics.type_generics());
  ASSERT_EQ(printed.size(), 3u);
  // The lexed tokens are `struct`, `S`, `<`, `T`, `>` and `;`, so the brackets are at 2 and 4. In
  // the printed form they are at 0 and 2. The spacing must not be carried over, because the token
  // that follows in a generated header need not be the `;` that made it joint.
  EXPECT_EQ(printed[0].span(), tokens[2].span());
  EXPECT_EQ(printed[2].span(), tokens[4].span());
  EXPECT_EQ(printed[2].spacing(), Spacing::Alone);
}

// ---------------------------------------------------------------------------
// The nested-meta walker

struct Walk {
  // Keys are added as the walk goes on, so after an error they show how far it got. An empty
  // `error` means the walk reached the end.
  std::vector<std::string> keys;
  std::optional<Error> error;
};

// Keys with an optional `= expr` or `(nested)` value.
Walk walk(std::string_view source, SourceMap& map) {
  TokenStream tokens = lex_ok(source, map);
  Walk result;
  // The walker reads the key and then hands over the stream just behind it. The callback has to
  // take whatever value belongs to the key, since the walker next wants a comma or the end.
  result.error = parse_nested_meta(tokens, Span::call_site(), [&](const Path& key, ParseStream& input) {
    std::string entry = tokens_of(key).to_string();
    if (input.peek_punct('=')) {
      input.expect_punct('=');
      // The stream form of `parse_expr` stops before a comma, so in `a = "x", b(c, d)` only the
      // string is taken and the next key is left for the walker.
      entry += " = " + tokens_of(parse_expr(input)).to_string();
    } else if (input.peek_group(Delimiter::Parenthesis)) {
      auto [span, inner] = input.expect_group(Delimiter::Parenthesis);
      entry += " (" + inner.take_rest().to_string() + ")";
    }
    // The error is thrown after the value has been read but before the key is stored. For `a, stop
    // = 1, c` it therefore points at the comma in column 12, and `a` is the only key recorded. The
    // walker turns the exception into the error it returns.
    if (key.is_ident("stop")) throw input.error("stopped here");
    result.keys.push_back(entry);
  });
  return result;
}

TEST(NestedMeta, WalksKeysAndTheirValues) {
  struct Case {
    const char* source;
    std::vector<std::string> keys;
  };
  // Keywords such as `crate` and `type` are accepted as keys, which an ordinary identifier would
  // not allow. A trailing comma does not call for another key.
  const Case cases[] = {
      {"a", {"a"}},
      {"a,", {"a"}},
      {"a = \"x\", b(c, d), e", {"a = \"x\"", "b (c , d)", "e"}},
      {"crate = \"c\", type = 1, r#match", {"crate = \"c\"", "type = 1", "r#match"}},
      {"::a::b, c::d = 1 + 2,", {":: a :: b", "c :: d = 1 + 2"}},
      {"bound = \"T: A\", with = m::f", {"bound = \"T: A\"", "with = m :: f"}},
  };
  for (const Case& c : cases) {
    SourceMap map;
    Walk w = walk(c.source, map);
    EXPECT_FALSE(w.error) << c.source << ": " << w.error->messages().front().text;
    EXPECT_EQ(w.keys, c.keys) << c.source;
  }
}

TEST(NestedMeta, ErrorsStopTheWalk) {
  struct Case {
    const char* source;
    const char* position;
    const char* message;
    size_t keys_before;
  };
  // An empty list is an error and not a walk over no keys. A key stops before generic arguments,
  // so `a::<T>` fails at column 2, where the walker wants a comma. The last column counts the keys
  // whose callback finished before the error.
  const Case cases[] = {
      {"", "end", "unexpected end of input, expected identifier", 0},
      {"\"lit\"", "1:1", "expected identifier", 0},
      {"a, 5", "1:4", "expected identifier", 1},
      {"a b", "1:3", "expected `,`", 1},
      {"transparent = true", "1:13", "expected `,`", 0},  // a flag's callback reads nothing
      {"a, , b", "1:4", "expected identifier", 1},
      {"a = , b", "1:5", "expected expression", 0},
      {"a, stop = 1, c", "1:12", "stopped here", 1},  // thrown after reading `= 1`
      {"a::<T>", "1:2", "expected `,`", 1},
  };
  for (const Case& c : cases) {
    SourceMap map;
    Walk w;
    // The callback in `walk` would read `= true` as a value and succeed, so this source needs one
    // that reads nothing. It records no keys either, which fits the expected count of 0.
    if (std::string_view(c.source) == "transparent = true") {
      // A flag key whose callback reads nothing leaves `= true` to the walker.
      TokenStream tokens = lex_ok(c.source, map);
      w.error = parse_nested_meta(tokens, Span::call_site(), [](const Path&, ParseStream&) {});
    } else {
      w = walk(c.source, map);
    }
    ASSERT_TRUE(w.error) << c.source;
    EXPECT_EQ(position_of(*w.error, map), c.position) << c.source;
    EXPECT_EQ(w.error->messages().front().text, c.message) << c.source;
    EXPECT_EQ(w.keys.size(), c.keys_before) << c.source;
  }
}

TEST(NestedMeta, EmptyListErrorIsPlacedAtTheEndSpan) {
  TokenStream empty;
  // The second argument is where an error at the end of the input is placed. With no tokens at all
  // there is no other span to use, so it must come back unchanged.
  auto error = parse_nested_meta(empty, Span{42}, [](const Path&, ParseStream&) {});
  ASSERT_TRUE(error);
  EXPECT_EQ(error->messages().front().start, Span{42});
}

// ---------------------------------------------------------------------------
// Random input never crashes; whatever parses prints back exactly.

TokenStream random_stream(std::mt19937& rng, int depth) {
  static const char* const kWords[] = {"struct", "enum", "union", "pub", "where", "for", "dyn", "impl", "fn", "as",
                                       "T",      "a",    "crate", "in",  "self",  "Self", "const", "mut", "_", "S",
                                       "unsafe", "extern", "if", "match", "move", "async", "use", "true"};
  static const char kPuncts[] = ":<>,;=+&*'!?#-.|~/%^";
  static const char* const kLits[] = {"1", "\"s\"", "'c'", "0x1u8"};
  // The outermost stream has up to 14 trees and nested ones up to 6, which keeps the total size
  // small. Either may be empty, so empty groups turn up as well.
  std::uniform_int_distribution<int> len(0, depth == 0 ? 14 : 6);
  TokenStream out;
  int n = len(rng);
  for (int i = 0; i < n; ++i) {
    // Out of ten values, four give a word, four a punctuation mark, one a literal and one a group.
    // From depth 3 on, the group's share goes to literals, which ends the recursion: groups nest
    // at most three deep.
    int kind = std::uniform_int_distribution<int>(0, 9)(rng);
    if (kind < 4) {
      out.push_ident(kWords[rng() % std::size(kWords)], Span{1});
    } else if (kind < 8) {
      Spacing spacing = rng() % 3 == 0 ? Spacing::Joint : Spacing::Alone;
      // The size of the array includes the terminating zero, so one is subtracted to keep it from
      // being picked as a character. Spacing is drawn apart from the character, which yields joint
      // marks that form no real operator.
      out.push(TokenTree::punct(kPuncts[rng() % (sizeof(kPuncts) - 1)], spacing, Span{2}));
    } else if (kind < 9 || depth >= 3) {
      out.push(TokenTree::literal(kLits[rng() % std::size(kLits)], Span{3}));
    } else {
      static const Delimiter kDelims[] = {Delimiter::Parenthesis, Delimiter::Brace, Delimiter::Bracket, Delimiter::None};
      out.push_group(kDelims[rng() % 4], random_stream(rng, depth + 1), Span{4});
    }
  }
  return out;
}

void expect_exact_reprint_if_parsed(const TokenStream& tokens) {
  // The same tokens go to each entry point, and a refusal is fine. What counts is that the call
  // returns and that a success prints back exactly.
  Result<DeriveInput> input = parse_derive_input(tokens);
  if (input.ok()) {
    EXPECT_TRUE(tokens_of(*input).equals(tokens, true)) << tokens.to_string();
  }
  Result<Type> ty = parse_type(tokens);
  if (ty.ok()) {
    EXPECT_TRUE(tokens_of(*ty).equals(tokens, true)) << tokens.to_string();
  }
  Result<Expr> expr = parse_expr(tokens);
  if (expr.ok()) {
    EXPECT_TRUE(tokens_of(*expr).equals(tokens, true)) << tokens.to_string();
  }
  // The result is dropped on purpose: this call only has to return. The callback may throw from
  // `parse_expr`, so the run also exercises how the walker handles errors raised inside it.
  parse_nested_meta(tokens, Span::call_site(), [](const Path&, ParseStream& s) {
    if (s.peek_punct('=')) {
      s.expect_punct('=');
      parse_expr(s);
    }
  });
}

TEST(Fuzz, RandomTokenStreams) {
  // The fixed seed makes a failure repeat on the same build. The numbers drawn through the
  // distributions can differ between standard libraries, so the streams need not be the same
  // everywhere.
  std::mt19937 rng(12345);
  for (int i = 0; i < 20000; ++i) {
    TokenStream body = random_stream(rng, 0);
    TokenStream tokens;
    // Purely random tokens would seldom get past the head of an item. Half of the streams are
    // therefore given one, `struct S` when the index is divisible by four and `enum S` for the
    // other even indexes, so that the code for bodies and generics is reached.
    if (i % 2 == 0) {
      tokens.push_ident(i % 4 == 0 ? "struct" : "enum", Span{5});
      tokens.push_ident("S", Span{6});
    }
    tokens.append(body);
    expect_exact_reprint_if_parsed(tokens);
  }
}

TEST(Fuzz, MutatedCorpus) {
  std::mt19937 rng(777);
  for (const char* item : kItems) {
    SourceMap map;
    TokenStream tokens = lex_ok(item, map);
    for (int round = 0; round < 200; ++round) {
      // Each round starts from a fresh copy, so a stream differs from valid source by one change
      // and the changes do not pile up. Only top-level trees are touched; a group is moved, copied
      // or removed as a whole.
      std::vector<TokenTree> trees = tokens.trees();
      // The remainder needs a stream that is not empty. Entries of kItems must keep to that, which
      // they do as long as each is a real item.
      size_t at = rng() % trees.size();
      switch (rng() % 3) {
        case 0: trees.erase(trees.begin() + at); break;
        case 1: trees.insert(trees.begin() + at, trees[rng() % trees.size()]); break;
        // Both indexes may be the same, in which case the item stays as it was and must still
        // print back exactly.
        default: std::swap(trees[at], trees[rng() % trees.size()]); break;
      }
      TokenStream mutated;
      for (auto& t : trees) mutated.push(t);
      expect_exact_reprint_if_parsed(mutated);
    }
  }
}

}  // namespace
}  // namespace vkd::syntax
