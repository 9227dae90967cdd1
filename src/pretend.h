// Code for remote derives that names every field of the local item in a
// pattern and builds every variant, in match arms that never run (the
// matched value is always `None`). Without it the local item's fields and
// variants would look unused, since the generated functions work on the
// remote type.
#pragma once

#include <vector>

#include "internals/ast.h"
#include "syntax/token.h"

namespace vkd {

// The field match, then one match per enum variant.
syntax::TokenStream pretend_used(const internals::ast::Container& cont, bool is_packed);

// Every field in a pattern. A packed struct's fields are reached through
// `addr_of!` instead of being bound, since a reference to them may be
// unaligned.
syntax::TokenStream pretend_fields_used(const internals::ast::Container& cont, bool is_packed);
syntax::TokenStream pretend_fields_used_struct(const internals::ast::Container& cont,
                                               const std::vector<internals::ast::Field>& fields);
syntax::TokenStream pretend_fields_used_struct_packed(const internals::ast::Container& cont,
                                                      const std::vector<internals::ast::Field>& fields);
syntax::TokenStream pretend_fields_used_enum(const internals::ast::Container& cont,
                                             const std::vector<internals::ast::Variant>& variants);

// Every variant constructed; nothing for a struct.
syntax::TokenStream pretend_variants_used(const internals::ast::Container& cont);

}  // namespace vkd
