// Looking through the invisible-delimiter groups that macro expansion wraps
// around types.
#pragma once

#include "syntax/tree.h"

namespace vkd::internals {

// The type inside any number of nested invisible groups; the type itself when
// it is not such a group. Parentheses and references are not looked through.
const syntax::Type& ungroup(const syntax::Type& ty);

}  // namespace vkd::internals
