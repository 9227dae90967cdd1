/*
 * Turns Rust source text into a token tree stream. The text is first checked to be valid UTF-8,
 * and then step() consumes one piece at a time, choosing a sub-lexer by the first character.
 * Finished tokens go to the innermost open group or, outside groups, to the top-level stream; a
 * closing delimiter wraps up its group and hands it to the parent. Errors are thrown from any
 * depth and become a Result in run_lexer(). With a source map each token gets its own position,
 * and without one all tokens share a fixed span.
 */
#include "syntax/lexer.h"

#include <algorithm>
#include <string>

#include "syntax/literal.h"

namespace vkd::syntax {

namespace {

// Deeper nesting than this is refused rather than risking the stack of the
// recursive code that walks groups later.
constexpr size_t kMaxGroupDepth = 500;

struct Utf8Char {
  uint32_t cp = 0;
  size_t len = 0;  // 0: not a well-formed UTF-8 sequence
};

// Decodes the sequence at pos, which must be inside the text. E2 82 AC starts with cp = 0x2, grows
// to 0x82 and ends as 0x20AC with length 3.
Utf8Char decode_utf8(std::string_view s, size_t pos) {
  unsigned char u = static_cast<unsigned char>(s[pos]);
  if (u < 0x80) return {u, 1};
  size_t len;
  uint32_t cp;
  // C0 and C1 are not accepted as lead bytes because they could only begin overlong forms;
  // two-byte sequences therefore need no overlong check further down.
  if (u >= 0xC2 && u <= 0xDF) len = 2, cp = u & 0x1F;
  else if (u >= 0xE0 && u <= 0xEF) len = 3, cp = u & 0x0F;
  else if (u >= 0xF0 && u <= 0xF4) len = 4, cp = u & 0x07;
  else return {};
  if (pos + len > s.size()) return {};
  for (size_t k = 1; k < len; ++k) {
    unsigned char cont = static_cast<unsigned char>(s[pos + k]);
    if ((cont & 0xC0) != 0x80) return {};
    cp = (cp << 6) | (cont & 0x3F);
  }
  // Overlong forms, surrogates and values past the last code point.
  if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
    return {};
  return {cp, len};
}

bool is_whitespace(uint32_t cp) {
  // The no-break space, 0xA0, is not in this set. It is no identifier character either, so it ends
  // up as an unknown start of token.
  return cp == ' ' || (cp >= 0x09 && cp <= 0x0D) || cp == 0x85 || cp == 0x200E || cp == 0x200F || cp == 0x2028 ||
         cp == 0x2029;
}

bool is_ascii_ident_start(uint32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_digit(uint32_t c) { return c >= '0' && c <= '9'; }

// Non-ASCII identifier characters, approximated: everything that is not
// whitespace, punctuation, a symbol block or a non-character.
bool is_non_ascii_ident_char(uint32_t cp) {
  if (cp < 0x80 || is_whitespace(cp)) return false;
  if (cp < 0xC0) return cp == 0xAA || cp == 0xB5 || cp == 0xBA;  // controls, Latin-1 punctuation
  if (cp == 0xD7 || cp == 0xF7) return false;                    // multiplication and division signs
  if (cp >= 0x2000 && cp <= 0x206F) return false;                // general punctuation
  if (cp >= 0x2190 && cp <= 0x2BFF) return false;                // arrows, operators, shapes, dingbats
  if (cp >= 0x3000 && cp <= 0x303F) return false;                // CJK punctuation
  if (cp >= 0xFE00 && cp <= 0xFE0F) return false;                // variation selectors
  if (cp == 0xFEFF || cp == 0xFFFE || cp == 0xFFFF) return false;
  if (cp >= 0xFF00 && cp <= 0xFF0F) return false;  // full-width punctuation
  if (cp >= 0x1F000 && cp <= 0x1FAFF) return false;  // emoji and pictographs
  if (cp >= 0xE000 && cp <= 0xF8FF) return false;    // private use
  return true;
}

bool is_ident_start(uint32_t cp) { return is_ascii_ident_start(cp) || is_non_ascii_ident_char(cp); }
bool is_ident_continue(uint32_t cp) { return is_ascii_ident_start(cp) || is_digit(cp) || is_non_ascii_ident_char(cp); }

// The apostrophe is missing on purpose: step() sends it to apostrophe(), which decides between a
// character literal and a lifetime.
bool is_punct_char(char c) {
  switch (c) {
    case '=': case '<': case '>': case '!': case '~': case '+': case '-': case '*': case '/': case '%':
    case '^': case '&': case '|': case '@': case '.': case ',': case ';': case ':': case '#': case '$':
    case '?':
      return true;
    default:
      return false;
  }
}

// Good for a single run, since run() moves the result out. A null map means that every span is the
// fixed one and no positions are computed.
class Lexer {
 public:
  Lexer(std::string_view text, SourceMap* map, Span fixed) : text_(text), map_(map), fixed_(fixed) {}

  // A source file may start with a `#!` line naming its interpreter; `#!` and
  // then `[` opens an inner attribute instead.
  void skip_shebang() {
    if (text_.substr(0, 2) != "#!") return;
    size_t next = text_.find_first_not_of(" \t\r\n", 2);
    if (next != std::string_view::npos && text_[next] == '[') return;
    // Stops at the line feed, or at the end if there is none: "#!/bin/sh\nfn" leaves pos_ at 9.
    // Line numbers stay right because position() still walks the skipped text.
    pos_ = std::min(text_.find('\n'), text_.size());
  }

  TokenStream run() {
    // Must come first: the other methods advance by decoded lengths, and an invalid sequence has
    // length 0, which would stall their loops.
    check_utf8();
    while (pos_ < text_.size()) step();
    if (!open_.empty()) {
      // Only the innermost unclosed group is reported, at its opening delimiter.
      const OpenGroup& g = open_.back();
      fail(g.offset, g.offset + 1, std::string("unclosed delimiter: `") + open_char(g.delim) + "`");
    }
    return std::move(top_);
  }

 private:
  struct OpenGroup {
    Delimiter delim;
    // Resolved when the group opens, so that closing it does not send the position cursor back
    // over the whole group.
    SourceMap::Position start;
    size_t offset;  // of the opening delimiter
    TokenStream tokens;
  };

  std::string_view text_;
  size_t pos_ = 0;
  SourceMap* map_;
  Span fixed_;
  // Positions are computed by walking forward from the last one asked for.
  size_t cursor_offset_ = 0;
  SourceMap::Position cursor_{1, 1};
  std::vector<OpenGroup> open_;
  TokenStream top_;

  static char open_char(Delimiter d) { return d == Delimiter::Brace ? '{' : d == Delimiter::Bracket ? '[' : '('; }

  // The reference goes stale when open_ grows or shrinks, so fetch it again after opening or
  // closing a group.
  TokenStream& out() { return open_.empty() ? top_ : open_.back().tokens; }

  // Gives NUL past the end, so lookahead needs no bounds checks. A NUL in the text looks the same;
  // where the end matters, compare with text_.size().
  char at(size_t p) const { return p < text_.size() ? text_[p] : '\0'; }

  uint32_t cp_at(size_t p) const {
    if (p >= text_.size()) return 0;
    return decode_utf8(text_, p).cp;  // the text is known to be valid UTF-8
  }
  size_t len_at(size_t p) const { return p >= text_.size() ? 0 : decode_utf8(text_, p).len; }

  // Lines and columns count from 1, and a column is a code point, not a byte: continuation bytes
  // are passed over. In "é=" the equals sign is at byte offset 2 but in column 2.
  SourceMap::Position position(size_t offset) {
    if (!map_) return {};
    if (offset < cursor_offset_) {  // only for errors: walk again from the start
      cursor_offset_ = 0;
      cursor_ = {1, 1};
    }
    for (; cursor_offset_ < offset; ++cursor_offset_) {
      unsigned char u = static_cast<unsigned char>(text_[cursor_offset_]);
      if (u == '\n') {
        ++cursor_.line;
        cursor_.column = 1;
      } else if ((u & 0xC0) != 0x80) {
        ++cursor_.column;
      }
    }
    return cursor_;
  }

  Span span(size_t start, size_t end) {
    if (!map_) return fixed_;
    // The start is resolved before the end, so that the cursor moves only forward.
    SourceMap::Position s = position(start);
    SourceMap::Position e = position(end);
    return map_->add({s, e});
  }

  [[noreturn]] void fail(size_t start, size_t end, std::string message) {
    throw Error(span(start, end), std::move(message));
  }

  void check_utf8() {
    for (size_t p = 0; p < text_.size();) {
      size_t len = decode_utf8(text_, p).len;
      if (len == 0) {
        // Only the valid prefix is walked for the error's position.
        SourceMap::Position s = position(p);
        // The end is set by hand one column further on, because the bad bytes have no decoded
        // length to walk over.
        Span sp = map_ ? map_->add({s, {s.line, s.column + 1}}) : fixed_;
        throw Error(sp, "invalid UTF-8 in source text");
      }
      p += len;
    }
  }

  // Consumes at least one character or throws, which is what ends the loop in run(). Whitespace
  // and plain comments produce no token.
  void step() {
    size_t start = pos_;
    char c = text_[pos_];
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x80) {
      Utf8Char ch = decode_utf8(text_, pos_);
      if (is_whitespace(ch.cp)) {
        pos_ += ch.len;
      } else if (is_ident_start(ch.cp)) {
        lex_ident(start, false);
      } else {
        fail(start, start + ch.len, "unknown start of token: " + std::string(text_.substr(start, ch.len)));
      }
      return;
    }
    if (is_whitespace(u)) {
      ++pos_;
      return;
    }
    // Comments are tested before punctuation, since `/` is also a punct character.
    if (c == '/' && at(pos_ + 1) == '/') return line_comment();
    if (c == '/' && at(pos_ + 1) == '*') return block_comment();
    if (is_ascii_ident_start(u)) return ident_or_prefixed_literal();
    if (is_digit(u)) return number();
    if (c == '"') return quoted_literal(start, pos_);
    if (c == '\'') return apostrophe();
    if (c == '(' || c == '[' || c == '{') return open_group(c);
    if (c == ')' || c == ']' || c == '}') return close_group(c);
    if (is_punct_char(c)) return punct();
    fail(start, start + 1, std::string("unknown start of token: ") + (c == '\0' ? std::string("\\0") : std::string(1, c)));
  }

  // --- comments -----------------------------------------------------------

  void line_comment() {
    size_t start = pos_;
    size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) end = text_.size();
    // The line feed is left for step() to skip as whitespace.
    pos_ = end;
    // Three slashes make a doc comment, while four or more make a plain one.
    bool outer = at(start + 2) == '/' && at(start + 3) != '/';
    bool inner = at(start + 2) == '!';
    if (!outer && !inner) return;
    size_t content_end = end;
    // Drops the carriage return of a CRLF line end. The length test keeps the text from getting a
    // negative length when nothing follows the three-character marker.
    if (content_end > start + 3 && text_[content_end - 1] == '\r') --content_end;
    doc_attribute(start, content_end, inner, text_.substr(start + 3, content_end - (start + 3)));
  }

