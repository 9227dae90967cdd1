/*
 * Builds the generics that generated impls are declared with, by copying a syntax tree and adding
 * where-predicates or parameter bounds to the copy. Hand-written predicates are gathered from
 * field or variant attributes, while inferred ones come from FindTyParams, which walks the field
 * types and records the type parameters they use. The predicate builders end in
 * with_predicates_appended, so the item's own predicates stay in front. The functions share no
 * state, and a caller chains them by passing one result to the next.
 */
#include "bound.h"

#include <utility>
#include <variant>

#include "internals/ungroup.h"
#include "syntax/error.h"

namespace vkd::bound {

namespace ast = internals::ast;
namespace attr = internals::attr;
using syntax::GenericArgument;
using syntax::Generics;
using syntax::Lifetime;
using syntax::Path;
using syntax::Span;
using syntax::Tok;
using syntax::Type;
using syntax::TypePath;
using syntax::WherePredicate;

namespace {

// The empty first member means no qualified self, so the result is a plain path such as `T` and
// not `<T as Trait>::Item`.
Type path_type(Path path) { return Type{TypePath{std::nullopt, std::move(path)}}; }

// `#ty: #bound`, with one plain trait bound: no parentheses, no `?`, no
// `for<...>`.
WherePredicate bounded_by(Type ty, const Path& bound) {
  syntax::PredicateType predicate;
  predicate.bounded_ty = std::move(ty);
  predicate.colon = Tok(Span::call_site());
  syntax::TraitBound trait;
  trait.path = bound;
  predicate.bounds.push(syntax::TypeParamBound{std::move(trait)});
  return WherePredicate{std::move(predicate)};
}

Generics with_predicates_appended(const Generics& generics, const Predicates& predicates) {
  Generics copy = generics;
  // The reference points into the copy, so the pushes below leave the caller's generics untouched.
  auto& clause = copy.make_where_clause();
  for (const auto& predicate : predicates) clause.predicates.push(predicate);
  return copy;
}

}  // namespace

// The equals sign and the default type are cleared together, so `T: Clone = u8` becomes `T: Clone`
// with no stray `=`. Rust rejects parameter defaults on an impl.
Generics without_defaults(const Generics& generics) {
  Generics copy = generics;
  for (auto& param : copy.params) {
    if (auto* ty = param.type()) {
      ty->eq.reset();
      ty->default_type.reset();
    }
  }
  return copy;
}

Generics with_where_predicates(const Generics& generics, const Predicates& predicates) {
  return with_predicates_appended(generics, predicates);
}

Generics with_where_predicates_from_fields(const ast::Container& cont, const Generics& generics,
                                           const FieldPredicates& from_field) {
  Predicates predicates;
  for (const ast::Field* field : cont.data.all_fields()) {
    // An absent list and an empty one have the same effect here: neither adds a predicate.
    if (const auto& written = from_field(field->attrs))
      predicates.insert(predicates.end(), written->begin(), written->end());
  }
  return with_predicates_appended(generics, predicates);
}

Generics with_where_predicates_from_variants(const ast::Container& cont, const Generics& generics,
                                             const VariantPredicates& from_variant) {
  const auto* data = cont.data.as_enum();
  // A struct leaves before make_where_clause is reached, so its generics come back exactly as
  // given.
  if (!data) return generics;
  Predicates predicates;
  for (const auto& variant : data->variants) {
    if (const auto& written = from_variant(variant.attrs))
      predicates.insert(predicates.end(), written->begin(), written->end());
  }
  return with_predicates_appended(generics, predicates);
}

// ---------------------------------------------------------------------------
// FindTyParams

void FindTyParams::visit_field(const syntax::Field& field) {
  // Only the top of a field type counts as an associated-type use:
  // `T::Item` does, `Vec<T::Item>` does not.
  if (const auto* path = internals::ungroup(field.ty).as<TypePath>()) {
    // Ungrouping first lets a type wrapped in an invisible group be recognised too. With a
    // parameter `T`, `T::Item` matches, while a lone `T` has too few segments and is left to
    // visit_path.
    const auto& segments = path->path.segments;
    if (segments.size() >= 2 && all_params.count(segments.items.front().ident.text)) {
      associated_types.push_back(*path);
    }
  }
  // The walk still runs after an associated type was recorded, because its arguments may use other
  // parameters: `T::Assoc<U>` also marks `U`.
  visit_type(field.ty);
}

// The alternatives have different members, so the branches are chosen at compile time by the type
// held. Nested types recurse until a path is reached, and visit_path is where parameters get
// recorded.
void FindTyParams::visit_type(const Type& ty) {
  std::visit(
      [this](const auto& t) {
        using T = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<T, syntax::TypeArray>) {
          visit_type(*t.elem);  // the length is not a type
        } else if constexpr (std::is_same_v<T, syntax::TypeBareFn>) {
          for (const auto& input : t.inputs) visit_type(*input.ty);
          visit_return_type(t.output);
        } else if constexpr (std::is_same_v<T, syntax::TypeGroup> || std::is_same_v<T, syntax::TypeParen> ||
                             std::is_same_v<T, syntax::TypePtr> || std::is_same_v<T, syntax::TypeReference> ||
                             std::is_same_v<T, syntax::TypeSlice>) {
          visit_type(*t.elem);
        } else if constexpr (std::is_same_v<T, syntax::TypeImplTrait> || std::is_same_v<T, syntax::TypeTraitObject>) {
          for (const auto& bound : t.bounds) visit_type_param_bound(bound);
        } else if constexpr (std::is_same_v<T, syntax::TypeMacro>) {
          visit_macro(t.mac);
        } else if constexpr (std::is_same_v<T, TypePath>) {
          // In `<T as Trait>::Item` the parameter appears only in the qualified self, so without
          // this step `T` would be missed.
          if (t.qself) visit_type(*t.qself->ty);
          visit_path(t.path);
        } else if constexpr (std::is_same_v<T, syntax::TypeTuple>) {
          for (const auto& elem : t.elems) visit_type(elem);
        }
        // `_`, `!` and unparsed tokens name no parameter.
      },
      ty.v);
}

