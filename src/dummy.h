// The anonymous constant that encloses every generated impl and brings the
// runtime library into scope as `_vekta`.
#pragma once

#include <optional>

#include "syntax/token.h"
#include "syntax/tree.h"

namespace vkd {

// `custom_path` is the container's `crate` path, or null for the library
// itself (`extern crate vekta as _vekta;`).
syntax::TokenStream wrap_in_const(const syntax::Path* custom_path, const syntax::TokenStream& code);

inline syntax::TokenStream wrap_in_const(const std::optional<syntax::Path>& custom_path,
                                         const syntax::TokenStream& code) {
  return wrap_in_const(custom_path ? &*custom_path : nullptr, code);
}

}  // namespace vkd