  void block_comment() {
    size_t start = pos_;
    size_t p = pos_ + 2;
    int depth = 1;
    while (p < text_.size() && depth > 0) {
      if (text_[p] == '/' && at(p + 1) == '*') {
        ++depth;
        p += 2;
      } else if (text_[p] == '*' && at(p + 1) == '/') {
        --depth;
        p += 2;
      } else {
        ++p;
      }
    }
    if (depth > 0) fail(start, start + 2, "unterminated block comment");
    pos_ = p;
    // `/**/` and `/***...` are plain comments.
    bool outer = at(start + 2) == '*' && at(start + 3) != '*' && at(start + 3) != '/';
    bool inner = at(start + 2) == '!';
    if (!outer && !inner) return;
    doc_attribute(start, p, inner, text_.substr(start + 3, p - 2 - (start + 3)));
  }

  // `#[doc = "text"]` or `#![doc = "text"]`, every token with the comment's span.
  void doc_attribute(size_t start, size_t end, bool inner, std::string_view text) {
    // Computed once and shared, so the whole attribute adds a single entry to the map.
    Span s = span(start, end);
    TokenStream& o = out();
    if (inner) {
      o.push(TokenTree::punct('#', Spacing::Joint, s));
      o.push(TokenTree::punct('!', Spacing::Alone, s));
    } else {
      o.push(TokenTree::punct('#', Spacing::Alone, s));
    }
    TokenStream body;
    body.reserve(3);
    body.push(TokenTree::ident("doc", s));
    body.push(TokenTree::punct('=', Spacing::Alone, s));
    // Line ends read as LF, as they do in string literals.
    std::string value(text);
    for (size_t p; (p = value.find("\r\n")) != std::string::npos;) value.erase(p, 1);
    body.push(make_string_literal(value, s));
    o.push(TokenTree::group(Delimiter::Bracket, std::move(body), s));
  }

