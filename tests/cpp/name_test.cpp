/*
 * Checks names that pair a text with the span it came from, and the selection of separate names
 * for serializing and deserializing. Comparison looks at the text only, so a span never affects
 * order or equality, and a set keeps whichever equal name arrived first. Errors and generated
 * literals can then still point to the place where a name was first written.
 */
#include "internals/name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "syntax/literal.h"

namespace vkd::internals {
namespace {

using syntax::Span;

// Lists the texts in the set's own iteration order, so a comparison with a vector checks the
// sorting as well as the content.
std::vector<std::string> texts(const NameSet& set) {
  std::vector<std::string> out;
  for (const Name& name : set) out.push_back(name.value);
  return out;
}

TEST(NameTest, OrdersByTextBytesIgnoringSpans) {
  std::vector<Name> names = {{"b", Span{1}}, {"aa", Span{2}}, {"a", Span{3}}, {"B", Span{4}}};
  std::sort(names.begin(), names.end());
  std::vector<std::string> sorted;
  for (const Name& n : names) sorted.push_back(n.value);
  // Byte order puts uppercase before lowercase, and a prefix before the longer text.
  EXPECT_EQ(sorted, (std::vector<std::string>{"B", "a", "aa", "b"}));

  // Past a shared prefix, a non-ASCII character sorts after every ASCII one.
  EXPECT_LT(Name("az", Span{}), Name("aé", Span{}));
  // The tilde is byte 0x7E and é starts with 0xC3 in UTF-8, so this holds only if bytes compare as
  // unsigned values.
  EXPECT_LT(Name("a~", Span{}), Name("aé", Span{}));
  EXPECT_EQ(Name("x", Span{1}), Name("x", Span{2}));
}

TEST(NameTest, SetKeepsTheSpanOfTheFirstInsertion) {
  NameSet set;
  set.insert(Name("x", Span{5}));
  set.insert(Name("x", Span{9}));
  ASSERT_EQ(set.size(), 1u);
  // The second x equals the first despite its span, so the insertion changes nothing and span 5
  // remains.
  EXPECT_EQ(set.begin()->span, Span{5});
}

TEST(NameTest, MadeFromIdentifiersAndStringLiterals) {
  Name plain = Name::from(syntax::Ident("field", Span{3}));
  EXPECT_EQ(plain.value, "field");
  EXPECT_EQ(plain.span, Span{3});
  // The prefix of a raw identifier is kept; settings parsers unraw first.
  EXPECT_EQ(Name::from(syntax::Ident("type", Span{4}, true)).value, "r#type");

  Name lit = Name::from(syntax::Lit{R"("a\"b\u{e9}")", Span{7}});
  EXPECT_EQ(lit.value, "a\"bé");
  EXPECT_EQ(lit.span, Span{7});
  EXPECT_EQ(Name::from(syntax::Lit{R"(r#"raw"#)", Span{8}}).value, "raw");
  // A suffix is not part of the value.
  EXPECT_EQ(Name::from(syntax::Lit{R"("abc"suffix)", Span{9}}).value, "abc");
}

TEST(NameTest, PrintsAsOneStringLiteralWithItsSpan) {
  const Name name("say \"hi\"\\", Span{11});
  syntax::TokenStream tokens = syntax::tokens_of(name);
  ASSERT_EQ(tokens.size(), 1u);
  ASSERT_TRUE(tokens[0].is_literal());
  EXPECT_EQ(tokens[0].span(), Span{11});
  // The printed token holds an escaped form of the text, so it is decoded before being compared
  // with the value.
  EXPECT_EQ(syntax::string_literal_value(tokens[0].text()), name.value);
  EXPECT_EQ(name.to_string(), "say \"hi\"\\");
}

TEST(MultiNameTest, FallsBackToTheSourceName) {
  const Name source("my_field", Span{1});
  // No rename for either side and a null alias list: both names are copies of the source name,
  // span included, and neither side counts as renamed.
  MultiName names = MultiName::from_attrs(source, std::nullopt, std::nullopt, nullptr);
  EXPECT_EQ(names.serialize_name().value, "my_field");
  EXPECT_EQ(names.deserialize_name().value, "my_field");
  EXPECT_EQ(names.serialize_name().span, Span{1});
  EXPECT_FALSE(names.serialize_renamed);
  EXPECT_FALSE(names.deserialize_renamed);
  EXPECT_TRUE(names.aliases().empty());
}

TEST(MultiNameTest, RenamesEachSideAndCollectsAliasesByText) {
  const Name source("f", Span{1});
  const std::vector<Name> aliases = {{"z", Span{2}}, {"a", Span{3}}, {"z", Span{4}}};
  // Only the deserialize side is renamed, so the serialize side must still fall back to f. The new
  // name also appears among the aliases, and the set holds it once.
  MultiName names = MultiName::from_attrs(source, std::nullopt, Name("a", Span{3}), &aliases);
  EXPECT_FALSE(names.serialize_renamed);
  EXPECT_EQ(names.serialize_name().value, "f");
  EXPECT_TRUE(names.deserialize_renamed);
  EXPECT_EQ(names.deserialize_name().value, "a");
  EXPECT_EQ(texts(names.aliases()), (std::vector<std::string>{"a", "z"}));
  // A repeated alias keeps the span of its first literal.
  EXPECT_EQ(names.aliases().rbegin()->span, Span{2});
}

}  // namespace
}  // namespace vkd::internals
