/*
 * Exercises the quoting templates that generated code is built from: parsing the template text,
 * substituting `#name` holes, expanding `#(...)*` repetitions and reporting misuse. Template
 * tokens take the span given at expansion while hole values keep their own, so many tests use
 * distinct span numbers to tell the two apart. Templates are constructed once and expanded many
 * times, and errors are split the same way: malformed text aborts in the constructor, unsuitable
 * values abort in the expansion.
 */
#include "syntax/quote.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "syntax/error.h"
#include "syntax/lexer.h"
#include "syntax/literal.h"
#include "syntax/tree.h"

namespace vkd::syntax {
namespace {

// The result is dereferenced without a check, so the text has to lex cleanly; it is meant for
// literals written in the tests.
TokenStream tokens(std::string_view text, Span span = Span{}) { return *lex_with_span(text, span); }

// Every tree, groups and their contents included, in print order.
void flatten(const TokenStream& ts, std::vector<TokenTree>& out) {
  for (const TokenTree& t : ts) {
    out.push_back(t);
    if (t.is_group()) flatten(t.stream(), out);
  }
}

// Turns an expected exception into a comparable string. When nothing is thrown the fallback text
// is returned, so a missing abort fails as a plain message mismatch.
std::string abort_message(const Template& t, std::initializer_list<Hole> holes) {
  try {
    t.expand(holes);
  } catch (const Abort& a) {
    return a.message;
  }
  return "no abort";
}

TEST(QuoteTest, FillsHolesAndKeepsTheirSpans) {
  static const Template t{"impl #generics #path::Serialize for #ident { fn f(&#self_) {} }"};
  const Span template_span{5}, hole_span{9};
  TokenStream out = t.expand(template_span, {{"generics", tokens("<T>", hole_span)},
                                             {"path", tokens("_vekta", hole_span)},
                                             {"ident", TokenTree::ident("S", hole_span)},
                                             {"self_", tokens("self", hole_span)}});
  EXPECT_EQ(out.to_string(), "impl < T > _vekta :: Serialize for S {fn f (& self) {}}");
  std::vector<TokenTree> all;
  flatten(out, all);
  for (const TokenTree& tree : all) {
    // Origin is judged by text alone, which works only because none of these texts, nor `<` and
    // `>`, occur in the template itself. Adding one of them to the template would make this check
    // wrong.
    bool from_hole = tree.text() == "T" || tree.text() == "_vekta" || tree.text() == "S" || tree.text() == "self" ||
                     (tree.is_punct() && (tree.punct_char() == '<' || tree.punct_char() == '>'));
    EXPECT_EQ(tree.span(), from_hole ? hole_span : template_span) << tree.text();
  }
}

TEST(QuoteTest, TemplateGroupsWithoutHolesTakeTheSpanToo) {
  static const Template t{"#[allow(unused)] fn f() -> (u8, [u8; 2]) {}"};
  // The default span and a numbered one are both tried on the same template, so a span left over
  // from the first expansion would show up in the second.
  for (Span span : {Span{}, Span{3}}) {
    std::vector<TokenTree> all;
    flatten(t.expand(span, {}), all);
    for (const TokenTree& tree : all) EXPECT_EQ(tree.span(), span) << tree.text();
  }
  EXPECT_TRUE(t.expand({}).equals(tokens("#[allow(unused)] fn f() -> (u8, [u8; 2]) {}"), true));
}

TEST(QuoteTest, Repetitions) {
  std::vector<TokenStream> names = {tokens("a"), tokens("b"), tokens("c")};
  std::vector<TokenStream> types = {tokens("u8"), tokens("String"), tokens("Vec<T>")};
  struct Case {
    const char* text;
    const char* expected;
  };
  // A value that isn't a list is repeated unchanged beside the list, giving `= x` three times. A
  // `;` inside the parentheses belongs to each element and so also follows the last one, while a
  // `;` between `)` and `*` is a separator and does not. `##` prints one `#`.
  const std::vector<Case> cases = {
      {"#(#name)*", "a b c"},
      {"(#(#name),*)", "(a , b , c)"},
      {"{ #(#name: #ty),* }", "{a : u8 , b : String , c : Vec < T >}"},
      {"#(let #name = #fixed;)*", "let a = x ; let b = x ; let c = x ;"},
      {"#(#name);*", "a ; b ; c"},
      {"#(#name)|* ## x", "a | b | c # x"},
      {"[#((#name))*]", "[(a) (b) (c)]"},
  };
  for (const Case& c : cases) {
    Template t{c.text};
    TokenStream out = t.expand({{"name", Repeat(names)}, {"ty", Repeat(types)}, {"fixed", tokens("x")}});
    EXPECT_EQ(out.to_string(), c.expected) << c.text;
  }
  // The separator sits between elements only, so an empty list prints nothing.
  static const Template list{"f(#(#name),*)"};
  EXPECT_EQ(list.expand({{"name", Repeat(std::vector<TokenStream>{})}}).to_string(), "f ()");
  EXPECT_EQ(list.expand({{"name", Repeat(std::vector<TokenStream>{tokens("one")})}}).to_string(), "f (one)");
}

// Each message names the hole at fault. With `a` holding two elements and `b` one, the mismatch is
// reported on `#b`, the later hole. A repetition needs at least one list to know its count, so a
// plain value alone is refused, and a list outside a repetition is refused as well.
TEST(QuoteTest, MisuseAborts) {
  std::vector<TokenStream> two = {tokens("a"), tokens("b")};
  std::vector<TokenStream> one = {tokens("a")};
  static const Template simple{"#a #b"};
  static const Template pair{"#(#a #b)*"};
  static const Template fixed_only{"#(#a)*"};
  EXPECT_EQ(abort_message(simple, {{"a", tokens("x")}}), "quote: no value for #b");
  EXPECT_EQ(abort_message(pair, {{"a", Repeat(two)}}), "quote: no value for #b");
  EXPECT_EQ(abort_message(pair, {{"a", Repeat(two)}, {"b", Repeat(one)}}),
            "quote: the lists in one repetition differ in length (#b)");
  EXPECT_EQ(abort_message(fixed_only, {{"a", tokens("x")}}), "quote: a repetition needs a list value");
  EXPECT_EQ(abort_message(simple, {{"a", Repeat(two)}, {"b", tokens("x")}}),
            "quote: #a is a list, used outside a repetition");

  // No expansion happens here, so these messages can only come from the constructor.
  auto construction_abort = [](const char* text) -> std::string {
    try {
      Template t{text};
    } catch (const Abort& a) {
      return a.message;
    }
    return "no abort";
  };
  EXPECT_EQ(construction_abort("f(\"open"), "quote: malformed template: unterminated double quote string");
  EXPECT_EQ(construction_abort("#(#a),"), "quote: a repetition `#(...)` must end with `*`, after at most one separator");
  EXPECT_EQ(construction_abort("#(x)*"), "quote: a repetition must use a hole");
}

TEST(QuoteTest, ScalarValuesBecomeLiteralsAtTheCallSite) {
  static const Template t{"f(#s, #n, #m, #yes, #no)"};
  TokenStream out = t.expand(Span{4}, {{"s", "say \"hi\"\n"}, {"n", Int::u32(7)}, {"m", Int::unsuffixed(2)},
                                        {"yes", true}, {"no", false}});
  EXPECT_EQ(out.to_string(), "f (\"say \\\"hi\\\"\\n\" , 7u32 , 2 , true , false)");
  const TokenStream& args = out[1].stream();
  EXPECT_EQ(string_literal_value(args[0].text()), "say \"hi\"\n");
  // Values sit at the even positions and commas at the odd ones, so a step of two checks the five
  // values only.
  for (size_t i = 0; i < args.size(); i += 2) EXPECT_TRUE(args[i].span().is_call_site()) << i;
  EXPECT_EQ(args[1].span(), Span{4});  // the template's own comma
}

TEST(QuoteTest, PunctBeforeAHoleDoesNotGlueToIt) {
  // `&#x` with `x` = `&y` must stay two references, not `&&`.
  static const Template t{"&#x <#(#y),*>"};
  // The output begins `&`, `&`, `y`, `<`, `<`, so indices 0 and 3 are the template's own
  // punctuation directly before a hole. Joint spacing there would let Rust read `&&` or `<<` as
  // one operator.
  TokenStream out = t.expand({{"x", tokens("&y")}, {"y", Repeat(std::vector<TokenStream>{tokens("<T as X>::Z")})}});
  EXPECT_EQ(out[0].spacing(), Spacing::Alone);
  EXPECT_EQ(out[3].spacing(), Spacing::Alone);
  EXPECT_EQ(out.to_string(), "& & y < < T as X >:: Z >");
}

TEST(QuoteTest, ValuesPassedByReferenceAreReadAtExpansion) {
  static const Template t{"#a + #a = #n #n"};
  const TokenStream a = tokens("x", Span{3});
  const Ident n("y", Span{4});
  // Each hole is used twice, and indices 2 and 5 are the second uses. They must still carry the
  // original spans, and `a` must survive the expansion intact.
  TokenStream out = t.expand({{"a", a}, {"n", n}});
  EXPECT_EQ(out.to_string(), "x + x = y y");
  EXPECT_EQ(out[2].span(), Span{3});
  EXPECT_EQ(out[5].span(), Span{4});
  EXPECT_EQ(a.to_string(), "x");

  // A stream filling a hole of its own expansion is read as it was before.
  static const Template u{"x #v"};
  TokenStream grown = tokens("a b");
  // The output stream is also the hole's value. Starting from `a b`, the expansion appends `x` and
  // then the original two tokens; reading the stream while it grows would pick up the new `x` too.
  u.expand_into(grown, Span{}, {{"v", grown}});
  EXPECT_EQ(grown.to_string(), "a b x a b");
}

TEST(QuoteTest, MacroCachesTheTemplateAndAppendsWithExpandInto) {
  // Both calls run through the same macro site, so the second one shows that a cached template
  // doesn't hold on to the first call's name.
  auto make = [](const char* name) { return VKD_QUOTE(Span{2}, "struct #name;", {{"name", TokenTree::ident(name, Span{})}}); };
  EXPECT_EQ(make("A").to_string(), "struct A ;");
  EXPECT_EQ(make("B").to_string(), "struct B ;");
  EXPECT_EQ(make("B")[0].span(), Span{2});

  static const Template t{"x"};
  TokenStream out = tokens("a");
  // Expanding twice into one stream must add to what is there, so `a` stays in front and `x`
  // appears twice.
  t.expand_into(out, Span{}, {});
  t.expand_into(out, Span{}, {});
  EXPECT_EQ(out.to_string(), "a x x");
}

}  // namespace
}  // namespace vkd::syntax