  // --- identifiers and literals --------------------------------------------

  size_t skip_ident_chars(size_t p) const {
    while (p < text_.size()) {
      Utf8Char ch = decode_utf8(text_, p);
      if (!is_ident_continue(ch.cp)) break;
      p += ch.len;
    }
    return p;
  }

  // True when `p` (at an `r`) starts a raw string: `r`, hashes, a quote.
  bool raw_string_at(size_t p) const {
    size_t q = p + 1;
    while (at(q) == '#') ++q;
    return at(q) == '"';
  }

  void ident_or_prefixed_literal() {
    size_t start = pos_;
    char c = text_[pos_];
    char next = at(pos_ + 1);
    // Raw strings are tried before raw identifiers, as both can begin with `r#`: a quote after the
    // hashes decides for the string.
    if (c == 'r' && raw_string_at(pos_)) return raw_string(start, pos_);
    if (c == 'r' && next == '#' && is_ident_start(cp_at(pos_ + 2))) {
      // Moves past `r#` so that the name excludes it, while start still lets the span cover it.
      pos_ += 2;
      return lex_ident(start, true);
    }
    // Only the prefixes `b` and `c` are handled here. When no quote fits behind them, as in `bar`,
    // control falls through to an ordinary identifier.
    if (c == 'b' || c == 'c') {
      if (next == '"') return quoted_literal(start, pos_ + 1);
      if (c == 'b' && next == '\'') return quoted_literal(start, pos_ + 1);
      if (next == 'r' && raw_string_at(pos_ + 1)) return raw_string(start, pos_ + 1);
    }
    lex_ident(start, false);
  }

