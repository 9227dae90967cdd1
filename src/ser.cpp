#include "ser.h"

#include "internals/ctxt.h"

namespace vkd::ser {

syntax::Result<syntax::TokenStream> expand_derive_serialize(syntax::DeriveInput& input) {
  (void)input;
  internals::Ctxt cx;
  if (auto err = cx.check()) return std::move(*err);
  return syntax::TokenStream{};
}

}  // namespace vkd::ser
