/*
 * Checks how literal text is classified, decoded and built. Classification splits a literal into
 * kind, rawness and suffix; the value functions undo escapes and return nothing for malformed text
 * or the wrong kind of literal. The builders go the other way, and their results are fed back
 * through the value functions to prove that no content is lost.
 */
#include "syntax/literal.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vkd::syntax {
namespace {

TEST(LiteralTest, ClassifiesEveryForm) {
  struct Case {
    const char* text;
    LitKind kind;
    bool raw;
    const char* suffix;
  };
  // Some rows turn on where the digits end. In 0x1f32 the letter f is a hex digit, so there is no
  // suffix, while in 1f64 the suffix alone makes the number a float. A leading minus is accepted
  // on an integer. Text after the closing quote must be a valid suffix, so "a"- is invalid.
  const std::vector<Case> cases = {
      {"\"a\"", LitKind::Str, false, ""},
      {"\"a\"suf", LitKind::Str, false, "suf"},
      {"r\"a\"", LitKind::Str, true, ""},
      {"r##\"a\"#b\"##", LitKind::Str, true, ""},
      {"b\"x\"", LitKind::ByteStr, false, ""},
      {"br#\"x\"#", LitKind::ByteStr, true, ""},
      {"c\"x\"", LitKind::CStr, false, ""},
      {"cr\"x\"", LitKind::CStr, true, ""},
      {"b'x'", LitKind::Byte, false, ""},
      {"'x'", LitKind::Char, false, ""},
      {"'\\''", LitKind::Char, false, ""},
      {"1", LitKind::Int, false, ""},
      {"1_000u64", LitKind::Int, false, "u64"},
      {"0x_FF_u8", LitKind::Int, false, "u8"},
      {"0x1f32", LitKind::Int, false, ""},
      {"0o17", LitKind::Int, false, ""},
      {"0b1010_i8", LitKind::Int, false, "i8"},
      {"-5i32", LitKind::Int, false, "i32"},
      {"1.0", LitKind::Float, false, ""},
      {"1.", LitKind::Float, false, ""},
      {"1e5", LitKind::Float, false, ""},
      {"2.5E-3", LitKind::Float, false, ""},
      {"1.0f32", LitKind::Float, false, "f32"},
      {"1f64", LitKind::Float, false, "f64"},
      {"true", LitKind::Bool, false, ""},
      {"", LitKind::Invalid, false, ""},
      {"\"open", LitKind::Invalid, false, ""},
      {"r#\"open\"", LitKind::Invalid, false, ""},
      {"x", LitKind::Invalid, false, ""},
      {"0x", LitKind::Invalid, false, ""},
      {"\"a\"-", LitKind::Invalid, false, ""},
  };
  for (const Case& c : cases) {
    LitInfo info = classify_literal(c.text);
    EXPECT_EQ(info.kind, c.kind) << c.text;
    // For an invalid literal only the kind is compared; the other fields are not looked at.
    if (info.kind == LitKind::Invalid) continue;
    EXPECT_EQ(info.raw, c.raw) << c.text;
    EXPECT_EQ(info.suffix, c.suffix) << c.text;
  }
}

TEST(LiteralTest, StringValuesProcessEveryEscape) {
  struct Case {
    std::string text;
    std::optional<std::string> value;
  };
  // Expected values with a NUL need an explicit length, as in the 7-byte row. The malformed rows
  // sit just past the limits: \x7F is the highest hex escape allowed in text, a Unicode escape
  // takes at most six digits and no surrogate, and an underscore may separate digits but not come
  // first. A bare carriage return is refused in raw strings too.
  const std::vector<Case> cases = {
      {"\"plain\"", "plain"},
      {R"("\n\r\t\\\0\'\"")", std::string("\n\r\t\\\0'\"", 7)},
      {R"("\x41\x7F")", "A\x7f"},
      {R"("\u{e9}\u{1F600}\u{10_FFFF}")", "\xc3\xa9\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf"},
      {"\"a\\\n   \t\r\n  b\"", "ab"},        // line continuation eats the whitespace after it
      {"\"a\\\r\n b\"", "ab"},
      {"\"line\r\nnext\"", "line\nnext"},  // CRLF is a newline
      {"\"é 名\"", "é 名"},
      {"\"x\"suffix", "x"},
      {"r#\"raw \\n \"quoted\"\"#", "raw \\n \"quoted\""},
      {"r\"\"", ""},
      // Malformed.
      {R"("\x80")", std::nullopt},
      {R"("\x4")", std::nullopt},
      {R"("\u{D800}")", std::nullopt},
      {R"("\u{110000}")", std::nullopt},
      {R"("\u{1234567}")", std::nullopt},
      {R"("\u{}")", std::nullopt},
      {R"("\u{_1}")", std::nullopt},
      {R"("\u41")", std::nullopt},
      {R"("\q")", std::nullopt},
      {"\"bare\rcr\"", std::nullopt},
      {"r\"bare\rcr\"", std::nullopt},
      {"b\"bytes\"", std::nullopt},
      {"'c'", std::nullopt},
      {"\"unterminated", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(string_literal_value(c.text), c.value) << c.text;
}

// Byte strings take the full range of hex escapes, including \xFF and \x00, but refuse Unicode
// escapes and unescaped non-ASCII characters. An ordinary string literal gives no value here.
TEST(LiteralTest, ByteStringValues) {
  EXPECT_EQ(byte_string_literal_value(R"(b"\xFF\x00a\n")"), std::string("\xff\0a\n", 4));
  EXPECT_EQ(byte_string_literal_value("br#\"a\"b\"#"), "a\"b");
  EXPECT_EQ(byte_string_literal_value(R"(b"\u{41}")"), std::nullopt);
  EXPECT_EQ(byte_string_literal_value("b\"é\""), std::nullopt);
  EXPECT_EQ(byte_string_literal_value("\"text\""), std::nullopt);
}

TEST(LiteralTest, LiteralProblemsAreNamed) {
  // An empty result means the literal is fine; any other text describes the problem.
  EXPECT_TRUE(literal_text_problem("'a'").empty());
  EXPECT_TRUE(literal_text_problem("'\\u{1F600}'").empty());
  EXPECT_TRUE(literal_text_problem("b'\\xFF'").empty());
  // C strings accept high bytes, as byte strings do, but not a NUL, which would end the string
  // early.
  EXPECT_TRUE(literal_text_problem("c\"\\xFF\"").empty());
  EXPECT_FALSE(literal_text_problem("'ab'").empty());
  EXPECT_FALSE(literal_text_problem("''").empty());
  // A character is held to the same \x7F limit as text, although the byte literal above accepts
  // \xFF.
  EXPECT_FALSE(literal_text_problem("'\\x80'").empty());
  EXPECT_FALSE(literal_text_problem("b'é'").empty());
  EXPECT_FALSE(literal_text_problem("c\"\\0\"").empty());
  EXPECT_FALSE(literal_text_problem("\"\\q\"").empty());
}

TEST(LiteralTest, BuiltStringsReadBackUnchanged) {
  // The same values go through both builders, so the non-ASCII entry forces the byte form to
  // escape what the text form may leave as it is.
  const std::vector<std::string> values = {
      "",        "plain",   "say \"hi\"", "back\\slash", "tab\tnl\ncr\r", std::string("nul\0x", 5),
      "\x01\x1f\x7f", "é名😀", "'single'",  "#{}",
  };
  for (const std::string& v : values) {
    TokenTree lit = make_string_literal(v, Span{3});
    EXPECT_TRUE(lit.is_literal());
    EXPECT_EQ(lit.span(), Span{3});
    EXPECT_EQ(classify_literal(lit.text()).kind, LitKind::Str) << lit.text();
    EXPECT_EQ(string_literal_value(lit.text()), v) << lit.text();

    TokenTree bytes = make_byte_string_literal(v, Span{});
    EXPECT_EQ(byte_string_literal_value(bytes.text()), v) << bytes.text();
  }
  // Pins the exact spelling, which reading back cannot do: a control character becomes a short
  // Unicode escape while é stays readable, and the byte form uses two lowercase hex digits.
  EXPECT_EQ(make_string_literal("a\"b\\c\n\x01é", Span{}).text(), "\"a\\\"b\\\\c\\n\\u{1}é\"");
  EXPECT_EQ(make_byte_string_literal("\xff\"", Span{}).text(), "b\"\\xff\\\"\"");
}

TEST(LiteralTest, IntLiterals) {
  EXPECT_EQ(make_int_literal(0, "u32", Span{}).text(), "0u32");
  // This is the largest 64-bit unsigned value, so it fails if the number passes through a signed
  // type. An empty suffix adds nothing to the digits.
  EXPECT_EQ(make_int_literal(18446744073709551615ull, "", Span{}).text(), "18446744073709551615");
  EXPECT_EQ(classify_literal(make_int_literal(7, "usize", Span{}).text()).suffix, "usize");
}

TEST(LiteralTest, DebugStringEscapesLikeTheLanguage) {
  // NUL has its own short escape, while other control characters use lowercase hex without
  // padding. Single quotes and printable non-ASCII characters are left alone.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"abc", "\"abc\""},
      {"a\"b", "\"a\\\"b\""},
      {"a\\b", "\"a\\\\b\""},
      {"\n\r\t", "\"\\n\\r\\t\""},
      {std::string("\0", 1), "\"\\0\""},
      {"\x01\x1b\x7f", "\"\\u{1}\\u{1b}\\u{7f}\""},
      {"'é'", "\"'é'\""},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(debug_string(value), expected);
}

}  // namespace
}  // namespace vkd::syntax