  // An identifier whose name starts at `pos_`; `start` includes any `r#`.
  void lex_ident(size_t start, bool raw) {
    size_t name_start = pos_;
    pos_ = skip_ident_chars(pos_);
    std::string_view name = text_.substr(name_start, pos_ - name_start);
    // These names are refused in raw form, for identifiers and lifetimes alike, since raw
    // lifetimes also come through here.
    if (raw && (name == "_" || name == "crate" || name == "self" || name == "super" || name == "Self"))
      fail(start, pos_, "`" + std::string(name) + "` cannot be a raw identifier");
    out().push(TokenTree::ident(name, span(start, pos_), raw));
  }

  // Emits the literal from `start` to `pos_` plus any suffix, after checking
  // its escapes.
  void finish_literal(size_t start) {
    // A suffix is any identifier directly behind the literal and becomes part of its text, as `u8`
    // does in `1u8`.
    if (pos_ < text_.size() && is_ident_start(cp_at(pos_))) pos_ = skip_ident_chars(pos_);
    std::string_view text = text_.substr(start, pos_ - start);
    // An empty result means that the literal has no problem.
    std::string_view problem = literal_text_problem(text);
    if (!problem.empty()) fail(start, pos_, std::string(problem));
    out().push(TokenTree::literal(text, span(start, pos_)));
  }

