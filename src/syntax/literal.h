// Literal tokens: what kind a literal is, its suffix, the value of string and
// byte-string literals (unescaped exactly as the language does), and builders
// that write correctly escaped literals.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "syntax/token.h"

namespace vkd::syntax {

enum class LitKind : uint8_t { Str, ByteStr, CStr, Byte, Char, Int, Float, Bool, Invalid };

struct LitInfo {
  LitKind kind = LitKind::Invalid;
  bool raw = false;        // r"..." / br"..." / cr"..."
  std::string_view suffix; // "" when none; a view into the literal text
};

// Classifies a literal's source text (as a lexer or the compiler produced it).
LitInfo classify_literal(std::string_view text);

// The value of a string literal (`"..."` or `r#"..."#`, suffix allowed), with
// every escape and line continuation processed; nullopt if it is not a
// well-formed string literal. Byte strings: the bytes, as a std::string.
std::optional<std::string> string_literal_value(std::string_view text);
std::optional<std::string> byte_string_literal_value(std::string_view text);

// Why a literal's text is malformed (a bad escape, a bare CR, two characters
// in a char literal, ...); empty when it is well formed. The lexer reports it.
std::string_view literal_text_problem(std::string_view text);

// Builders. Strings are escaped so the literal's value is `value` unchanged.
TokenTree make_string_literal(std::string_view value, Span span);
TokenTree make_byte_string_literal(std::string_view bytes, Span span);
TokenTree make_int_literal(uint64_t value, std::string_view suffix, Span span);  // suffix "" = unsuffixed

// The debug form of a string, as the language prints it: between quotation
// marks, with backslash, quotation mark and control characters escaped.
std::string debug_string(std::string_view value);

}  // namespace vkd::syntax
