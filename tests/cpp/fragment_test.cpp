// Code fragments and their wrappers, the paths that name the serialized type,
// and the anonymous-constant wrapper.
#include "fragment.h"

#include <gtest/gtest.h>

#include <string>

#include "model_fixture.h"
#include "dummy.h"
#include "syntax/lexer.h"
#include "syntax/quote.h"
#include "this.h"

namespace vkd {
namespace {

using model_test::derive;
using model_test::squeeze;
using model_test::squeeze_node;
using fragment::Fragment;
using syntax::Span;
using syntax::TokenStream;

// Fragment tokens carry this span, so a token the wrappers add can be told from them by its span
// alone. The tests need it to differ from the call-site span, which the fixture describes as span
// 0.
constexpr Span kUserSpan{7};

// Lexes text so that its tokens all have kUserSpan, then tags the result with kind. The Result is
// dereferenced unchecked, so callers must pass text that lexes.
Fragment fragment_of(Fragment::Kind kind, std::string_view text) {
  return Fragment{kind, *syntax::lex_with_span(text, kUserSpan)};
}

// Each row gives one fragment and the three ways it can be placed. An expression prints bare for
// Expr and Stmts and gains a trailing comma for Match. A block is braced where a single expression
// is needed (Expr, Match) and stays bare in a statement list. The empty block still needs its
// braces in the first case, because printing nothing would not be an expression.
TEST(Fragment, WrappersPrintByKind) {
  struct Case {
    Fragment::Kind kind;
    const char* text;
    const char* expr;
    const char* stmts;
    const char* match;
  } cases[] = {
      {Fragment::Expression, "a + b", "a + b", "a + b", "a + b,"},
      {Fragment::Block, "let x = 1; x", "{ let x = 1; x }", "let x = 1; x", "{ let x = 1; x }"},
      {Fragment::Block, "", "{}", "", "{}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Both sides are squeezed, so only the characters count and not where the printer puts spaces.
    EXPECT_EQ(squeeze_node(fragment::Expr{fragment_of(c.kind, c.text)}), squeeze(c.expr));
    EXPECT_EQ(squeeze_node(fragment::Stmts{fragment_of(c.kind, c.text)}), squeeze(c.stmts));
    EXPECT_EQ(squeeze_node(fragment::Match{fragment_of(c.kind, c.text)}), squeeze(c.match));
  }
}

TEST(Fragment, AddedTokensAreAtTheCallSite) {
  TokenStream block = syntax::tokens_of(fragment::Match{fragment_of(Fragment::Block, "x")});
  // The braces and their content form one group token, so the stream has size 1. The group itself
  // is new and sits at the call site, while the x inside it keeps the user's span.
  ASSERT_EQ(block.size(), 1u);
  EXPECT_TRUE(block[0].span().is_call_site());
  EXPECT_EQ(block[0].stream()[0].span(), kUserSpan);

  TokenStream expr = syntax::tokens_of(fragment::Match{fragment_of(Fragment::Expression, "x")});
  // An expression arm has no enclosing group: x comes first with its own span, followed by the
  // added comma.
  ASSERT_EQ(expr.size(), 2u);
  EXPECT_EQ(expr[0].span(), kUserSpan);
  EXPECT_TRUE(expr[1].is_punct(','));
  EXPECT_TRUE(expr[1].span().is_call_site());
}

// Arms are appended with no separator, so each one must end itself. The comma after an expression
// does that for A and C; arm B relies on its closing brace, which is why the expected text has no
// comma between the brace and C.
TEST(Fragment, MatchArmsConcatenate) {
  TokenStream arms;
  arms.append(
      VKD_QUOTE(Span::call_site(), "A => #body", {{"body", fragment::Match{fragment_of(Fragment::Expression, "a")}}}));
  arms.append(
      VKD_QUOTE(Span::call_site(), "B => #body", {{"body", fragment::Match{fragment_of(Fragment::Block, "b; c")}}}));
  arms.append(
      VKD_QUOTE(Span::call_site(), "C => #body", {{"body", fragment::Match{fragment_of(Fragment::Expression, "d")}}}));
  EXPECT_EQ(squeeze(arms), squeeze("A => a, B => { b; c } C => d,"));
}

// The type form writes generic arguments directly after a segment, and the value form puts ::
// before each opening angle bracket that follows a segment. A remote path written with the ::
// loses it in the type form. Arguments nested inside others stay in type form: the inner D<u8> is
// unchanged in the value of ::a::B<c::D<u8>>. A remote of Self falls back to the item's own name.
TEST(ThisPath, TypeAndValueForms) {
  struct Case {
    const char* item;
    const char* type;
    const char* value;
  } cases[] = {
      {"struct S<T> { a: T }", "S", "S"},
      {"#[vekta(remote = \"a::B\")] struct S;", "a::B", "a::B"},
      // A generic item may not give arguments to the remote path's last
      // segment, so these mirror non-generic remote types.
      {"#[vekta(remote = \"a::B<u8>\")] struct S { a: u8 }", "a::B<u8>", "a::B::<u8>"},
      {"#[vekta(remote = \"a::B::<u8>\")] struct S { a: u8 }", "a::B<u8>", "a::B::<u8>"},
      {"#[vekta(remote = \"::a::B<c::D<u8>>\")] struct S { a: u8 }", "::a::B<c::D<u8>>", "::a::B::<c::D<u8>>"},
      {"#[vekta(remote = \"a<'static>::B<u8, u16>\")] struct S { a: u8 }", "a<'static>::B<u8, u16>",
       "a::<'static>::B::<u8, u16>"},
      {"#[vekta(remote = \"a::B\")] struct S<T> { a: T }", "a::B", "a::B"},
      {"#[vekta(remote = \"Self\")] struct S<T> { a: T }", "S", "S"},
  };
  for (const auto& c : cases) {
    auto item = derive(c.item);
    // model() dereferences the optional container, so the test must stop here if none was built.
    ASSERT_TRUE(item->cont);
    EXPECT_EQ(squeeze_node(this_type(item->model())), squeeze(c.type)) << c.item;
    EXPECT_EQ(squeeze_node(this_value(item->model())), squeeze(c.value)) << c.item;
  }
}

TEST(ThisPath, Spans) {
  // The item's name keeps its span; an inserted `::` takes the span of the
  // `<` it stands before, which for a remote path is its string literal's.
  auto local = derive("struct Item<T>(T);");
  ASSERT_TRUE(local->cont);
  TokenStream name = syntax::tokens_of(this_value(local->model()));
  // The item's parameter T is not printed, so the path is the single identifier. It starts at
  // column 8, after the seven characters of "struct ".
  ASSERT_EQ(name.size(), 1u);
  EXPECT_EQ(model_test::position(*local, name[0].span()), "1:8");

  auto remote = derive("#[vekta(remote = \"a::B<T>\")] struct Item(u8);");
  ASSERT_TRUE(remote->cont);
  TokenStream value = syntax::tokens_of(this_value(remote->model()));
  ASSERT_EQ(squeeze(value), "a::B::<T>");
  const Span literal = value[0].span();
  // The opening quote of the literal is the 18th character of the source. Path tokens point at the
  // whole literal, not at a place inside it.
  EXPECT_EQ(model_test::position(*remote, literal), "1:18");
  // Angle brackets are plain punctuation here, not groups, so this flat loop also reaches the
  // inserted :: and the argument T.
  for (size_t i = 0; i < value.size(); ++i) EXPECT_EQ(value[i].span(), literal) << i;
}

TEST(WrapInConst, ImportsTheLibrary) {
  TokenStream code = *syntax::lex_with_span("impl X for Y {}", kUserSpan);
  // With a null path the wrapper brings the library in through extern crate; a custom path
  // switches it to a use item, as the next test shows.
  TokenStream wrapped = wrap_in_const(nullptr, code);
  EXPECT_EQ(squeeze(wrapped), squeeze("#[doc(hidden)]"
                                      "#[allow(non_upper_case_globals, unused_attributes, unused_qualifications)]"
                                      "const _: () = {"
                                      "  #[allow(unused_extern_crates, clippy::useless_attribute)]"
                                      "  extern crate vekta as _vekta;"
                                      "  impl X for Y {}"
                                      "};"));
  // Everything but the code is at the call site; the code is unchanged.
  for (const auto& tree : wrapped) EXPECT_TRUE(tree.span().is_call_site());
  // The last token is the semicolon after the constant, so the one before it is the brace group
  // holding the body.
  const TokenStream& body = wrapped[wrapped.size() - 2].stream();
  ASSERT_GE(body.size(), code.size());
  TokenStream tail;
  // The body begins with the added import, so the user's code is its last code.size() tokens. The
  // size check above keeps this start index from wrapping below zero.
  for (size_t i = body.size() - code.size(); i < body.size(); ++i) tail.push(body[i]);
  // The true argument includes spans in the comparison, so this fails if the wrapper respans the
  // code.
  EXPECT_TRUE(tail.equals(code, true));
}

TEST(WrapInConst, CustomLibraryPath) {
  auto item = derive("#[vekta(crate = \"my::lib\")] struct S;");
  ASSERT_TRUE(item->cont);
  const auto& custom = item->model().attrs.custom_vekta_path();
  ASSERT_TRUE(custom);
  TokenStream wrapped = wrap_in_const(custom, TokenStream{});
  EXPECT_EQ(squeeze(wrapped), squeeze("#[doc(hidden)]"
                                      "#[allow(non_upper_case_globals, unused_attributes, unused_qualifications)]"
                                      "const _: () = { use my::lib as _vekta; };"));
  const TokenStream& body = wrapped[wrapped.size() - 2].stream();
  // Pins the token order the indexes below depend on: use is 0, my is 1, the two colons are 2 and
  // 3, lib is 4 and as is 5.
  ASSERT_EQ(squeeze(body), "usemy::libas_vekta;");
  EXPECT_TRUE(body[0].span().is_call_site());                        // `use`
  EXPECT_EQ(model_test::position(*item, body[1].span()), "1:17");  // `my`, from the literal
  EXPECT_TRUE(body[5].span().is_call_site());                        // `as`
}

}  // namespace
}  // namespace vkd