// The last segment is compared, so `std::marker::PhantomData<T>` is skipped as well, and returning
// here keeps its arguments from being visited.
void FindTyParams::visit_path(const Path& path) {
  // `PhantomData<T>` holds no `T`, so it needs no bound on `T`.
  if (!path.segments.empty() && path.segments.items.back().ident == "PhantomData") return;
  // Only a bare name can be the parameter: `::T` is a global path, and `T::Item` needs a bound on
  // the associated type rather than on `T`.
  if (!path.leading_colon && path.segments.size() == 1 && all_params.count(path.segments.items.front().ident.text)) {
    relevant_params.insert(path.segments.items.front().ident.text);
  }
  // For `Vec<T>` the name `Vec` is not a parameter, but its arguments lead back to visit_type and
  // so to `T`.
  for (const auto& segment : path.segments) visit_path_segment(segment);
}

void FindTyParams::visit_path_segment(const syntax::PathSegment& segment) { visit_path_arguments(segment.arguments); }

void FindTyParams::visit_path_arguments(const syntax::PathArguments& arguments) {
  if (const auto* angle = arguments.angle()) {
    for (const GenericArgument& arg : angle->args) {
      if (const auto* ty = std::get_if<syntax::Box<Type>>(&arg.v)) {
        visit_type(**ty);
      } else if (const auto* binding = std::get_if<syntax::AssocType>(&arg.v)) {
        visit_type(*binding->ty);
      }
      // Lifetimes, const arguments, `N = 3` and `Item: Bound` carry no type.
    }
  } else if (const auto* paren = arguments.paren()) {
    // The parenthesised form is that of `Fn(A) -> B`, where both the inputs and the output can use
    // parameters.
    for (const auto& input : paren->inputs) visit_type(input);
    visit_return_type(paren->output);
  }
}

void FindTyParams::visit_return_type(const syntax::ReturnType& output) {
  if (output.ty) visit_type(**output.ty);
}

void FindTyParams::visit_type_param_bound(const syntax::TypeParamBound& bound) {
  // A lifetime bound has no trait path and is passed over. For `dyn Fn(T)` the path's arguments
  // lead to `T`.
  if (const auto* trait = bound.trait()) visit_path(trait->path);
}

// ---------------------------------------------------------------------------

