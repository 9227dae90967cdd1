// Validation of combinations of settings that no single attribute parser can
// judge. Runs as the last step of building the model; every problem is
// recorded in the context and the checks go on.
#pragma once

#include <string>

#include "internals/ast.h"
#include "internals/ctxt.h"

namespace vkd::internals::check {

// Runs every check in a fixed order. May mark one field of a transparent
// struct as the field it forwards to (chosen by the rule of `derive`).
void check(const Ctxt& cx, ast::Container& cont, DeriveKind derive);

// How messages name a field: `name` in backticks, or #0, #1, ... by position.
std::string member_message(const ast::Member& member);

// Whether a transparent struct may forward to this field under `derive`.
bool allow_transparent(const ast::Field& field, DeriveKind derive);

}  // namespace vkd::internals::check
