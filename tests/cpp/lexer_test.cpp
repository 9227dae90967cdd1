/*
 * Runs source text through the lexer and compares the resulting tokens, positions and errors with
 * tables of expected values. The describe helpers flatten a token tree into one line of text, and
 * where turns a span into line and column through the SourceMap that was filled while lexing, so a
 * test must keep that map as long as it asks for positions. Text can also be lexed with one fixed
 * span for its tokens, which needs no map. The last two tests go beyond tables: one prints tokens
 * and lexes them again, the other feeds in generated bytes.
 */
#include "syntax/lexer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "syntax/literal.h"

namespace vkd::syntax {
namespace {

// Token kinds, texts and spacing, compactly: `a` ident, `r#a` raw ident,
// `+` alone punct, `+~` joint punct, `<1u8>` literal, groups with delimiters.
void describe_into(const TokenStream& ts, std::string& out) {
  // The output string is shared with the recursive calls, so its last character tells whether a
  // token is the first in its group. That is why f(a) becomes "f (a)", with a space before the
  // group but none after the opening delimiter.
  for (const TokenTree& t : ts) {
    if (!out.empty() && out.back() != '(' && out.back() != '[' && out.back() != '{') out += ' ';
    switch (t.kind()) {
      case TokenTree::Kind::Ident:
        out += (t.is_raw() ? "r#" : "") + std::string(t.text());
        break;
      case TokenTree::Kind::Punct:
        out += t.punct_char();
        // Joint means the next punctuation character follows directly: -> prints as "-~ >", while
        // a lone + prints without the mark.
        if (t.spacing() == Spacing::Joint) out += '~';
        break;
      case TokenTree::Kind::Literal:
        out += "<" + std::string(t.text()) + ">";
        break;
      case TokenTree::Kind::Group: {
        const char* delims = t.delimiter() == Delimiter::Brace ? "{}" : t.delimiter() == Delimiter::Bracket ? "[]" : "()";
        out += delims[0];
        describe_into(t.stream(), out);
        out += delims[1];
        break;
      }
    }
  }
}

std::string describe(const TokenStream& ts) {
  std::string out;
  describe_into(ts, out);
  return out;
}

// On failure only the first message is returned, with a prefix that makes a wrong rejection
// readable in a table mismatch. The map can be local because descriptions hold no spans.
std::string lex_described(std::string_view text) {
  SourceMap map;
  Result<TokenStream> r = lex(text, map);
  if (!r) return "error: " + r.error().messages()[0].text;
  return describe(*r);
}

std::string where(const SourceMap& map, Span span) {
  // A span the map does not know has no range, so it is reported as the call site. The end column
  // is one past the last character: fn at the start of a file is 1:1-1:3.
  const SourceMap::Range* r = map.find(span);
  if (!r) return "call site";
  return std::to_string(r->start.line) + ":" + std::to_string(r->start.column) + "-" + std::to_string(r->end.line) +
         ":" + std::to_string(r->end.column);
}

TEST(LexerTest, TokenTable) {
  struct Case {
    const char* input;
    const char* expected;
  };
  // The number rows depend on what follows the dot. In x.0.1 the text 0.1 is a single float
  // literal; 1..2 and 1.foo() keep the integer 1 apart from the dot; 1. followed by a space takes
  // the dot; and 2.e3 splits into 2, a dot and the identifier e3. A lifetime is a joint apostrophe
  // followed by its name, unlike a quoted character, which is one literal.
  const std::vector<Case> cases = {
      {"", ""},
      {"struct S;", "struct S ;"},
      {"a::b -> c => d += e", "a :~ : b -~ > c =~ > d +~ = e"},
      {"x.0.1 1..2 1.foo() 1. 2.e3", "x . <0.1> <1> .~ . <2> <1> . foo () <1.> <2> . e3"},
      {"1e5 1.5E-3 1.0f32 1f64 7u8 1_000i64 0x_FF_u8 0o17 0b1010", "<1e5> <1.5E-3> <1.0f32> <1f64> <7u8> <1_000i64> <0x_FF_u8> <0o17> <0b1010>"},
      {R"("s" "a\"b" r"raw" r##"a"#b"## b"x" br#"y"# c"z" cr"w" b'q' "x"suf)",
       R"(<"s"> <"a\"b"> <r"raw"> <r##"a"#b"##> <b"x"> <br#"y"#> <c"z"> <cr"w"> <b'q'> <"x"suf>)"},
      {R"('c' '\n' '\'' '\u{1F600}' 'é')", R"(<'c'> <'\n'> <'\''> <'\u{1F600}'> <'é'>)"},
      {"&'a T 'static: 'b", "& '~ a T '~ static : '~ b"},
      {"fn f<'a>(x: &'a u8)", "fn f < '~ a > (x : & '~ a u8)"},
      {"r#match r#type::x", "r#match r#type :~ : x"},
      {"é名 _ _x x1", "é名 _ _x x1"},
      {"f(a, [b], {c})", "f (a , [b] , {c})"},
      {"a // comment\n/* block /* nested */ still */ b", "a b"},
      {"a +/* c */= b", "a + = b"},  // a comment breaks joint spacing
      {"#[x] #![y] $ ? @ ~ ^", "# [x] #~ ! [y] $ ? @ ~ ^"},
      {"a==b", "a =~ = b"},
      {"b\"\\xFF\" 'a' 'a", "<b\"\\xFF\"> <'a'> '~ a"},
      {"&'r#a 'r#match: 'r", "& '~ r#a '~ r#match : '~ r"},  // raw lifetimes
      // An interpreter line is skipped; `#!` before `[` is an inner attribute.
      {"#!/usr/bin/env run-rust\nstruct S;", "struct S ;"},
      {"#!\n[a] x", "#~ ! [a] x"},
  };
  for (const Case& c : cases) EXPECT_EQ(lex_described(c.input), c.expected) << c.input;
}

TEST(LexerTest, DocCommentsBecomeAttributes) {
  struct Case {
    const char* input;
    const char* expected;
  };
  // An outer doc comment turns into # and a bracket group, and an inner one also has ! between
  // them. The text is escaped to fit a string literal, and a carriage return before a newline is
  // dropped in both line and block forms. Four slashes, the empty block forms and a block opened
  // with three stars are ordinary comments, so the last row leaves only x.
  const std::vector<Case> cases = {
      {"/// outer", "# [doc = <\" outer\">]"},
      {"//! inner", "#~ ! [doc = <\" inner\">]"},
      {"/** block */", "# [doc = <\" block \">]"},
      {"/*! inner block */", "#~ ! [doc = <\" inner block \">]"},
      {"///", "# [doc = <\"\">]"},
      {"/// say \"hi\" \\ \r\nx", "# [doc = <\" say \\\"hi\\\" \\\\ \">] x"},
      {"/** two\r\n lines */", "# [doc = <\" two\\n lines \">]"},
      {"//// not doc\n/***/ /**/ /*** not */ x", "x"},
  };
  for (const Case& c : cases) EXPECT_EQ(lex_described(c.input), c.expected) << c.input;

  SourceMap map;
  TokenStream ts = *lex("x\n  /// a \"quoted\" doc\ny", map);
  // The four tokens are x, the # and bracket group made from the comment, and y. Inside the group
  // the literal has index 2, after doc and the equals sign.
  ASSERT_EQ(ts.size(), 4u);
  const TokenTree& attr = ts[2];
  EXPECT_EQ(string_literal_value(attr.stream()[2].text()), " a \"quoted\" doc");
  const Span doc_span = ts[1].span();
  // The comment starts after two spaces and is 18 characters long, so it ends at column 21; the
  // newline is not part of it. The made-up tokens have no text of their own, so they share this
  // one span.
  EXPECT_EQ(where(map, doc_span), "2:3-2:21");
  EXPECT_EQ(attr.span(), doc_span);
  for (const TokenTree& t : attr.stream()) EXPECT_EQ(t.span(), doc_span);
}

TEST(LexerTest, SpansMapToLinesAndCharacterColumns) {
  SourceMap map;
  // The source mixes a two-byte letter, a tab and a string that spans lines, since each could
  // throw the column count off.
  TokenStream ts = *lex("fn é(x) {\n\tlet 'a = \"two\nlines\";\n}", map);
  ASSERT_EQ(ts.size(), 4u);
  EXPECT_EQ(where(map, ts[0].span()), "1:1-1:3");
  EXPECT_EQ(where(map, ts[1].span()), "1:4-1:5");  // columns count characters, not bytes
  EXPECT_EQ(where(map, ts[2].span()), "1:5-1:8");  // a group covers both delimiters
  const TokenTree& body = ts[3];
  EXPECT_EQ(where(map, body.span()), "1:9-4:2");
  const TokenStream& inner = body.stream();
  ASSERT_EQ(inner.size(), 6u);
  // The tab counts as a single column, which puts let at column 2.
  EXPECT_EQ(where(map, inner[0].span()), "2:2-2:5");
  EXPECT_EQ(where(map, inner[1].span()), "2:6-2:7");  // the apostrophe of the lifetime
  EXPECT_EQ(where(map, inner[2].span()), "2:7-2:8");  // its name
  EXPECT_EQ(where(map, inner[4].span()), "2:11-3:7");
}

TEST(LexerTest, FixedSpanOnEveryTokenAndGroup) {
  const Span span{77};
  Result<TokenStream> r = lex_with_span("a::<'b>(\"c\", [1]) /// d", span);
  ASSERT_TRUE(r);
  // Work list of streams still to visit, used in place of recursion. It holds pointers into the
  // lexed result, which must stay alive and unchanged during the walk.
  std::vector<const TokenStream*> todo = {&*r};
  size_t seen = 0;
  while (!todo.empty()) {
    const TokenStream* s = todo.back();
    todo.pop_back();
    for (const TokenTree& t : *s) {
      EXPECT_EQ(t.span(), span) << t.text();
      ++seen;
      if (t.is_group()) todo.push_back(&t.stream());
    }
  }
  // The top level alone has exactly 10 tokens, counting the two made from the doc comment, so
  // passing this limit proves that groups were entered.
  EXPECT_GT(seen, 10u);
  Result<TokenStream> bad = lex_with_span("(", span);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().messages()[0].start, span);
}

TEST(LexerTest, ErrorsAtTheOffendingPosition) {
  struct Case {
    // Must be std::string rather than a C string, because one input holds a NUL byte that would
    // otherwise cut it short.
    std::string input;
    const char* message;
    const char* position;
  };
  // An unclosed delimiter, string or comment is reported at its opening, since the end of input
  // says little about the cause. A mismatched closer is reported at the closer itself, and a bad
  // digit at that digit: the 2 in 0b102 is column 5. The nesting row shows that 500 open
  // delimiters are accepted and the next one is refused.
  const std::vector<Case> cases = {
      {"a (b]", "mismatched closing delimiter: `]`", "1:5-1:6"},
      {"a\n  )", "unexpected closing delimiter: `)`", "2:3-2:4"},
      {"{ (x) ", "unclosed delimiter: `{`", "1:1-1:2"},
      {"x \"abc", "unterminated double quote string", "1:3-1:4"},
      {"r#\"abc\"", "unterminated raw string", "1:1-1:4"},
      {"a /* /* */", "unterminated block comment", "1:3-1:5"},
      {"é `", "unknown start of token: `", "1:3-1:4"},
      {"\\", "unknown start of token: \\", "1:1-1:2"},
      {std::string("a\0", 2), "unknown start of token: \\0", "1:2-1:3"},
      {"'", "unterminated character literal", "1:1-1:2"},
      {"'ab'", "unterminated character literal", "1:4-1:5"},
      {"'\\n", "unterminated character literal", "1:1-1:2"},
      {"b'\\", "unterminated byte constant", "1:1-1:3"},
      {"x \"\\q\"", "unknown character escape", "1:3-1:7"},
      {"'\\u{D800}'", "invalid unicode character escape: surrogate", "1:1-1:11"},
      {"0b102", "invalid digit for a base 2 literal", "1:5-1:6"},
      {"0x", "no valid digits found for number", "1:1-1:3"},
      {"r#self", "`self` cannot be a raw identifier", "1:1-1:7"},
      {"ok\n\xff", "invalid UTF-8 in source text", "2:1-2:2"},
      {std::string(600, '('), "delimiters nested too deeply", "1:501-1:502"},
  };
  for (const Case& c : cases) {
    SourceMap map;
    Result<TokenStream> r = lex(c.input, map);
    ASSERT_FALSE(r) << c.input;
    const ErrorMessage& m = r.error().messages()[0];
    EXPECT_EQ(m.text, c.message) << c.input;
    EXPECT_EQ(where(map, m.start), c.position) << c.input;
  }
}

// Printing must keep joint punctuation together and separate tokens that would otherwise merge, or
// the second lexing would give a different tree. Spans are left out of the comparison because
// printing changes the layout.
TEST(LexerTest, PrintedTokensLexBackToTheSameTokens) {
  const char* source = R"(
    /// Docs with "quotes".
    #[derive(Serialize)]
    pub struct S<'a, T: ?Sized + 'a> where T: Clone {
        #[vekta(rename = "x\n", default)]
        pub r#type: &'a T,
        v: [u8; 0x10], f: fn(i32) -> (u64, f32),
        t: <T as Trait>::Out,
    }
    fn g() { x.0.1; 1..=2; a::<b>::c(); y >>= 1u8; 'outer: loop { break 'outer; } }
  )";
  SourceMap map;
  Result<TokenStream> first = lex(source, map);
  ASSERT_TRUE(first);
  Result<TokenStream> again = lex(first->to_string(), map);
  ASSERT_TRUE(again) << first->to_string();
  EXPECT_TRUE(first->equals(*again, /*with_spans=*/false)) << first->to_string() << "\n" << again->to_string();
}

TEST(LexerTest, NeverCrashesOnArbitraryInput) {
  // The fixed seed gives the same sequence on each run, so a failure can be reproduced.
  std::mt19937 rng(12345);
  // Characters that start or end tokens, plus pieces of UTF-8 sequences. Odd rounds draw from this
  // list to get past the first token more often, and even rounds use arbitrary byte values.
  // Lengths run from 0 to 39.
  const std::string alphabet = "ab_r#'\"\\/*!()[]{}<>=.:;,0x1e9u\n\r\t \x80\xc3\xa9\xff";
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    size_t len = rng() % 40;
    for (size_t i = 0; i < len; ++i)
      text += round % 2 ? alphabet[rng() % alphabet.size()] : static_cast<char>(rng() % 256);
    SourceMap map;
    Result<TokenStream> r = lex(text, map);
    // Accepted input must also survive printing. Rejected input must carry a message whose start
    // can be found in the map, so the user can be shown a place.
    if (r) {
      (void)r->to_string();
    } else {
      EXPECT_FALSE(r.error().messages().empty());
      EXPECT_NE(map.find(r.error().messages()[0].start), nullptr) << text;
    }
    (void)lex_with_span(text, Span{1});
  }
}

}  // namespace
}  // namespace vkd::syntax
