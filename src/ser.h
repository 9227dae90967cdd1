// The Serialize generator.
#pragma once

#include "syntax/error.h"
#include "syntax/token.h"
#include "syntax/tree.h"

namespace vkd::ser {

// Rewrites `Self` in the input, builds the model, checks it and writes the
// `Serialize` impl inside its anonymous constant, or returns every
// diagnostic combined.
syntax::Result<syntax::TokenStream> expand_derive_serialize(syntax::DeriveInput& input);

}  // namespace vkd::ser
