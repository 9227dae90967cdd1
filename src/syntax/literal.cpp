/*
 * Reads Rust literal text and writes it back: one half classifies a literal and decodes its value,
 * the other turns a value into escaped source text. Reading a quoted literal takes two steps.
 * split_literal cuts the text into kind, body and suffix without judging the body; then unescape
 * or copy_raw walks the body and either appends decoded bytes to an output string or returns a
 * fixed message. Numbers go through classify_number, which finds kind and suffix but computes no
 * value. The views in a result point into the caller's text, so that text must outlive them.
 */
#include "syntax/literal.h"

#include <cstdio>

namespace vkd::syntax {

namespace {

bool is_ascii_ident_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_ascii_ident_continue(char c) { return is_ascii_ident_start(c) || (c >= '0' && c <= '9'); }
bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Requires a character that is_hex_digit accepts; anything else reaches the last return and gives
// a meaningless number. For example, `b` gives 'b' - 'a' + 10 = 11.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// A suffix is an identifier; non-ASCII letters are allowed as in identifiers.
bool is_valid_suffix(std::string_view s) {
  if (s.empty()) return true;
  // A digit cannot start a suffix. Bytes from 0x80 up pass unchecked, so a UTF-8 letter is let
  // through without a look at which letter it is.
  if (!is_ascii_ident_start(s[0]) && static_cast<unsigned char>(s[0]) < 0x80) return false;
  for (char c : s)
    if (!is_ascii_ident_continue(c) && static_cast<unsigned char>(c) < 0x80) return false;
  return true;
}

// Writes one to four bytes depending on the size of `cp`. It does not check for surrogates or
// values above 10FFFF, so the caller must, as unescape does. Example: E9 gives 0xC0 | 3 = 0xC3,
// then 0x80 | 0x29 = 0xA9.
void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The kinds of quoted literal body, each with its own escape rules.
enum class Body { Str, ByteStr, CStr, Char, Byte };

bool is_bytes(Body b) { return b == Body::ByteStr || b == Body::Byte; }
bool is_single(Body b) { return b == Body::Char || b == Body::Byte; }

// Unescapes the text between the quotes into `out`; returns the reason when
// the body is malformed, nullptr when it is well formed.
const char* unescape(std::string_view body, Body kind, std::string& out) {
  size_t units = 0;  // characters (or bytes) produced, for char and byte literals
  size_t i = 0;
  while (i < body.size()) {
    char c = body[i];
    // A CRLF pair becomes a single LF, so a multi-line literal has the same value whichever line
    // endings the source uses.
    if (c == '\r') {
      if (i + 1 >= body.size() || body[i + 1] != '\n') return "bare CR not allowed in literal";
      if (is_single(kind)) return "character literal may only contain one codepoint";
      out += '\n';
      i += 2;
      ++units;
      continue;
    }
    if (c != '\\') {
      unsigned char u = static_cast<unsigned char>(c);
      if (is_bytes(kind) && u >= 0x80) return "non-ASCII character in byte literal";
      if (kind == Body::CStr && c == '\0') return "null characters in C string literals are not supported";
      if (is_single(kind) && (c == '\n' || c == '\t' || c == '\'')) return "character constant must be escaped";
      // Copy one whole UTF-8 character.
      size_t len = u < 0x80 ? 1 : u >= 0xF0 ? 4 : u >= 0xE0 ? 3 : 2;
      // A sequence cut off by the end of the body would read too far, so the length shrinks to
      // what is left.
      if (i + len > body.size()) len = body.size() - i;
      out.append(body.substr(i, len));
      i += len;
      ++units;
      continue;
    }
    if (i + 1 >= body.size()) return "unterminated escape";
    char e = body[i + 1];
    // Steps over the backslash and the escape letter together. The cases below read only what
    // follows: in `\x41`, `i` now stands on the `4`.
    i += 2;
    switch (e) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case '\\': out += '\\'; break;
      case '\'': out += '\''; break;
      case '"': out += '"'; break;
      case '0':
        if (kind == Body::CStr) return "null characters in C string literals are not supported";
        out += '\0';
        break;
      case 'x': {
        // The length test has to come first, since the other two read body[i] and body[i + 1].
        if (i + 2 > body.size() || !is_hex_digit(body[i]) || !is_hex_digit(body[i + 1]))
          return "invalid \\x escape: two hex digits expected";
        int value = hex_value(body[i]) * 16 + hex_value(body[i + 1]);
        i += 2;
        // Str and Char hold characters, so a lone byte above 7F has no meaning there. Byte
        // literals and C strings take the full range up to FF.
        if (value > 0x7F && (kind == Body::Str || kind == Body::Char))
          return "out of range hex escape: must be at most \\x7f";
        if (value == 0 && kind == Body::CStr) return "null characters in C string literals are not supported";
        out += static_cast<char>(value);
        break;
      }
      case 'u': {
        if (is_bytes(kind)) return "unicode escape in byte literal";
        if (i >= body.size() || body[i] != '{') return "incorrect unicode escape: `{` expected";
        ++i;
        if (i < body.size() && body[i] == '_') return "invalid start of unicode escape";
        uint32_t value = 0;
        int digits = 0;
        while (i < body.size() && body[i] != '}') {
          char d = body[i++];
          if (d == '_') continue;
          if (!is_hex_digit(d)) return "invalid character in unicode escape";
          // Stopping at the seventh digit keeps `value` within 24 bits, so the multiplication
          // below cannot overflow.
          if (++digits > 6) return "overlong unicode escape";
          value = value * 16 + static_cast<uint32_t>(hex_value(d));
        }
        if (i >= body.size()) return "unterminated unicode escape";
        ++i;  // the `}`
        if (digits == 0) return "empty unicode escape";
        if (value > 0x10FFFF) return "invalid unicode character escape: above 10FFFF";
        if (value >= 0xD800 && value <= 0xDFFF) return "invalid unicode character escape: surrogate";
        if (value == 0 && kind == Body::CStr) return "null characters in C string literals are not supported";
        append_utf8(out, value);
        break;
      }
      case '\n':
      case '\r':
        if (is_single(kind)) return "unknown character escape";
        if (e == '\r' && (i >= body.size() || body[i] != '\n')) return "bare CR not allowed in literal";
        // Line continuation: the newline and the whitespace after it vanish.
        while (i < body.size() && (body[i] == ' ' || body[i] == '\t' || body[i] == '\n' || body[i] == '\r')) ++i;
        // Continues the outer while loop, not the switch, and so passes by the ++units below.
        continue;  // produces nothing
      default:
        return "unknown character escape";
    }
    ++units;
  }
  // A char or byte literal must produce exactly one unit: `\n` counts 1, `ab` counts 2 and an
  // empty body counts 0.
  if (is_single(kind) && units != 1)
    return units == 0 ? "empty character literal" : "character literal may only contain one codepoint";
  return nullptr;
}

// Copies a raw body, turning CRLF into LF; a bare CR is malformed.
const char* copy_raw(std::string_view body, Body kind, std::string& out) {
  // Backslashes have no meaning in a raw body and are copied like any other character.
  for (size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (c == '\r') {
      if (i + 1 >= body.size() || body[i + 1] != '\n') return "bare CR not allowed in raw string";
      continue;  // the LF follows
    }
    if (kind == Body::ByteStr && static_cast<unsigned char>(c) >= 0x80) return "non-ASCII character in raw byte string";
    if (kind == Body::CStr && c == '\0') return "null characters in C string literals are not supported";
    out += c;
  }
  return nullptr;
}

// The parts of a quoted literal's text.
struct Split {
  // The default is what the early returns of split_literal rely on: until a closing quote has been
  // found, the result says Invalid.
  LitKind kind = LitKind::Invalid;
  bool raw = false;
  std::string_view body;
  std::string_view suffix;
};

// Finds the body and suffix of a string, char or byte literal; for numbers
// and bools the kind and suffix only.
Split split_literal(std::string_view text) {
  // Example: in `br#"a"#u8` the `b` sets ByteStr and i = 1, the `r` is followed by one hash, the
  // body is `a` and the suffix `u8`. Text that starts with neither a quote nor one of these
  // prefixes, such as a number, comes back as Invalid.
  Split s;
  if (text.empty()) return s;
  size_t i = 0;
  LitKind kind = LitKind::Str;
  if (text[0] == 'b') kind = LitKind::ByteStr, i = 1;
  else if (text[0] == 'c') kind = LitKind::CStr, i = 1;
  if (i < text.size() && text[i] == 'r') {
    // Raw string: r, n hashes, quote, body, quote, n hashes.
    size_t hashes = 0;
    size_t j = i + 1;
    while (j < text.size() && text[j] == '#') ++hashes, ++j;
    if (j >= text.size() || text[j] != '"') return s;
    size_t body_start = j + 1;
    // A quote with fewer hashes after it belongs to the body, so the search is for the quote and
    // the full run of hashes: in `r##"a"#b"##` the body is `a"#b`.
    std::string closing = "\"" + std::string(hashes, '#');
    size_t close = text.find(closing, body_start);
    if (close == std::string_view::npos) return s;
    s.kind = kind;
    s.raw = true;
    s.body = text.substr(body_start, close - body_start);
    s.suffix = text.substr(close + closing.size());
    if (!is_valid_suffix(s.suffix)) s.kind = LitKind::Invalid;
    return s;
  }
  if (i >= text.size()) return s;
  char quote = text[i];
  if (quote == '\'') {
    // There is a byte form `b'x'` but no `c'x'`.
    if (kind == LitKind::CStr) return s;
    kind = kind == LitKind::ByteStr ? LitKind::Byte : LitKind::Char;
  } else if (quote != '"') {
    return s;
  }
  // Scan to the unescaped closing quote.
  size_t j = i + 1;
  while (j < text.size() && text[j] != quote) j += text[j] == '\\' ? 2 : 1;
  // This also catches a backslash just before the end, where the step of two jumps past the text:
  // in `"a\"` the last quote is escaped and the literal is unterminated.
  if (j >= text.size()) return s;
  s.kind = kind;
  s.body = text.substr(i + 1, j - i - 1);
  s.suffix = text.substr(j + 1);
  if (!is_valid_suffix(s.suffix)) s.kind = LitKind::Invalid;
  return s;
}

bool is_float_suffix(std::string_view s) { return s == "f32" || s == "f64" || s == "f16" || s == "f128"; }

// `info` stays Invalid until the very end, so each early return rejects the text. Hex digits are
// taken greedily: `0x1f32` is an Int without a suffix, while `1f32` is a Float because of its
// suffix.
LitInfo classify_number(std::string_view text) {
  LitInfo info;
  size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return info;
  auto digits = [&](bool hex) {
    while (i < text.size() && (text[i] == '_' || (hex ? is_hex_digit(text[i]) : (text[i] >= '0' && text[i] <= '9')))) ++i;
  };
  bool is_float = false;
  if (text[i] == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'o' || text[i + 1] == 'b')) {
    bool hex = text[i + 1] == 'x';
    i += 2;
    size_t first = i;
    digits(hex);
    bool any_digit = false;
    // Underscores alone, as in `0x_`, do not make a number.
    for (size_t k = first; k < i; ++k) any_digit |= text[k] != '_';
    if (!any_digit) return info;
  } else {
    digits(false);
    // The dot belongs to the number unless a second dot or an identifier follows. `1.` and `1.5`
    // are floats; `1..2` and `1.max` leave the dot in the remainder, which then fails the suffix
    // check.
    if (i < text.size() && text[i] == '.' &&
        (i + 1 >= text.size() || (text[i + 1] != '.' && !is_ascii_ident_start(text[i + 1])))) {
      is_float = true;
      ++i;
      digits(false);
    }
    // An exponent needs a digit, after an optional sign.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
      size_t j = i + 1;
      if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
      while (j < text.size() && text[j] == '_') ++j;
      // `i` moves past the `e` only once a digit is found; otherwise the `e` stays behind as the
      // start of the suffix.
      if (j < text.size() && text[j] >= '0' && text[j] <= '9') {
        is_float = true;
        i = j;
        digits(false);
      }
    }
  }
  info.suffix = text.substr(i);
  if (!is_valid_suffix(info.suffix)) return info;
  info.kind = is_float || is_float_suffix(info.suffix) ? LitKind::Float : LitKind::Int;
  return info;
}

