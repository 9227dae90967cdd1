/*
 * Makes token trees, joins streams, and turns streams into text or compares them. Identifiers,
 * puncts and literals are built through one shared helper; a group instead moves its inner stream
 * behind a shared pointer to const, so copies of a group share that stream. Printing and
 * comparison both walk the trees recursively by way of `stream()`. Printing also passes one
 * spacing flag by reference from token to token, so the gap before a token depends on the token
 * written before it.
 */
#include "syntax/token.h"

#include <utility>

namespace vkd::syntax {

TokenTree TokenTree::leaf(Kind kind, std::string_view text, Span span) {
  TokenTree t;
  t.kind_ = kind;
  t.text_ = text;
  t.span_ = span;
  return t;
}

TokenTree TokenTree::ident(std::string_view text, Span span, bool raw) {
  TokenTree t = leaf(Kind::Ident, text, span);
  t.raw_ = raw;
  return t;
}

TokenTree TokenTree::punct(char ch, Spacing spacing, Span span) {
  // The view points at the parameter `ch`, which ends with this call; the tree's `text_` is a
  // string and keeps its own copy.
  TokenTree t = leaf(Kind::Punct, std::string_view(&ch, 1), span);
  t.spacing_ = spacing;
  return t;
}

TokenTree TokenTree::literal(std::string_view source_text, Span span) { return leaf(Kind::Literal, source_text, span); }

TokenTree TokenTree::group(Delimiter delim, TokenStream stream, Span span) {
  TokenTree t;
  t.kind_ = Kind::Group;
  t.delim_ = delim;
  t.span_ = span;
  t.inner_ = std::make_shared<const TokenStream>(std::move(stream));
  return t;
}

const TokenStream& TokenTree::stream() const {
  static const TokenStream empty_stream;
  return inner_ ? *inner_ : empty_stream;
}

void TokenStream::append(const TokenStream& other) {
  if (&other == this) {  // a vector cannot insert a range of itself
    size_t n = trees_.size();
    trees_.reserve(2 * n);  // nothing moves while the copies are pushed
    // `n` was fixed before the first push, so only the original trees are copied and the loop
    // ends: [a, b] becomes [a, b, a, b].
    for (size_t i = 0; i < n; ++i) trees_.push_back(trees_[i]);
    return;
  }
  trees_.insert(trees_.end(), other.trees_.begin(), other.trees_.end());
}

void TokenStream::append(TokenStream&& other) {
  if (trees_.empty()) {
    trees_ = std::move(other.trees_);
    return;
  }
  trees_.insert(trees_.end(), std::make_move_iterator(other.trees_.begin()),
                std::make_move_iterator(other.trees_.end()));
}

void TokenStream::push_op(std::string_view op, Span span) {
  for (size_t i = 0; i < op.size(); ++i)
    push(TokenTree::punct(op[i], i + 1 < op.size() ? Spacing::Joint : Spacing::Alone, span));
}

void TokenStream::push_op(std::string_view op, const Span* spans) {
  for (size_t i = 0; i < op.size(); ++i)
    push(TokenTree::punct(op[i], i + 1 < op.size() ? Spacing::Joint : Spacing::Alone, spans[i]));
}

namespace {

// Appends the trees of `stream`; `pending_space` says whether the next token
// must be preceded by a space (false at the start and after a joint punct).
void print_stream(const TokenStream& stream, std::string& out, bool& pending_space) {
  for (const TokenTree& tree : stream) {
    // An undelimited group leaves no mark in the text: its contents share the caller's flag, so
    // they are spaced as if they stood in the outer stream.
    if (tree.is_group() && tree.delimiter() == Delimiter::None) {
      print_stream(tree.stream(), out, pending_space);
      continue;
    }
    if (pending_space) out += ' ';
    pending_space = true;
    switch (tree.kind()) {
      case TokenTree::Kind::Ident:
        if (tree.is_raw()) out += "r#";
        out += tree.text();
        break;
      case TokenTree::Kind::Literal:
        out += tree.text();
        break;
      case TokenTree::Kind::Punct:
        out += tree.punct_char();
        // In `a -> b` the joint `-` clears the flag, so `>` follows directly; `>` is alone and
        // leaves it set, so `b` gets its space.
        if (tree.spacing() == Spacing::Joint) pending_space = false;
        break;
      case TokenTree::Kind::Group: {
        char open = '(', close = ')';
        if (tree.delimiter() == Delimiter::Brace) open = '{', close = '}';
        if (tree.delimiter() == Delimiter::Bracket) open = '[', close = ']';
        out += open;
        // No space follows the opening delimiter, while the outer flag stays set for whatever
        // comes after the group: `f(a) b` prints as `f (a) b`.
        bool inner_space = false;
        print_stream(tree.stream(), out, inner_space);
        out += close;
        break;
      }
    }
  }
}

// Declared ahead because the two comparisons call each other, one level of nesting at a time.
bool trees_equal(const TokenTree& a, const TokenTree& b, bool with_spans);

bool streams_equal(const TokenStream& a, const TokenStream& b, bool with_spans) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!trees_equal(a[i], b[i], with_spans)) return false;
  return true;
}

bool trees_equal(const TokenTree& a, const TokenTree& b, bool with_spans) {
  if (a.kind() != b.kind()) return false;
  if (with_spans && !(a.span() == b.span())) return false;
  switch (a.kind()) {
    case TokenTree::Kind::Ident:
      return a.text() == b.text() && a.is_raw() == b.is_raw();
    case TokenTree::Kind::Literal:
      return a.text() == b.text();
    case TokenTree::Kind::Punct:
      return a.text() == b.text() && a.spacing() == b.spacing();
    case TokenTree::Kind::Group:
      return a.delimiter() == b.delimiter() && streams_equal(a.stream(), b.stream(), with_spans);
  }
  return false;
}

}  // namespace

std::string TokenStream::to_string() const {
  std::string out;
  bool pending_space = false;
  print_stream(*this, out, pending_space);
  return out;
}

bool TokenStream::equals(const TokenStream& other, bool with_spans) const {
  return streams_equal(*this, other, with_spans);
}

}  // namespace vkd::syntax
