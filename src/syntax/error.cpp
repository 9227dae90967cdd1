/*
 * Builds, merges and renders error messages, and raises the exception that stops an expansion.
 */
#include "syntax/error.h"

#include "syntax/literal.h"

namespace vkd::syntax {

Error Error::spanned_by(const TokenStream& tokens, std::string message) {
  // front() and back() below need at least one tree.
  if (tokens.empty()) return Error(Span::call_site(), std::move(message));
  return Error(tokens.front().span(), tokens.back().span(), std::move(message));
}

void Error::combine(Error other) {
  messages_.insert(messages_.end(), std::make_move_iterator(other.messages_.begin()),
                   std::make_move_iterator(other.messages_.end()));
}

TokenStream Error::to_compile_error() const {
  TokenStream out;
  out.reserve(messages_.size() * 8);
  for (const ErrorMessage& m : messages_) {
    // ::core::compile_error!{"message"}
    out.push(TokenTree::punct(':', Spacing::Joint, m.start));
    // Joint followed by Alone makes the two colons read as one `::`.
    out.push(TokenTree::punct(':', Spacing::Alone, m.start));
    out.push(TokenTree::ident("core", m.start));
    out.push(TokenTree::punct(':', Spacing::Joint, m.start));
    out.push(TokenTree::punct(':', Spacing::Alone, m.start));
    out.push(TokenTree::ident("compile_error", m.start));
    out.push(TokenTree::punct('!', Spacing::Alone, m.start));
    TokenStream body;
    body.push(make_string_literal(m.text, m.end));
    // The path tokens carry the start span and the body the end span, so the invocation as a whole
    // covers the message's range.
    out.push(TokenTree::group(Delimiter::Brace, std::move(body), m.end));
  }
  return out;
}

void abort_expansion(std::string message) { throw Abort{std::move(message)}; }

}  // namespace vkd::syntax