  // A literal between quotes (`"`, or `'` for a byte) starting at `quote`.
  void quoted_literal(size_t start, size_t quote) {
    char q = text_[quote];
    size_t p = quote + 1;
    while (p < text_.size() && text_[p] != q) {
      if (q == '\'' && text_[p] == '\n') break;
      // A backslash takes the next character with it, so an escaped quote does not end the
      // literal. After a trailing backslash p can be one past the end, hence the >= below.
      p += text_[p] == '\\' ? 2 : 1;
    }
    if (p >= text_.size() || text_[p] != q)
      fail(start, quote + 1,
           q == '"'        ? "unterminated double quote string"
           : start < quote ? "unterminated byte constant"
                           : "unterminated character literal");
    pos_ = p + 1;
    finish_literal(start);
  }

  // `r#"..."#` with the `r` at `r_pos`.
  void raw_string(size_t start, size_t r_pos) {
    // The hash loop needs no bounds check because raw_string_at() has already found the quote that
    // stops it.
    size_t q = r_pos + 1;
    while (text_[q] == '#') ++q;
    // For `br##"` with r_pos at 1, q stops at 4 and hashes is 2.
    size_t hashes = q - r_pos - 1;
    std::string closing = "\"" + std::string(hashes, '#');
    // The closing quote needs the full number of hashes behind it, so a quote with fewer stays
    // part of the content. Backslashes have no meaning in this search.
    size_t close = text_.find(closing, q + 1);
    if (close == std::string_view::npos) fail(start, q + 1, "unterminated raw string");
    pos_ = close + closing.size();
    finish_literal(start);
  }

