/*
 * Builds a new stream depth first: a group is rebuilt around its recoloured contents, any other
 * token is copied and given the span, and the input stays unchanged.
 */
#include "internals/respan.h"

namespace vkd::internals {

syntax::TokenStream respan(const syntax::TokenStream& stream, syntax::Span span) {
  syntax::TokenStream out;
  out.reserve(stream.size());
  for (const syntax::TokenTree& tree : stream) {
    if (tree.is_group()) {
      out.push(syntax::TokenTree::group(tree.delimiter(), respan(tree.stream(), span), span));
    } else {
      syntax::TokenTree copy = tree;
      copy.set_span(span);
      out.push(std::move(copy));
    }
  }
  return out;
}

}  // namespace vkd::internals