// The default also covers kinds that have no quoted body; the caller here has already returned for
// those.
Body body_kind(LitKind kind) {
  switch (kind) {
    case LitKind::ByteStr: return Body::ByteStr;
    case LitKind::CStr: return Body::CStr;
    case LitKind::Char: return Body::Char;
    case LitKind::Byte: return Body::Byte;
    default: return Body::Str;
  }
}

void append_unicode_escape(std::string& out, uint32_t cp) {
  char buf[16];
  // Even a full 32-bit value takes 8 hex digits, 4 other characters and the terminator, 13 in all,
  // so the buffer is large enough.
  std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(cp));
  out += buf;
}

// The code point of the UTF-8 sequence at `i` and its length; (byte, 1) when
// the sequence is malformed.
std::pair<uint32_t, size_t> decode_at(std::string_view s, size_t i) {
  unsigned char u = static_cast<unsigned char>(s[i]);
  if (u < 0x80) return {u, 1};
  // Bytes 0x80 to 0xBF can only continue a sequence, so as a first byte they get length 0, the
  // mark for malformed.
  size_t len = u >= 0xF0 ? 4 : u >= 0xE0 ? 3 : u >= 0xC0 ? 2 : 0;
  if (len == 0 || i + len > s.size()) return {u, 1};
  // Drops the length bits of the first byte: for 0xE2 the length is 3, the mask is 0x0F and 2
  // remains.
  uint32_t cp = u & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    unsigned char cont = static_cast<unsigned char>(s[i + k]);
    if ((cont & 0xC0) != 0x80) return {u, 1};
    cp = (cp << 6) | (cont & 0x3F);
  }
  return {cp, len};
}

