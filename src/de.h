// The Deserialize generator.
#pragma once

#include "syntax/error.h"
#include "syntax/token.h"
#include "syntax/tree.h"

namespace vkd::de {

// Rewrites `Self` in the input, builds the model, checks it and writes the
// `Deserialize<'de>` impl inside its anonymous constant, or returns every
// diagnostic combined.
syntax::Result<syntax::TokenStream> expand_derive_deserialize(syntax::DeriveInput& input);

}  // namespace vkd::de
