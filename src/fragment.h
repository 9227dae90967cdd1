// Pieces of generated code as the generators hand them to each other, and the
// wrappers that decide how a piece is written where it is interpolated: as an
// operand, as a function body, or as the body of a match arm.
#pragma once

#include <cstdint>

#include "syntax/token.h"

namespace vkd::fragment {

struct Fragment {
  enum Kind : uint8_t {
    Expression,  // the tokens of exactly one expression
    Block,       // statements then a final expression, without the braces
  };
  Kind kind = Expression;
  syntax::TokenStream tokens;
};

// A fragment used as an operand inside a larger expression: a block gets
// braces.
struct Expr {
  Fragment fragment;
  void to_tokens(syntax::TokenStream& out) const;
};

// A fragment used as a function body: the tokens as they are.
struct Stmts {
  Fragment fragment;
  void to_tokens(syntax::TokenStream& out) const;
};

// A fragment used as a match-arm body: an expression gets a trailing comma,
// a block gets braces and no comma, so arms concatenate without separators.
struct Match {
  Fragment fragment;
  void to_tokens(syntax::TokenStream& out) const;
};

}  // namespace vkd::fragment