Generics with_bound(const ast::Container& cont, const Generics& generics, const FieldFilter& filter,
                    const Path& bound) {
  // The parameter names must be complete before a field is visited, because the visitor looks them
  // up as it walks. With `<T: Iterator, U>` and fields `a: Vec<U>` and `b: T::Item`, the result
  // gains `U: bound` and `T::Item: bound`, but nothing for `T` itself.
  FindTyParams visitor;
  for (const auto& param : generics.params) {
    if (const auto* ty = param.type()) visitor.all_params.insert(ty->ident.text);
  }

  if (const auto* data = cont.data.as_enum()) {
    for (const auto& variant : data->variants) {
      for (const auto& field : variant.fields) {
        if (filter(field.attrs, &variant.attrs)) visitor.visit_field(*field.node);
      }
    }
  } else if (const auto* data = cont.data.as_struct()) {
    for (const auto& field : data->fields) {
      if (filter(field.attrs, nullptr)) visitor.visit_field(*field.node);
    }
  }

  Predicates predicates;
  // Walking the parameters rather than the set keeps declaration order: for `<U, T>` the set would
  // yield `T` first.
  for (const auto& param : generics.params) {
    const auto* ty = param.type();
    if (ty && visitor.relevant_params.count(ty->ident.text)) {
      predicates.push_back(bounded_by(path_type(Path::from_ident(ty->ident)), bound));
    }
  }
  // Repeats are not merged, so two fields of type `T::Item` give the same predicate twice.
  for (const auto& associated : visitor.associated_types) predicates.push_back(bounded_by(Type{associated}, bound));
  return with_predicates_appended(generics, predicates);
}

Type type_of_item(const ast::Container& cont) {
  syntax::AngleBracketedArgs args;
  args.lt = Tok(Span::call_site());
  args.gt = Tok(Span::call_site());
  // The item's own generics are read, not an extended copy, so a lifetime added by
  // with_lifetime_bound does not become an argument. Only names are taken: `T: Clone` is passed as
  // `T`.
  for (const auto& param : cont.generics->params) {
    if (const auto* lifetime = param.lifetime()) {
      args.args.push(GenericArgument{lifetime->lifetime});
    } else if (const auto* ty = param.type()) {
      args.args.push(GenericArgument{syntax::Box<Type>(path_type(Path::from_ident(ty->ident)))});
    } else {
      syntax::abort_expansion("Vekta does not support const generics yet");
    }
  }
  Path path = Path::from_ident(cont.ident);
  // A path made from one identifier has a single segment, so front() is the item's name and the
  // arguments attach to it.
  path.segments.items.front().arguments.v = std::move(args);
  return path_type(std::move(path));
}

Generics with_self_bound(const ast::Container& cont, const Generics& generics, const Path& bound) {
  return with_predicates_appended(generics, {bounded_by(type_of_item(cont), bound)});
}

Generics with_lifetime_bound(const Generics& generics, std::string_view lifetime) {
  // The name is stored without its apostrophe. The empty check must come first, as front() on an
  // empty view is undefined.
  if (!lifetime.empty() && lifetime.front() == '\'') lifetime.remove_prefix(1);
  const Lifetime bound(lifetime, Span::call_site());

  // Bounds are added before the new parameter is inserted, so it is not bounded by itself. With
  // "'__a", `<'a, T: Clone>` becomes `<'__a, 'a: '__a, T: Clone + '__a>`. Const parameters take no
  // lifetime bound and are carried over as they are.
  Generics copy = generics;
  for (auto& param : copy.params) {
    if (auto* lt = param.lifetime()) {
      if (!lt->colon) lt->colon = Tok(Span::call_site());
      lt->bounds.push(bound);
    } else if (auto* ty = param.type()) {
      if (!ty->colon) ty->colon = Tok(Span::call_site());
      ty->bounds.push(syntax::TypeParamBound{bound});
    }
  }

  // The new parameter goes first; the parameters after it keep their own
  // separators.
  syntax::Punctuated<syntax::GenericParam> params;
  params.items.reserve(copy.params.size() + 1);
  params.items.push_back(syntax::GenericParam{syntax::LifetimeParam(bound)});
  // A separator is needed only when something follows. Two parameters with one comma end up as
  // three with two, and a trailing comma survives.
  if (!copy.params.empty()) params.puncts.push_back(Tok(Span::call_site()));
  for (auto& param : copy.params.items) params.items.push_back(std::move(param));
  for (auto& punct : copy.params.puncts) params.puncts.push_back(punct);
  copy.params = std::move(params);
  // An item without generics has no angle brackets yet, and the new parameter needs them.
  if (!copy.lt) copy.lt = Tok(Span::call_site());
  if (!copy.gt) copy.gt = Tok(Span::call_site());
  return copy;
}

}  // namespace vkd::bound