bool is_control(uint32_t cp) { return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0); }

// The escapes that string and byte-string literals share; false for any
// other character.
bool append_named_escape(std::string& out, uint32_t c) {
  switch (c) {
    case '"': out += "\\\""; return true;
    case '\\': out += "\\\\"; return true;
    case '\n': out += "\\n"; return true;
    case '\r': out += "\\r"; return true;
    case '\t': out += "\\t"; return true;
    case '\0': out += "\\0"; return true;
    default: return false;
  }
}

// Escapes `value` for the inside of a string literal; a single quote needs
// no escape there.
void escape_into(std::string& out, std::string_view value) {
  for (size_t i = 0; i < value.size();) {
    auto [cp, len] = decode_at(value, i);
    if (!append_named_escape(out, cp)) {
      if (is_control(cp)) append_unicode_escape(out, cp);
      else out.append(value.substr(i, len));
    }
    // `len` is at least 1 even for a malformed byte, so the loop ends on any input.
    i += len;
  }
}

}  // namespace

// The first character picks the route. Only kind, raw flag and suffix are decided here: a string
// with a bad escape still classifies as Str, and the fault shows up in literal_text_problem or in
// the value functions.
LitInfo classify_literal(std::string_view text) {
  if (text == "true" || text == "false") return LitInfo{LitKind::Bool, false, {}};
  if (text.empty()) return {};
  char c = text[0];
  if (c == '-' || (c >= '0' && c <= '9')) return classify_number(text);
  Split s = split_literal(text);
  if (s.kind == LitKind::Invalid) return {};
  return LitInfo{s.kind, s.raw, s.suffix};
}

