/*
 * Checks the Rust code that pretend_used emits for a derive input: dead `match` expressions over
 * `None` that mention each struct field and enum variant without running anything. The
 * parameterized cases pair an item's source with the expected text, parse it through the shared
 * fixture and compare with spacing removed. The later tests index into the token trees instead,
 * because text comparison can't show which source position a token carries. Those indices follow
 * the exact emitted order, so a change in the generated path or pattern shifts them.
 */
#include "pretend.h"

#include <gtest/gtest.h>

#include <string>

#include "model_fixture.h"

namespace vkd {
namespace {

using model_test::derive;
using model_test::squeeze;
using syntax::TokenStream;

// One parse-and-compare pair: `item` is the Rust source handed to the fixture and `code` is the
// full expected output, not a fragment of it. An empty `code` demands that nothing is generated.
struct PretendCase {
  const char* item;
  const char* code;  // "" for none
};

class PretendUsed : public ::testing::TestWithParam<PretendCase> {};

// The packed flag comes from the item's own attributes, so the `repr` written in a case decides
// which pattern form is expected. The `cont` check must come first, since an item that failed to
// produce a model has nothing to generate from. Both sides go through squeeze, which lets the
// expected strings use any layout.
TEST_P(PretendUsed, Code) {
  auto item = derive(GetParam().item);
  ASSERT_TRUE(item->cont);
  const auto& cont = item->model();
  EXPECT_EQ(squeeze(pretend_used(cont, cont.attrs.is_packed())), squeeze(GetParam().code)) << GetParam().item;
}

// A unit struct has no fields to mention and yields nothing, whereas `S {}` and `S()` still get a
// match with an empty pattern. Tuple fields are matched by index in brace form, so `S(u8)` becomes
// `S { 0: __v0 }`. A field marked `skip` is still bound, as in `Pair`. In the type after
// `None::<&`, the parameters lose bounds and defaults: `<'a, T: Clone = u8>` turns into `<'a, T>`.
INSTANTIATE_TEST_SUITE_P(
    Structs, PretendUsed,
    ::testing::Values(
        PretendCase{"struct S;", ""},
        PretendCase{"struct S { a: u8, b: u16 }",
                    "match _vekta::__private::None::<&S> {"
                    "  _vekta::__private::Some(S { a: __v0, b: __v1 }) => {}"
                    "  _ => {}"
                    "}"},
        PretendCase{"struct S {}",
                    "match _vekta::__private::None::<&S> { _vekta::__private::Some(S {}) => {} _ => {} }"},
        PretendCase{"struct S();",
                    "match _vekta::__private::None::<&S> { _vekta::__private::Some(S {}) => {} _ => {} }"},
        PretendCase{"struct S(u8);",
                    "match _vekta::__private::None::<&S> { _vekta::__private::Some(S { 0: __v0 }) => {} _ => {} }"},
        PretendCase{"struct Pair(u8, #[vekta(skip)] u16);",
                    "match _vekta::__private::None::<&Pair> {"
                    "  _vekta::__private::Some(Pair { 0: __v0, 1: __v1 }) => {}"
                    "  _ => {}"
                    "}"},
        PretendCase{"struct S<'a, T: Clone = u8> where T: Copy { a: &'a T }",
                    "match _vekta::__private::None::<&S<'a, T>> {"
                    "  _vekta::__private::Some(S { a: __v0 }) => {}"
                    "  _ => {}"
                    "}"}));

// Rust rejects references to packed fields that may be misaligned, so these patterns bind the
// whole value as `__v`, match every field with `_`, and touch each one through `addr_of!`. Both
// `packed` and `packed(2)` select this form. An empty braced struct keeps the `__v @` binding with
// no body, and a unit struct still yields nothing.
INSTANTIATE_TEST_SUITE_P(
    PackedStructs, PretendUsed,
    ::testing::Values(PretendCase{"#[repr(packed)] struct S { a: u8, b: u16 }",
                                  "match _vekta::__private::None::<&S> {"
                                  "  _vekta::__private::Some(__v @ S { a: _, b: _ }) => {"
                                  "    let _ = _vekta::__private::ptr::addr_of!(__v.a);"
                                  "    let _ = _vekta::__private::ptr::addr_of!(__v.b);"
                                  "  }"
                                  "  _ => {}"
                                  "}"},
                      PretendCase{"#[repr(C, packed(2))] struct P<T>(u8, T);",
                                  "match _vekta::__private::None::<&P<T>> {"
                                  "  _vekta::__private::Some(__v @ P { 0: _, 1: _ }) => {"
                                  "    let _ = _vekta::__private::ptr::addr_of!(__v.0);"
                                  "    let _ = _vekta::__private::ptr::addr_of!(__v.1);"
                                  "  }"
                                  "  _ => {}"
                                  "}"},
                      PretendCase{
                          "#[repr(packed)] struct S {}",
                          "match _vekta::__private::None::<&S> { _vekta::__private::Some(__v @ S {}) => {} _ => {} }"},
                      PretendCase{"#[repr(packed)] struct S;", ""}));

// Enums get one match over all variants that have a field list, then one construction per variant
// in declaration order. A unit variant such as `A` is absent from the first match but is still
// constructed. For `E<'a, T>` the constructions repeat the parameters as a turbofish, because a
// `None` scrutinee gives inference nothing to work from. `V()` and `W {}` keep their own
// constructor syntax.
INSTANTIATE_TEST_SUITE_P(
    Enums, PretendUsed,
    ::testing::Values(
        PretendCase{"enum E {}", "match _vekta::__private::None::<&E> { _ => {} }"},
        PretendCase{"enum E { A }",
                    "match _vekta::__private::None::<&E> { _ => {} }"
                    "match _vekta::__private::None {"
                    "  _vekta::__private::Some(()) => { let _ = E::A; }"
                    "  _ => {}"
                    "}"},
        // Placeholders restart for every variant.
        PretendCase{"enum E { A(u8), B(u8, u8) }",
                    "match _vekta::__private::None::<&E> {"
                    "  _vekta::__private::Some(E::A { 0: __v0 }) => {}"
                    "  _vekta::__private::Some(E::B { 0: __v0, 1: __v1 }) => {}"
                    "  _ => {}"
                    "}"
                    "match _vekta::__private::None {"
                    "  _vekta::__private::Some((__v0,)) => { let _ = E::A(__v0); }"
                    "  _ => {}"
                    "}"
                    "match _vekta::__private::None {"
                    "  _vekta::__private::Some((__v0, __v1,)) => { let _ = E::B(__v0, __v1); }"
                    "  _ => {}"
                    "}"},
        PretendCase{"enum E { V(), W {} }",
                    "match _vekta::__private::None::<&E> {"
                    "  _vekta::__private::Some(E::V {}) => {}"
                    "  _vekta::__private::Some(E::W {}) => {}"
                    "  _ => {}"
                    "}"
                    "match _vekta::__private::None { _vekta::__private::Some(()) => { let _ = E::V(); } _ => {} }"
                    "match _vekta::__private::None { _vekta::__private::Some(()) => { let _ = E::W {}; } _ => {} }"},
        PretendCase{"enum E<'a, T> { A, B(T, u8), C { x: &'a T } }",
                    "match _vekta::__private::None::<&E<'a, T>> {"
                    "  _vekta::__private::Some(E::B { 0: __v0, 1: __v1 }) => {}"
                    "  _vekta::__private::Some(E::C { x: __v0 }) => {}"
                    "  _ => {}"
                    "}"
                    "match _vekta::__private::None {"
                    "  _vekta::__private::Some(()) => { let _ = E::A::<'a, T>; }"
                    "  _ => {}"
                    "}"
                    "match _vekta::__private::None {"
                    "  _vekta::__private::Some((__v0, __v1,)) => { let _ = E::B::<'a, T>(__v0, __v1); }"
                    "  _ => {}"
                    "}"
                    "match _vekta::__private::None {"
                    "  _vekta::__private::Some((__v0,)) => { let _ = E::C::<'a, T> { x: __v0 }; }"
                    "  _ => {}"
                    "}"}));

TEST(PretendUsedSpans, NamesKeepTheirSpansPlaceholdersAreNew) {
  auto item = derive("struct Item { alpha: u8 }");
  ASSERT_TRUE(item->cont);
  TokenStream code = pretend_used(item->model(), false);
  // match _vekta :: __private :: None :: < & Item > { ... }
  const syntax::TokenTree* ident = nullptr;
  // Only top-level trees are visited, so this finds the `Item` in `None::<&Item>` and not the one
  // in the pattern, which sits inside the braces.
  for (const auto& tree : code) {
    if (tree.is_ident() && tree.text() == "Item") ident = &tree;
  }
  ASSERT_TRUE(ident);
  EXPECT_EQ(model_test::position(*item, ident->span()), "1:8");
  // The last tree is the brace group of the match. Within it `_vekta::__private::Some` takes seven
  // trees, as each `::` counts as two, so index 7 is the parenthesized pattern.
  const TokenStream& arms = code.back().stream();
  // _vekta :: __private :: Some ( Item { alpha : __v0 } )
  const TokenStream& some = arms[7].stream();
  ASSERT_EQ(squeeze(some), "Item{alpha:__v0}");
  EXPECT_EQ(model_test::position(*item, some[0].span()), "1:8");
  const TokenStream& fields = some[1].stream();
  EXPECT_EQ(model_test::position(*item, fields[0].span()), "1:15");
  EXPECT_TRUE(fields[1].span().is_call_site());
  EXPECT_TRUE(fields[2].span().is_call_site());
  EXPECT_TRUE(some[1].span().is_call_site());
}

// A tuple member has no name in the source to borrow a position from, so its index is a generated
// literal at the call site.
TEST(PretendUsedSpans, TupleMembersAreAtTheCallSite) {
  auto item = derive("struct Item(u8);");
  ASSERT_TRUE(item->cont);
  TokenStream code = pretend_used(item->model(), false);
  const TokenStream& fields = code.back().stream()[7].stream()[1].stream();
  ASSERT_EQ(squeeze(fields), "0:__v0");
  EXPECT_TRUE(fields[0].is_literal());
  EXPECT_TRUE(fields[0].span().is_call_site());
}

// Rust has no packed enums, so passing true must not switch to the `addr_of!` form. One tuple and
// one struct variant cover both kinds of field list.
TEST(PretendUsedEnum, PackedFlagIsIgnored) {
  auto item = derive("enum E { A(u8), B { x: u8 } }");
  ASSERT_TRUE(item->cont);
  EXPECT_TRUE(pretend_used(item->model(), true).equals(pretend_used(item->model(), false), true));
}

}  // namespace
}  // namespace vkd
