#include "de.h"

#include "internals/ctxt.h"

namespace vkd::de {

syntax::Result<syntax::TokenStream> expand_derive_deserialize(syntax::DeriveInput& input) {
  (void)input;
  internals::Ctxt cx;
  if (auto err = cx.check()) return std::move(*err);
  return syntax::TokenStream{};
}

}  // namespace vkd::de
