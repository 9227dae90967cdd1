// A lexer for Rust source text. It serves the command-line tool and tests
// (every token gets a span that maps back to a line and column) and the
// parsing of string-literal contents (every token gets the literal's span).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "syntax/error.h"
#include "syntax/token.h"

namespace vkd::syntax {

// Source positions of the spans a lexer made. Lines and columns are 1-based,
// columns count characters (not bytes) as the compiler does; `end` is just
// past the token's last character. Span id 0 is the call site and has no
// position; ids from `add` start at 1.
class SourceMap {
 public:
  struct Position {
    uint32_t line = 0, column = 0;
  };
  struct Range {
    Position start, end;
  };

  SourceMap() { ranges_.push_back({}); }  // id 0: the call site
  Span add(Range r) {
    ranges_.push_back(r);
    return Span{static_cast<uint32_t>(ranges_.size() - 1)};
  }
  // Nullptr for the call site or an unknown id.
  const Range* find(Span s) const { return s.id == 0 || s.id >= ranges_.size() ? nullptr : &ranges_[s.id]; }
  size_t size() const { return ranges_.size(); }

 private:
  std::vector<Range> ranges_;
};

// Lexes `text`, recording a span per token (and per group, covering it whole)
// in `map`. Comments are dropped, doc comments become `#[doc = "..."]` (or
// `#![doc = ...]`) attributes as the compiler turns them, with the comment's
// span on every token of the attribute. A first line starting with `#!` (not
// `#![`) names an interpreter and is skipped. Unbalanced delimiters,
// unterminated literals and stray characters are errors at their position.
Result<TokenStream> lex(std::string_view text, SourceMap& map);

// Lexes `text` giving every token, groups included, the one span `span`.
Result<TokenStream> lex_with_span(std::string_view text, Span span);

}  // namespace vkd::syntax