  void number() {
    size_t start = pos_;
    auto digits = [&](bool hex) {
      while (pos_ < text_.size()) {
        char c = text_[pos_];
        bool ok = c == '_' || is_digit(static_cast<unsigned char>(c)) ||
                  (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
        if (!ok) break;
        ++pos_;
      }
    };
    char base = at(pos_ + 1);
    // Only lowercase base letters count; in `0X1` the number ends after the zero and `X1` is taken
    // as a suffix.
    if (text_[pos_] == '0' && (base == 'x' || base == 'o' || base == 'b')) {
      pos_ += 2;
      // Binary and octal read all decimal digits, so that a wrong one is reported by the check
      // below instead of splitting the token. In `0b12` the body is `12` and the error covers the
      // `2`, at start + 3.
      digits(base == 'x');
      std::string_view body = text_.substr(start + 2, pos_ - start - 2);
      // Also catches a body of nothing but underscores, such as `0x_`.
      if (body.find_first_not_of('_') == std::string_view::npos) fail(start, pos_, "no valid digits found for number");
      char max_digit = base == 'b' ? '1' : base == 'o' ? '7' : 'f';
      for (size_t k = 0; k < body.size(); ++k)
        if (base != 'x' && body[k] != '_' && body[k] > max_digit)
          fail(start + 2 + k, start + 3 + k,
               std::string("invalid digit for a base ") + (base == 'b' ? "2" : "8") + " literal");
      return finish_literal(start);
    }
    digits(false);
    // `1.` is a float unless a range (`1..2`), a field or a method (`1.foo`) follows.
    if (at(pos_) == '.' && at(pos_ + 1) != '.' && !is_ident_start(cp_at(pos_ + 1))) {
      ++pos_;
      if (is_digit(static_cast<unsigned char>(at(pos_)))) digits(false);
    }
    if (at(pos_) == 'e' || at(pos_) == 'E') {
      // The exponent is consumed only if a digit follows the optional sign and underscores. In
      // `1e-3` p becomes 3 and the digits run to offset 4; in `2em` pos_ stays on the `e`, and
      // `em` becomes a suffix.
      size_t p = pos_ + 1;
      if (at(p) == '+' || at(p) == '-') ++p;
      size_t q = p;
      while (at(q) == '_') ++q;
      if (is_digit(static_cast<unsigned char>(at(q)))) {
        pos_ = p;
        digits(false);
      }
    }
    finish_literal(start);
  }

  // A char literal, or a lifetime (`'` joint, then the name).
  void apostrophe() {
    size_t start = pos_;
    // A backslash cannot begin a lifetime, so this is a character literal.
    if (at(pos_ + 1) == '\\') return quoted_literal(start, start);
    // Length in bytes of the character after the apostrophe; the text is valid UTF-8, so 0 means
    // the end of the text.
    size_t first_len = len_at(pos_ + 1);
    if (first_len == 0) fail(start, start + 1, "unterminated character literal");
    // A quote right after one character tells `'a'` from the lifetime `'a`. The second test keeps
    // `'''` from passing as a literal.
    if (at(pos_ + 1 + first_len) == '\'' && at(pos_ + 1) != '\'') {
      pos_ += first_len + 2;
      return finish_literal(start);
    }
    if (is_ident_start(cp_at(pos_ + 1))) {
      out().push(TokenTree::punct('\'', Spacing::Joint, span(start, start + 1)));
      ++pos_;
      // A raw lifetime `'r#name` is the apostrophe and a raw identifier.
      if (at(pos_) == 'r' && at(pos_ + 1) == '#' && is_ident_start(cp_at(pos_ + 2))) {
        // The identifier's span starts at its `r`, as the apostrophe already has a token and span
        // of its own.
        size_t r = pos_;
        pos_ += 2;
        return lex_ident(r, true);
      }
      return lex_ident(pos_, false);
    }
    fail(start, start + 1, "unterminated character literal");
  }

  // --- punctuation and groups ----------------------------------------------

  // Whether a punct token starts at `p` (so the one before it is joint).
  bool punct_starts_at(size_t p) const {
    char c = at(p);
    if (c == '/' && (at(p + 1) == '/' || at(p + 1) == '*')) return false;  // a comment
    // As in the compiler, a lifetime's apostrophe does not join onto the
    // punct before it: `&'a` is `&` alone, then the lifetime.
    return is_punct_char(c);
  }

  void punct() {
    size_t start = pos_++;
    // Looks at the very next character: in `+=` the plus is joint and the equals sign alone, while
    // in `+ =` both are alone.
    Spacing spacing = punct_starts_at(pos_) ? Spacing::Joint : Spacing::Alone;
    out().push(TokenTree::punct(text_[start], spacing, span(start, pos_)));
  }

  void open_group(char c) {
    // Checked before the push, so at most kMaxGroupDepth groups are open at a time.
    if (open_.size() >= kMaxGroupDepth) fail(pos_, pos_ + 1, "delimiters nested too deeply");
    Delimiter d = c == '(' ? Delimiter::Parenthesis : c == '[' ? Delimiter::Bracket : Delimiter::Brace;
    // Nothing is emitted yet; the group reaches its parent's stream only when it is closed.
    open_.push_back(OpenGroup{d, position(pos_), pos_, {}});
    ++pos_;
  }

  void close_group(char c) {
    size_t start = pos_;
    Delimiter d = c == ')' ? Delimiter::Parenthesis : c == ']' ? Delimiter::Bracket : Delimiter::Brace;
    if (open_.empty()) fail(start, start + 1, std::string("unexpected closing delimiter: `") + c + "`");
    if (open_.back().delim != d) fail(start, start + 1, std::string("mismatched closing delimiter: `") + c + "`");
    ++pos_;
    // Taken off the stack before the push below, so that out() then refers to the parent stream.
    OpenGroup g = std::move(open_.back());
    open_.pop_back();
    Span s = fixed_;
    // Adds to the map directly because the start is already a resolved position, not an offset.
    // The span runs from the opening delimiter to just past the closing one.
    if (map_) s = map_->add({g.start, position(pos_)});
    out().push(TokenTree::group(d, std::move(g.tokens), s));
  }
};

Result<TokenStream> run_lexer(std::string_view text, SourceMap* map, Span fixed) {
  Lexer lexer(text, map, fixed);
  try {
    // Only text with a source map is treated as a file that may have a shebang line.
    if (map) lexer.skip_shebang();
    return lexer.run();
  } catch (Error& e) {
    return std::move(e);
  }
}

}  // namespace

Result<TokenStream> lex(std::string_view text, SourceMap& map) { return run_lexer(text, &map, Span::call_site()); }

// For text that has no positions of its own: all tokens, and any error, are placed at the given
// span.
Result<TokenStream> lex_with_span(std::string_view text, Span span) { return run_lexer(text, nullptr, span); }

}  // namespace vkd::syntax
