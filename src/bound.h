// The generics a generated impl is declared with: the item's own generics
// without parameter defaults, plus hand-written predicates from `bound`
// attributes, plus `T: Trait` predicates inferred for the type parameters
// that the relevant fields use. Every operation returns a new copy.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "internals/ast.h"
#include "internals/attr.h"
#include "syntax/tree.h"

namespace vkd::bound {

using Predicates = std::vector<syntax::WherePredicate>;

// Whether a field's type parameters need the bound; the variant's settings
// are given for a field of an enum variant, null for a struct field.
using FieldFilter = std::function<bool(const internals::attr::Field&, const internals::attr::Variant*)>;
// A field's or variant's hand-written predicates, absent when no `bound`
// attribute was written.
using FieldPredicates = std::function<const std::optional<Predicates>&(const internals::attr::Field&)>;
using VariantPredicates = std::function<const std::optional<Predicates>&(const internals::attr::Variant&)>;

// No type parameter keeps its default; const parameters keep theirs.
syntax::Generics without_defaults(const syntax::Generics& generics);

// The predicates appended, in order, after the item's own.
syntax::Generics with_where_predicates(const syntax::Generics& generics, const Predicates& predicates);

// Every field's hand-written predicates appended, fields in `all_fields`
// order.
syntax::Generics with_where_predicates_from_fields(const internals::ast::Container& cont,
                                                   const syntax::Generics& generics, const FieldPredicates& from_field);

// Every variant's hand-written predicates appended; an unchanged copy for a
// struct.
syntax::Generics with_where_predicates_from_variants(const internals::ast::Container& cont,
                                                     const syntax::Generics& generics,
                                                     const VariantPredicates& from_variant);

// `T: #bound` for every type parameter that a field accepted by `filter`
// uses on its own, in parameter order, then `T::Assoc: #bound` for every
// field whose type is an associated type of a parameter.
syntax::Generics with_bound(const internals::ast::Container& cont, const syntax::Generics& generics,
                            const FieldFilter& filter, const syntax::Path& bound);

// The item's own type bounded: `Item<'a, T>: #bound`.
syntax::Generics with_self_bound(const internals::ast::Container& cont, const syntax::Generics& generics,
                                 const syntax::Path& bound);

// A new first lifetime parameter (`lifetime` written with its apostrophe,
// such as "'__a") that every lifetime and type parameter is bounded by.
syntax::Generics with_lifetime_bound(const syntax::Generics& generics, std::string_view lifetime);

// The item's type with its parameters as arguments: `Item<'a, T>`, `Item<>`.
// Aborts the expansion on a const parameter.
syntax::Type type_of_item(const internals::ast::Container& cont);

// Walks field types for the type parameters they use.
struct FindTyParams {
  // Every type parameter of the generics being bounded.
  std::set<std::string> all_params;
  // Those a visited type uses as a lone path (`T`, `Vec<T>`, `&T`).
  std::set<std::string> relevant_params;
  // Field types that are an associated type of a parameter (`T::Item`), in
  // the order found, duplicates kept.
  std::vector<syntax::TypePath> associated_types;

  void visit_field(const syntax::Field& field);
  void visit_type(const syntax::Type& ty);
  void visit_path(const syntax::Path& path);
  void visit_path_segment(const syntax::PathSegment& segment);
  void visit_path_arguments(const syntax::PathArguments& arguments);
  void visit_return_type(const syntax::ReturnType& output);
  void visit_type_param_bound(const syntax::TypeParamBound& bound);
  // Macro invocations are opaque: their tokens are not types.
  void visit_macro(const syntax::Macro&) {}
};

}  // namespace vkd::bound
