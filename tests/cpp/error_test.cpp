/*
 * Follows an Error from creation to the tokens it expands to. An Error is a list of messages, each
 * with a start span, an end span and a text; spanned_by takes the spans from a token stream and
 * combine joins lists. to_compile_error then turns each message into a compile_error! call whose
 * tokens carry those spans. The last test covers the separate route of abort_expansion, which
 * throws.
 */
#include "syntax/error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "syntax/literal.h"

namespace vkd::syntax {
namespace {

TEST(ErrorTest, SpannedByRunsFromFirstToLastTree) {
  // With no tree to take a span from, both ends fall back to the call site.
  TokenStream none;
  Error empty = Error::spanned_by(none, "m");
  EXPECT_TRUE(empty.messages()[0].start.is_call_site());
  EXPECT_TRUE(empty.messages()[0].end.is_call_site());

  TokenStream one;
  one.push_ident("x", Span{4});
  Error single = Error::spanned_by(one, "m");
  EXPECT_EQ(single.messages()[0].start, Span{4});
  EXPECT_EQ(single.messages()[0].end, Span{4});

  // A group counts as one tree with its own span, whatever it holds.
  TokenStream inner;
  inner.push_ident("y", Span{9});
  TokenStream many;
  many.push_ident("f", Span{1});
  many.push_group(Delimiter::Parenthesis, inner, Span{2});
  Error spread = Error::spanned_by(many, "text");
  EXPECT_EQ(spread.messages()[0].start, Span{1});
  EXPECT_EQ(spread.messages()[0].end, Span{2});
  EXPECT_EQ(spread.messages()[0].text, "text");
}

TEST(ErrorTest, CombineAppendsInOrder) {
  Error e(Span{1}, "first");
  Error other(Span{2}, Span{3}, "second");
  // other grows to second and third before it is moved into e, so a combine that took just the
  // first message would lose "third".
  other.combine(Error(Span{4}, "third"));
  e.combine(std::move(other));
  std::vector<std::string> texts;
  for (const ErrorMessage& m : e.messages()) texts.push_back(m.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_EQ(e.messages()[1].end, Span{3});
}

TEST(ErrorTest, CompileErrorHasEightTreesPerMessage) {
  // Each message yields two colons, core, two colons, compile_error, an exclamation mark and one
  // group: eight trees, sixteen for two messages.
  Error e(Span{1}, Span{2}, "say \"hi\" \\ now\n");
  e.combine(Error(Span{5}, "second"));
  TokenStream ts = e.to_compile_error();
  ASSERT_EQ(ts.size(), 16u);
  EXPECT_EQ(ts.to_string(), ":: core :: compile_error ! {\"say \\\"hi\\\" \\\\ now\\n\"} :: core :: compile_error ! {\"second\"}");

  // The spacing of identifier rows is a filler, as it is compared for punctuation alone.
  struct Expected {
    TokenTree::Kind kind;
    const char* text;
    Spacing spacing;
  };
  const Expected shape[] = {
      {TokenTree::Kind::Punct, ":", Spacing::Joint},         {TokenTree::Kind::Punct, ":", Spacing::Alone},
      {TokenTree::Kind::Ident, "core", Spacing::Alone},      {TokenTree::Kind::Punct, ":", Spacing::Joint},
      {TokenTree::Kind::Punct, ":", Spacing::Alone},         {TokenTree::Kind::Ident, "compile_error", Spacing::Alone},
      {TokenTree::Kind::Punct, "!", Spacing::Alone},
  };
  // The seven path tokens carry the start span, the group and its literal the end span, so the
  // compiler can mark the range between them. The second message was given one span, which serves
  // as both.
  for (size_t m = 0; m < 2; ++m) {
    const Span start = m == 0 ? Span{1} : Span{5};
    const Span end = m == 0 ? Span{2} : Span{5};
    for (size_t i = 0; i < 7; ++i) {
      const TokenTree& t = ts[m * 8 + i];
      EXPECT_EQ(t.kind(), shape[i].kind) << i;
      EXPECT_EQ(t.text(), shape[i].text) << i;
      if (t.is_punct()) {
        EXPECT_EQ(t.spacing(), shape[i].spacing) << i;
      }
      EXPECT_EQ(t.span(), start) << i;
    }
    const TokenTree& body = ts[m * 8 + 7];
    ASSERT_TRUE(body.is_group());
    EXPECT_EQ(body.delimiter(), Delimiter::Brace);
    EXPECT_EQ(body.span(), end);
    ASSERT_EQ(body.stream().size(), 1u);
    EXPECT_EQ(body.stream()[0].span(), end);
    // Unescaping the literal must restore the text, including its quotes, backslash and newline.
    EXPECT_EQ(string_literal_value(body.stream()[0].text()), e.messages()[m].text);
  }
}

TEST(ErrorTest, AbortExpansionThrowsTheMessage) {
  try {
    abort_expansion("broken invariant");
    // Reached if the call returns; an exception of another type would escape the handler and fail
    // the test as well.
    FAIL() << "abort_expansion returned";
  } catch (const Abort& a) {
    EXPECT_EQ(a.message, "broken invariant");
  }
}

}  // namespace
}  // namespace vkd::syntax