std::optional<std::string> string_literal_value(std::string_view text) {
  Split s = split_literal(text);
  if (s.kind != LitKind::Str) return std::nullopt;
  std::string out;
  // Decoding does not yield more bytes than the body has, since each escape is longer than its
  // result, so one reservation is enough.
  out.reserve(s.body.size());
  const char* problem = s.raw ? copy_raw(s.body, Body::Str, out) : unescape(s.body, Body::Str, out);
  if (problem) return std::nullopt;
  return out;
}

std::optional<std::string> byte_string_literal_value(std::string_view text) {
  Split s = split_literal(text);
  if (s.kind != LitKind::ByteStr) return std::nullopt;
  std::string out;
  out.reserve(s.body.size());
  const char* problem = s.raw ? copy_raw(s.body, Body::ByteStr, out) : unescape(s.body, Body::ByteStr, out);
  if (problem) return std::nullopt;
  return out;
}

std::string_view literal_text_problem(std::string_view text) {
  LitInfo info = classify_literal(text);
  if (info.kind == LitKind::Invalid) return "invalid literal";
  if (info.kind == LitKind::Int || info.kind == LitKind::Float || info.kind == LitKind::Bool) return {};
  // The text is known to be a quoted literal by now, so this split succeeds. The decoded value
  // goes to `scratch` and is dropped; only the message matters.
  Split s = split_literal(text);
  std::string scratch;
  Body kind = body_kind(s.kind);
  const char* problem = s.raw ? copy_raw(s.body, kind, scratch) : unescape(s.body, kind, scratch);
  return problem ? std::string_view(problem) : std::string_view();
}

TokenTree make_string_literal(std::string_view value, Span span) {
  std::string text;
  text.reserve(value.size() + 2);
  text += '"';
  escape_into(text, value);
  text += '"';
  return TokenTree::literal(text, span);
}

TokenTree make_byte_string_literal(std::string_view bytes, Span span) {
  std::string text;
  text.reserve(bytes.size() + 3);
  text += "b\"";
  for (char c : bytes) {
    unsigned char u = static_cast<unsigned char>(c);
    if (append_named_escape(text, u)) continue;
    // Everything outside printable ASCII is written as two hex digits, so the literal's text is
    // plain ASCII whatever the bytes are: 0xFF becomes `\xff`.
    if (u < 0x20 || u >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(u));
      text += buf;
    } else {
      text += c;
    }
  }
  text += '"';
  return TokenTree::literal(text, span);
}

// The suffix is appended as given, without a check: 7 with `u8` gives `7u8`. The buffer holds the
// 20 digits of the largest uint64_t and the terminator.
TokenTree make_int_literal(uint64_t value, std::string_view suffix, Span span) {
  char buf[24];
  int n = std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(value));
  std::string text(buf, static_cast<size_t>(n));
  text += suffix;
  return TokenTree::literal(text, span);
}

// Gives the same text that make_string_literal puts into its token.
std::string debug_string(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 2);
  out += '"';
  escape_into(out, value);
  out += '"';
  return out;
}

}  // namespace vkd::syntax
