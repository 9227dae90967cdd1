/*
 * Checks how token streams are built, printed, compared and joined. The tests assemble streams by
 * hand instead of lexing text, so the spacing and spans they expect come straight from the pushed
 * values. Spacing set on a punct decides whether printing leaves a gap after it, and it also
 * counts in equality, while spans take part only on request. Groups nest one stream inside
 * another, and copies of a group point at the same inner stream.
 */
#include "syntax/token.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vkd::syntax {
namespace {

// Wraps a stream as the single group token of a new one. The outer span defaults, so streams
// compared with spans on differ only where their contents do.
TokenStream group_of(Delimiter d, TokenStream inner, Span span = Span{}) {
  TokenStream ts;
  ts.push_group(d, std::move(inner), span);
  return ts;
}

TEST(TokenTest, PushOpJoinsAllButTheLastCharacter) {
  TokenStream ts;
  ts.push_op("..=", Span{7});
  ASSERT_EQ(ts.size(), 3u);
  // For "..=" the two dots are Joint and the "=" is Alone, which marks where the operator ends.
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(ts[i].punct_char(), "..="[i]);
    EXPECT_EQ(ts[i].span(), Span{7});
    EXPECT_EQ(ts[i].spacing(), i < 2 ? Spacing::Joint : Spacing::Alone) << i;
  }

  // Given an array, push_op takes one span per character instead of repeating a single span.
  const Span spans[] = {Span{1}, Span{2}};
  TokenStream arrow;
  arrow.push_op("->", spans);
  EXPECT_EQ(arrow[0].span(), Span{1});
  EXPECT_EQ(arrow[1].span(), Span{2});
  EXPECT_EQ(arrow.to_string(), "->");
  // A joint punct prints with no space after it.
  TokenStream joined;
  joined.push_op(":", Span{});
  // A one-character operator is pushed as Alone, which would print ": x"; changing it to Joint
  // closes the gap.
  joined[0].set_spacing(Spacing::Joint);
  joined.push_ident("x", Span{});
  EXPECT_EQ(joined.to_string(), ":x");
}

TEST(TokenTest, ToStringSpacesTokensExceptAfterJointPuncts) {
  TokenStream path;
  path.push_ident("a", Span{});
  path.push_op("::", Span{});
  path.push_ident("type", Span{}, /*raw=*/true);
  TokenStream args;
  args.push(TokenTree::literal("1u8", Span{}));
  args.push(TokenTree::punct(',', Spacing::Alone, Span{}));
  args.push(TokenTree::literal("\"s\"", Span{}));

  struct Case {
    TokenStream tokens;
    std::string expected;
  };
  TokenStream call = path;
  call.push_group(Delimiter::Parenthesis, args, Span{});
  // A None group prints its contents without delimiters, yet is still spaced from the next token
  // like any other.
  TokenStream invisible = group_of(Delimiter::None, path);
  invisible.push_ident("x", Span{});
  TokenStream lifetime;
  lifetime.push(TokenTree::punct('&', Spacing::Alone, Span{}));
  // The quote must be Joint to print as 'a, whereas the Alone & keeps its space.
  lifetime.push(TokenTree::punct('\'', Spacing::Joint, Span{}));
  lifetime.push_ident("a", Span{});
  const std::vector<Case> cases = {
      {TokenStream{}, ""},
      {path, "a :: r#type"},
      {call, "a :: r#type (1u8 , \"s\")"},
      {group_of(Delimiter::Brace, TokenStream{}), "{}"},
      {group_of(Delimiter::Bracket, args), "[1u8 , \"s\"]"},
      {invisible, "a :: r#type x"},
      {lifetime, "& 'a"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.tokens.to_string(), c.expected);
}

TEST(TokenTest, NonGroupsHaveAnEmptyStream) {
  EXPECT_TRUE(TokenTree::ident("x", Span{}).stream().empty());
  EXPECT_TRUE(TokenTree::punct('+', Spacing::Alone, Span{}).stream().empty());
  TokenStream inner;
  inner.push_ident("x", Span{});
  TokenTree g = TokenTree::group(Delimiter::Brace, inner, Span{3});
  EXPECT_EQ(g.stream().size(), 1u);
  // Copies of a group share its contents.
  TokenTree copy = g;
  // Comparing addresses rather than contents proves the sharing; a deep copy would have equal
  // tokens at another address.
  EXPECT_EQ(&copy.stream(), &g.stream());
}

TEST(TokenTest, EqualsComparesStructureAndOptionallySpans) {
  auto make = [](Span inner_span, Spacing spacing, Delimiter d, bool raw) {
    TokenStream inner;
    inner.push(TokenTree::punct('+', spacing, inner_span));
    inner.push_ident("x", Span{}, raw);
    return group_of(d, inner);
  };
  TokenStream base = make(Span{1}, Spacing::Alone, Delimiter::Parenthesis, false);
  // Each call below changes at most one argument of make, so a wrong result points to one
  // property. The flag governs spans alone: Joint against Alone differs even when it is false.
  EXPECT_TRUE(base.equals(make(Span{1}, Spacing::Alone, Delimiter::Parenthesis, false), true));
  EXPECT_TRUE(base.equals(make(Span{2}, Spacing::Alone, Delimiter::Parenthesis, false), false));
  EXPECT_FALSE(base.equals(make(Span{2}, Spacing::Alone, Delimiter::Parenthesis, false), true));
  EXPECT_FALSE(base.equals(make(Span{1}, Spacing::Joint, Delimiter::Parenthesis, false), false));
  EXPECT_FALSE(base.equals(make(Span{1}, Spacing::Alone, Delimiter::Bracket, false), false));
  EXPECT_FALSE(base.equals(make(Span{1}, Spacing::Alone, Delimiter::Parenthesis, true), false));

  TokenStream lit, ident;
  lit.push(TokenTree::literal("x", Span{}));
  ident.push_ident("x", Span{});
  // Both print as x, so only the token kind tells them apart.
  EXPECT_FALSE(lit.equals(ident, false));
  EXPECT_FALSE(lit.equals(TokenStream{}, false));
}

TEST(TokenTest, AppendKeepsOrder) {
  TokenStream a, b;
  a.push_ident("a", Span{});
  b.push_ident("b", Span{});
  b.push_ident("c", Span{});
  TokenStream moved = a;
  moved.append(std::move(b));
  EXPECT_EQ(moved.to_string(), "a b c");
  TokenStream into_empty;
  into_empty.append(TokenStream(moved));
  EXPECT_EQ(into_empty.to_string(), "a b c");
  // Source and destination are the same stream here, so append must cope with its input growing as
  // it writes: three tokens become six, in order.
  into_empty.append(into_empty);
  EXPECT_EQ(into_empty.to_string(), "a b c a b c");
}

}  // namespace
}  // namespace vkd::syntax
