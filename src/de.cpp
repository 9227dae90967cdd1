/*
 * Replaces the receiver in the input before building the container model, since that model keeps
 * pointers into the input, and returns the errors gathered in one Ctxt as a single failure.
 */
#include "de.h"

#include <optional>

#include "internals/ast.h"
#include "internals/ctxt.h"
#include "internals/receiver.h"

namespace vkd::de {

syntax::Result<syntax::TokenStream> expand_derive_deserialize(syntax::DeriveInput& input) {
  internals::replace_receiver(input);
  internals::Ctxt cx;
  std::optional<internals::ast::Container> cont =
      internals::ast::Container::from_ast(cx, input, internals::DeriveKind::Deserialize);
  (void)cont;  // the Deserialize impl is not generated yet
  if (auto err = cx.check()) return std::move(*err);
  return syntax::TokenStream{};
}

}  // namespace vkd::de
