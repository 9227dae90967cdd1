/*
 * Turns a fragment into tokens for its place in the output: Expr and Match put a block in braces,
 * while Stmts appends either kind unchanged.
 */
#include "fragment.h"

namespace vkd::fragment {

using syntax::Delimiter;
using syntax::Spacing;
using syntax::Span;
using syntax::TokenStream;
using syntax::TokenTree;

void Expr::to_tokens(TokenStream& out) const {
  if (fragment.kind == Fragment::Expression) {
    out.append(fragment.tokens);
  } else {
    out.push_group(Delimiter::Brace, fragment.tokens, Span::call_site());
  }
}

void Stmts::to_tokens(TokenStream& out) const { out.append(fragment.tokens); }

void Match::to_tokens(TokenStream& out) const {
  if (fragment.kind == Fragment::Expression) {
    out.append(fragment.tokens);
    // Without this comma the next arm's pattern would run on from the expression.
    out.push(TokenTree::punct(',', Spacing::Alone, Span::call_site()));
  } else {
    out.push_group(Delimiter::Brace, fragment.tokens, Span::call_site());
  }
}

}  // namespace vkd::fragment
