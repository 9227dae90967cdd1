// The paths by which generated code names the type being serialized or
// deserialized: the item itself, or the remote type it mirrors.
#pragma once

#include "internals/ast.h"
#include "syntax/tree.h"

namespace vkd {

// Type position: the item's bare name, or the remote path with every `::`
// before a top-level `<` removed (`a::B<T>`).
syntax::Path this_type(const internals::ast::Container& cont);

// Expression position: the item's bare name, or the remote path with a `::`
// before every top-level `<` (`a::B::<T>`).
syntax::Path this_value(const internals::ast::Container& cont);

}  // namespace vkd
