// Tokens, token trees and token streams: the currency every other part of the
// macro trades in. A stream is a vector of trees; a group's inner stream is
// shared and immutable, so copying a stream copies only its top level.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vkd::syntax {

// A span is a small handle. Its meaning belongs to whoever made the tokens:
// the compiler bridge maps ids to the compiler's spans, the lexer maps them to
// source positions (see SourceMap). Id 0 is always the call site.
struct Span {
  uint32_t id = 0;

  static constexpr Span call_site() { return Span{0}; }
  constexpr bool is_call_site() const { return id == 0; }
  friend constexpr bool operator==(Span a, Span b) { return a.id == b.id; }
};

enum class Delimiter : uint8_t { Parenthesis, Brace, Bracket, None };
enum class Spacing : uint8_t { Alone, Joint };

class TokenStream;

class TokenTree {
 public:
  enum class Kind : uint8_t { Group, Ident, Punct, Literal };

  // Constructors for each kind.
  static TokenTree ident(std::string_view text, Span span, bool raw = false);
  static TokenTree punct(char ch, Spacing spacing, Span span);
  static TokenTree literal(std::string_view source_text, Span span);
  static TokenTree group(Delimiter delim, TokenStream stream, Span span);

  Kind kind() const { return kind_; }
  bool is_group() const { return kind_ == Kind::Group; }
  bool is_ident() const { return kind_ == Kind::Ident; }
  bool is_punct() const { return kind_ == Kind::Punct; }
  bool is_literal() const { return kind_ == Kind::Literal; }

  Span span() const { return span_; }
  void set_span(Span span) { span_ = span; }

  // Ident: the name without any `r#`. Literal: the source text, suffix
  // included. Punct: the one character.
  std::string_view text() const { return text_; }
  bool is_raw() const { return raw_; }
  char punct_char() const { return text_.empty() ? '\0' : text_[0]; }
  Spacing spacing() const { return spacing_; }
  void set_spacing(Spacing spacing) { spacing_ = spacing; }
  Delimiter delimiter() const { return delim_; }
  // The inner stream of a group; an empty stream for every other kind.
  const TokenStream& stream() const;

  // True for an identifier with this exact text that is not raw.
  bool is_keyword(std::string_view word) const {
    return kind_ == Kind::Ident && !raw_ && text_ == word;
  }
  bool is_punct(char ch) const { return kind_ == Kind::Punct && text_.size() == 1 && text_[0] == ch; }

 private:
  static TokenTree leaf(Kind kind, std::string_view text, Span span);

  Kind kind_ = Kind::Punct;
  Delimiter delim_ = Delimiter::None;
  Spacing spacing_ = Spacing::Alone;
  bool raw_ = false;
  Span span_;
  std::string text_;
  std::shared_ptr<const TokenStream> inner_;
};

class TokenStream {
 public:
  TokenStream() = default;

  bool empty() const { return trees_.empty(); }
  size_t size() const { return trees_.size(); }
  const TokenTree& operator[](size_t i) const { return trees_[i]; }
  TokenTree& operator[](size_t i) { return trees_[i]; }
  auto begin() const { return trees_.begin(); }
  auto end() const { return trees_.end(); }
  const TokenTree& front() const { return trees_.front(); }
  const TokenTree& back() const { return trees_.back(); }
  const std::vector<TokenTree>& trees() const { return trees_; }

  void push(TokenTree tree) { trees_.push_back(std::move(tree)); }
  void append(const TokenStream& other);
  void append(TokenStream&& other);
  void reserve(size_t n) { trees_.reserve(n); }

  // Convenience appenders used by printers.
  void push_ident(std::string_view text, Span span, bool raw = false) { push(TokenTree::ident(text, span, raw)); }
  // A multi-character operator such as "::" or "->": its characters, all
  // joint but the last, each with the span given for it.
  void push_op(std::string_view op, Span span);
  void push_op(std::string_view op, const Span* spans);  // one span per character
  void push_group(Delimiter delim, TokenStream inner, Span span) { push(TokenTree::group(delim, std::move(inner), span)); }

  // Tokens as Rust source text, tokens separated by single spaces except
  // where spacing is joint; groups print their delimiters. For tests, the CLI
  // and messages: not a pretty printer.
  std::string to_string() const;

  // Structural equality of kinds, texts, spacing and delimiters; spans are
  // compared too when `with_spans` is set.
  bool equals(const TokenStream& other, bool with_spans) const;

 private:
  std::vector<TokenTree> trees_;
};

// Trait-like hook: anything with `void to_tokens(TokenStream&) const` prints
// into a stream; `tokens_of` makes a fresh stream from it.
template <class T>
TokenStream tokens_of(const T& node) {
  TokenStream out;
  node.to_tokens(out);
  return out;
}

}  // namespace vkd::syntax
