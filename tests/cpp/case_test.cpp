/*
 * Tables of names and expected spellings for RenameRule, which converts variants and fields by
 * different methods because the two start from different conventions: PascalCase and snake_case.
 * RENAME_RULES pairs rule texts with rules; the tests use it to label failures and to check
 * from_str, whose result is a variant of a rule or a ParseError. The remaining tests cover the
 * text of that error, the fallback between two rules, and the uppercase predicate that tells which
 * characters count as capitals.
 */
#include "internals/case.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace vkd::internals {
namespace {

// One row for either conversion test; whether input is a variant or a field name depends on which
// table holds the row.
struct Conversion {
  RenameRule rule;
  std::string input;
  std::string expected;
};

// Searches the table backwards, from rule to text. A rule without an entry gets "none", which is
// just a label for failure output: from_str rejects that text.
std::string rule_name(RenameRule rule) {
  for (const auto& [text, kind] : RENAME_RULES) {
    if (kind == rule) return std::string(text);
  }
  return "none";
}

TEST(RenameRuleTest, ConvertsVariantNames) {
  // For snake_case, an underscore goes before each capital except at the very start, then ASCII
  // letters are lowered: "BlueSky2" gives "blue_sky2". In "_Foo" the F is the second character, so
  // it gains an underscore next to the existing one: "__foo". The kebab forms turn all underscores
  // into hyphens, including those already in the name. camelCase lowers just the first character,
  // so empty input must not be indexed, and a first character outside ASCII stays as it is.
  const Conversion cases[] = {
      // Every rule on one PascalCase name with a digit.
      {RenameRule::None, "BlueSky2", "BlueSky2"},
      {RenameRule::LowerCase, "BlueSky2", "bluesky2"},
      {RenameRule::UpperCase, "BlueSky2", "BLUESKY2"},
      {RenameRule::PascalCase, "BlueSky2", "BlueSky2"},
      {RenameRule::CamelCase, "BlueSky2", "blueSky2"},
      {RenameRule::SnakeCase, "BlueSky2", "blue_sky2"},
      {RenameRule::ScreamingSnakeCase, "BlueSky2", "BLUE_SKY2"},
      {RenameRule::KebabCase, "BlueSky2", "blue-sky2"},
      {RenameRule::ScreamingKebabCase, "BlueSky2", "BLUE-SKY2"},
      // Runs of capitals split letter by letter; digits never open a word.
      {RenameRule::SnakeCase, "ABCWord", "a_b_c_word"},
      {RenameRule::SnakeCase, "Rgb2", "rgb2"},
      {RenameRule::SnakeCase, "A", "a"},
      {RenameRule::SnakeCase, "Http2Server", "http2_server"},
      // Underscores already present are ordinary characters.
      {RenameRule::SnakeCase, "_Foo", "__foo"},
      {RenameRule::SnakeCase, "Foo_Bar", "foo__bar"},
      {RenameRule::KebabCase, "Foo_Bar", "foo--bar"},
      {RenameRule::ScreamingKebabCase, "Foo_Bar", "FOO--BAR"},
      {RenameRule::ScreamingSnakeCase, "ABCWord", "A_B_C_WORD"},
      // Non-ASCII capitals open a word but are not lowered.
      {RenameRule::SnakeCase, "FooÉtat", "foo_État"},
      {RenameRule::KebabCase, "ÉtatCivil", "État-civil"},
      {RenameRule::SnakeCase, "RomanⅣ", "roman_Ⅳ"},  // Other_Uppercase counts too
      {RenameRule::SnakeCase, "Straße", "straße"},
      {RenameRule::LowerCase, "ÉTAT", "État"},
      {RenameRule::CamelCase, "Élan", "Élan"},
      {RenameRule::CamelCase, "", ""},
      {RenameRule::SnakeCase, "", ""},
  };
  for (const Conversion& c : cases) {
    EXPECT_EQ(c.rule.apply_to_variant(c.input), c.expected) << rule_name(c.rule) << " of variant " << c.input;
  }
}

TEST(RenameRuleTest, ConvertsFieldNames) {
  // PascalCase drops underscores and raises the character after each: "my_blue_sky2" gives
  // "MyBlueSky2". In "a_1b" the digit uses up that step, so b stays small: "A1b". camelCase is the
  // same result with its first character lowered, which is why "_foo" gives "foo" and why "__",
  // with nothing left, must be handled as empty. Fields are taken to be in snake_case already, so
  // the lowercase and snake_case rules return them untouched.
  const Conversion cases[] = {
      {RenameRule::None, "my_blue_sky2", "my_blue_sky2"},
      {RenameRule::LowerCase, "my_blue_sky2", "my_blue_sky2"},
      {RenameRule::UpperCase, "my_blue_sky2", "MY_BLUE_SKY2"},
      {RenameRule::PascalCase, "my_blue_sky2", "MyBlueSky2"},
      {RenameRule::CamelCase, "my_blue_sky2", "myBlueSky2"},
      {RenameRule::SnakeCase, "my_blue_sky2", "my_blue_sky2"},
      {RenameRule::ScreamingSnakeCase, "my_blue_sky2", "MY_BLUE_SKY2"},
      {RenameRule::KebabCase, "my_blue_sky2", "my-blue-sky2"},
      {RenameRule::ScreamingKebabCase, "my_blue_sky2", "MY-BLUE-SKY2"},
      // Leading, doubled and trailing underscores vanish in the capitalized forms.
      {RenameRule::PascalCase, "_foo", "Foo"},
      {RenameRule::PascalCase, "foo__bar", "FooBar"},
      {RenameRule::PascalCase, "foo_", "Foo"},
      {RenameRule::PascalCase, "a_1b", "A1b"},
      {RenameRule::CamelCase, "__", ""},
      {RenameRule::CamelCase, "_foo", "foo"},
      {RenameRule::KebabCase, "__x__", "--x--"},
      // Field conversions never lower-case.
      {RenameRule::LowerCase, "HasCaps", "HasCaps"},
      {RenameRule::SnakeCase, "HasCaps", "HasCaps"},
      {RenameRule::UpperCase, "HasCaps", "HASCAPS"},
      {RenameRule::CamelCase, "Has_caps", "hasCaps"},
      // Non-ASCII letters pass through unchanged.
      {RenameRule::CamelCase, "élan_vital", "élanVital"},
      {RenameRule::PascalCase, "élan_ßig", "élanßig"},
      {RenameRule::UpperCase, "straße", "STRAßE"},
      // Positions of tuple fields stay as they are.
      {RenameRule::PascalCase, "2", "2"},
      {RenameRule::ScreamingKebabCase, "2", "2"},
  };
  for (const Conversion& c : cases) {
    EXPECT_EQ(c.rule.apply_to_field(c.input), c.expected) << rule_name(c.rule) << " of field " << c.input;
  }
}

TEST(RenameRuleTest, LooksUpRulesByExactText) {
  for (const auto& [text, kind] : RENAME_RULES) {
    auto parsed = RenameRule::from_str(text);
    // A fatal check, because std::get on the wrong alternative would throw.
    ASSERT_TRUE(std::holds_alternative<RenameRule>(parsed)) << text;
    EXPECT_EQ(std::get<RenameRule>(parsed), kind) << text;
  }
  // Near misses by case, surrounding space or separator must fail, as must the empty text. No
  // spelling selects the None rule.
  for (const char* text : {"Lowercase", "lowerCase", " lowercase", "lowercase ", "snake-case", "SCREAMING_KEBAB_CASE",
                           "kebab_case", "none", "None", ""}) {
    auto parsed = RenameRule::from_str(text);
    ASSERT_TRUE(std::holds_alternative<ParseError>(parsed)) << '"' << text << '"';
    // The error keeps the rejected text unchanged, since its message quotes it back.
    EXPECT_EQ(std::get<ParseError>(parsed).unknown, text);
  }
}

TEST(RenameRuleTest, UnknownRuleMessageListsEveryRule) {
  // The first character closes the backquote opened before rename_all. Rule names are listed in a
  // fixed order. In the second check below, the six characters a, quote, b, backslash, c and
  // newline become nine inside the quotes, as the quote, backslash and newline each turn into a
  // two-character escape.
  const std::string expected_tail =
      "`, expected one of \"lowercase\", \"UPPERCASE\", \"PascalCase\", \"camelCase\", \"snake_case\", "
      "\"SCREAMING_SNAKE_CASE\", \"kebab-case\", \"SCREAMING-KEBAB-CASE\"";
  EXPECT_EQ(ParseError{"abc"}.to_string(), "unknown rename rule `rename_all = \"abc\"" + expected_tail);
  // The unknown text is debug-quoted.
  EXPECT_EQ(ParseError{"a\"b\\c\n"}.to_string(), "unknown rename rule `rename_all = \"a\\\"b\\\\c\\n\"" + expected_tail);
}

TEST(RenameRuleTest, OrFallsBackOnlyFromNone) {
  EXPECT_EQ(RenameRule(RenameRule::None).or_(RenameRule::KebabCase), RenameRule::KebabCase);
  EXPECT_EQ(RenameRule(RenameRule::SnakeCase).or_(RenameRule::KebabCase), RenameRule::SnakeCase);
  EXPECT_EQ(RenameRule(RenameRule::None).or_(RenameRule::None), RenameRule::None);
}

TEST(RenameRuleTest, UppercaseIsTheUnicodeProperty) {
  // Several of these are beyond a simple range test: the Roman numeral is a number by category,
  // and U+1D400 does not fit in 16 bits.
  for (char32_t c : {U'A', U'Z', U'É', U'Ω', U'Ⅰ' /* Other_Uppercase */, U'\U0001D400', U'Ａ'}) {
    EXPECT_TRUE(is_unicode_uppercase(c)) << static_cast<uint32_t>(c);
  }
  // '@' and '[' are the direct neighbours of 'A' and 'Z', so they catch a bound that is off by
  // one. U+10FFFF is the last code point, where a table search could run past its end.
  for (char32_t c : {U'\0', U'a', U'1', U'_', U'@', U'[', U'ß', U'ω', U'ǅ' /* titlecase */, U'中', U'\U0010FFFF'}) {
    EXPECT_FALSE(is_unicode_uppercase(c)) << static_cast<uint32_t>(c);
  }
}

}  // namespace
}  // namespace vkd::internals
