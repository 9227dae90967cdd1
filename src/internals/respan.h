// Giving every token of a stream one span.
#pragma once

#include "syntax/token.h"

namespace vkd::internals {

// A copy of `stream` in which every token, and every group with its
// contents, carries `span`.
syntax::TokenStream respan(const syntax::TokenStream& stream, syntax::Span span);

}  // namespace vkd::internals
