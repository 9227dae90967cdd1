/*
 * Rewrites `Self` inside a derive input to the item's own type, in place. `replace_receiver`
 * prints that type once as tokens and sends a visitor through the generics and then the data. The
 * visitor descends through types, paths, bounds and array length expressions, and replaces at two
 * points: `visit_type_mut` swaps a type that is just `Self`, and `self_to_qself` handles paths
 * that begin with it. Each replacement is parsed afresh from the tokens, with the span of the
 * `Self` it stands for.
 */
#include "internals/receiver.h"

#include <type_traits>
#include <utility>
#include <variant>

#include "internals/respan.h"
#include "syntax/error.h"
#include "syntax/parse.h"

namespace vkd::internals {

namespace {

// `S` or `S<'a, T, N>`: lifetimes first, then type and const parameters,
// each group in declaration order; no bounds, no defaults.
syntax::TokenStream self_type_tokens(const syntax::DeriveInput& input) {
  syntax::TokenStream out;
  input.ident.to_tokens(out);
  const syntax::Generics& generics = input.generics;
  // An item without parameters prints as its bare name, without an empty `<>`.
  if (generics.params.empty()) return out;

  std::vector<syntax::TokenStream> names;
  for (const syntax::GenericParam& param : generics.params) {
    if (const auto* lifetime = param.lifetime()) names.push_back(syntax::tokens_of(lifetime->lifetime));
  }
  // Types and constants share one loop so that they keep their order relative to each other:
  // `<const N: usize, T>` prints as `<N, T>`.
  for (const syntax::GenericParam& param : generics.params) {
    if (const auto* type = param.type()) {
      names.push_back(syntax::tokens_of(type->ident));
    } else if (const auto* konst = param.const_param()) {
      names.push_back(syntax::tokens_of(konst->ident));
    }
  }
  const syntax::Span call_site = syntax::Span::call_site();
  out.push(syntax::TokenTree::punct('<', syntax::Spacing::Alone, call_site));
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out.push(syntax::TokenTree::punct(',', syntax::Spacing::Alone, call_site));
    out.append(names[i]);
  }
  out.push(syntax::TokenTree::punct('>', syntax::Spacing::Alone, call_site));
  return out;
}

// A path that is exactly the identifier `Self`: no leading `::`, one
// segment, no generic arguments.
bool is_bare_self(const syntax::Path& path) {
  const syntax::Ident* ident = path.get_ident();
  return ident && !ident->raw && ident->text == "Self";
}

}  // namespace

void replace_receiver(syntax::DeriveInput& input) {
  // Made from the item's name and its parameter names alone, which the visitor does not change, so
  // the same tokens serve for every replacement.
  const syntax::TokenStream self_type = self_type_tokens(input);
  ReplaceReceiver visitor(self_type);
  visitor.visit_generics_mut(input.generics);
  visitor.visit_data_mut(input.data);
}

// Parses on each call because each result carries a different span; errors about the inserted type
// then point at the `Self` the user wrote. The tokens come from the item itself, so a failure to
// parse is treated as an internal error.
syntax::Type ReplaceReceiver::self_ty(syntax::Span span) const {
  syntax::Result<syntax::Type> ty = syntax::parse_type(respan(self_type_tokens_, span));
  if (!ty) syntax::abort_expansion("the item's own type does not parse as a type");
  return std::move(ty).value();
}

// Turns `Self::Item` in `S<T>` into `<S<T>>::Item`. Paths that do not start with a plain `Self`
// are left untouched, and a path of `Self` alone goes to `self_to_expr_path` and gets no
// qualifier.
void ReplaceReceiver::self_to_qself(std::optional<syntax::QSelf>& qself, syntax::Path& path) const {
  // The test for no segments must come before `front()`; a leading `::` means that the path does
  // not start at the receiver.
  if (path.leading_colon || path.segments.empty()) return;
  const syntax::Ident& first = path.segments.items.front().ident;
  if (first.raw || first.text != "Self") return;

  if (path.segments.size() == 1) {
    self_to_expr_path(path);
    return;
  }

  // Copied out because `first` refers to the segment that is erased below.
  const syntax::Span span = first.span;
  syntax::QSelf q;
  q.lt = syntax::Tok(span);
  q.ty = self_ty(span);
  // Zero means that no segment of the path belongs inside the angle brackets, as there is no `as
  // Trait` part.
  q.position = 0;
  q.gt = syntax::Tok(span);
  qself = std::move(q);

  // The `::` that followed `Self` becomes the leading `::` of what remains.
  path.leading_colon = path.segments.puncts.front();
  // Segment and separator go together to keep the list well formed: `Self::A::B` has three
  // segments and two separators, and leaves two and one. The separator must already be copied to
  // `leading_colon`.
  path.segments.items.erase(path.segments.items.begin());
  path.segments.puncts.erase(path.segments.puncts.begin());
}

void ReplaceReceiver::self_to_expr_path(syntax::Path& path) const {
  const syntax::Span span = path.segments.items.front().ident.span;
  syntax::Type self = self_ty(span);
  syntax::TypePath* self_path = self.as<syntax::TypePath>();
  if (!self_path) syntax::abort_expansion("the item's own type is not a path");
  // In an expression `S<T>` would read as a comparison, so generic arguments need the form
  // `S::<T>`. Segments without arguments, or already with the `::`, stay as they are.
  for (syntax::PathSegment& segment : self_path->path.segments) {
    syntax::AngleBracketedArgs* args = segment.arguments.angle();
    if (args && !args->args.empty() && !args->colon2) args->colon2 = syntax::Colon2(syntax::Span::call_site());
  }
  path = std::move(self_path->path);
}

// Rewrites the bounds on type parameters, and both sides of where predicates on types. In `where
// Self: From<Vec<Self>>` both uses of `Self` are replaced.
void ReplaceReceiver::visit_generics_mut(syntax::Generics& generics) const {
  for (syntax::GenericParam& param : generics.params) {
    if (syntax::TypeParam* type = param.type()) {
      for (syntax::TypeParamBound& bound : type->bounds) visit_type_param_bound_mut(bound);
    }
  }
  if (!generics.where_clause) return;
  for (syntax::WherePredicate& predicate : generics.where_clause->predicates) {
    if (auto* type_predicate = std::get_if<syntax::PredicateType>(&predicate.v)) {
      visit_type_mut(type_predicate->bounded_ty);
      for (syntax::TypeParamBound& bound : type_predicate->bounds) visit_type_param_bound_mut(bound);
    }
  }
}

void ReplaceReceiver::visit_data_mut(std::variant<syntax::DataStruct, syntax::DataEnum, syntax::DataUnion>& data) const {
  if (auto* data_struct = std::get_if<syntax::DataStruct>(&data)) {
    for (syntax::Field& field : data_struct->fields.fields) visit_type_mut(field.ty);
  } else if (auto* data_enum = std::get_if<syntax::DataEnum>(&data)) {
    for (syntax::Variant& variant : data_enum->variants) {
      for (syntax::Field& field : variant.fields.fields) visit_type_mut(field.ty);
    }
  }
  // A union is refused later; its fields are left as written.
}

// The entry point for every nested type. `Self` alone is caught here, before the path code, so
// that in type position it becomes `S<T>` without the extra `::` that `self_to_expr_path` would
// add.
void ReplaceReceiver::visit_type_mut(syntax::Type& ty) const {
  if (auto* path = ty.as<syntax::TypePath>(); path && !path->qself && is_bare_self(path->path)) {
    // Read before the assignment, which destroys the node that holds it.
    const syntax::Span span = path->path.segments.items.front().ident.span;
    ty = self_ty(span);
    // The inserted type holds only the item's name and parameters, so there is no `Self` left in
    // it to visit.
    return;
  }
  visit_type_mut_impl(ty);
}

// Takes one level apart and hands the parts back to `visit_type_mut`, so a bare `Self` is found at
// any depth: `&[Self]` passes through the reference and the slice and becomes `&[S]`.
void ReplaceReceiver::visit_type_mut_impl(syntax::Type& ty) const {
  std::visit(
      [&](auto& node) {
        using Node = std::decay_t<decltype(node)>;
        if constexpr (std::is_same_v<Node, syntax::TypePath>) {
          visit_type_path_mut(node);
        } else if constexpr (std::is_same_v<Node, syntax::TypeArray>) {
          visit_type_mut(*node.elem);
          // The length is an expression, not a type, and may name the receiver as well: `[u8;
          // Self::N]` becomes `[u8; <S>::N]`.
          visit_expr_mut(*node.len);
        } else if constexpr (std::is_same_v<Node, syntax::TypeBareFn>) {
          for (syntax::BareFnArg& arg : node.inputs) visit_type_mut(*arg.ty);
          visit_return_type_mut(node.output);
        } else if constexpr (std::is_same_v<Node, syntax::TypeGroup> || std::is_same_v<Node, syntax::TypeParen> ||
                             std::is_same_v<Node, syntax::TypeSlice> || std::is_same_v<Node, syntax::TypePtr> ||
                             std::is_same_v<Node, syntax::TypeReference>) {
          visit_type_mut(*node.elem);
        } else if constexpr (std::is_same_v<Node, syntax::TypeImplTrait> ||
                             std::is_same_v<Node, syntax::TypeTraitObject>) {
          for (syntax::TypeParamBound& bound : node.bounds) visit_type_param_bound_mut(bound);
        } else if constexpr (std::is_same_v<Node, syntax::TypeTuple>) {
          for (syntax::Type& elem : node.elems) visit_type_mut(elem);
        } else if constexpr (std::is_same_v<Node, syntax::TypeMacro>) {
          visit_macro_mut(node.mac);
        }
        // `_`, `!` and verbatim tokens hold nothing to rewrite.
      },
      ty.v);
}

void ReplaceReceiver::visit_type_path_mut(syntax::TypePath& ty) const { visit_type_path_mut_impl(ty); }

void ReplaceReceiver::visit_type_path_mut_impl(syntax::TypePath& ty) const {
  // A path that already has a qualifier, such as `<Self as Trait>::Item`, keeps its shape; the
  // next line then replaces the `Self` inside the brackets.
  if (!ty.qself) self_to_qself(ty.qself, ty.path);
  if (ty.qself) visit_type_mut(*ty.qself->ty);
  // Comes last so that it works on the path as rewritten, reaching the generic arguments of the
  // segments that remain.
  visit_path_mut(ty.path);
}

void ReplaceReceiver::visit_expr_path_mut(syntax::ExprPath& expr) const { visit_expr_path_mut_impl(expr); }

void ReplaceReceiver::visit_expr_path_mut_impl(syntax::ExprPath& expr) const {
  // The same steps as for type paths, but a lone `Self` does arrive here and is replaced as a
  // whole path, with `::` before its arguments.
  if (!expr.qself) self_to_qself(expr.qself, expr.path);
  if (expr.qself) visit_type_mut(*expr.qself->ty);
  visit_path_mut(expr.path);
}

void ReplaceReceiver::visit_path_mut(syntax::Path& path) const {
  for (syntax::PathSegment& segment : path.segments) visit_path_arguments_mut(segment.arguments);
}

void ReplaceReceiver::visit_path_arguments_mut(syntax::PathArguments& arguments) const {
  if (syntax::AngleBracketedArgs* angle = arguments.angle()) {
    for (syntax::GenericArgument& arg : angle->args) {
      // Covers plain arguments as in `Vec<Self>`; the branch below covers the type bound to a
      // name, as in `Iterator<Item = Self>`.
      if (auto* ty = std::get_if<syntax::Box<syntax::Type>>(&arg.v)) {
        visit_type_mut(**ty);
      } else if (auto* binding = std::get_if<syntax::AssocType>(&arg.v)) {
        visit_type_mut(*binding->ty);
      }
      // Lifetimes, const arguments and `Item: Bound` constraints are left alone.
    }
  } else if (syntax::ParenthesizedArgs* paren = arguments.paren()) {
    // The call form of a bound: in `Fn(Self) -> Self` the inputs and the result are both
    // rewritten.
    for (syntax::Type& input : paren->inputs) visit_type_mut(input);
    visit_return_type_mut(paren->output);
  }
}

void ReplaceReceiver::visit_return_type_mut(syntax::ReturnType& ret) const {
  // Empty when the signature has no `->`.
  if (ret.ty) visit_type_mut(**ret.ty);
}

void ReplaceReceiver::visit_type_param_bound_mut(syntax::TypeParamBound& bound) const {
  // The trait path itself is never rewritten, only its generic arguments.
  if (syntax::TraitBound* trait = bound.trait()) visit_path_mut(trait->path);
}

// Entered from array lengths, then recursive. For `Self::N + 1` the binary case visits the path on
// the left, which is rewritten, and the literal on the right, which falls through unchanged.
void ReplaceReceiver::visit_expr_mut(syntax::Expr& expr) const {
  std::visit(
      [&](auto& node) {
        using Node = std::decay_t<decltype(node)>;
        if constexpr (std::is_same_v<Node, syntax::ExprBinary>) {
          visit_expr_mut(*node.left);
          visit_expr_mut(*node.right);
        } else if constexpr (std::is_same_v<Node, syntax::ExprCall>) {
          // The callee is itself an expression, so the path in `Self::size()` is rewritten through
          // the path case below.
          visit_expr_mut(*node.func);
          for (syntax::Expr& arg : node.args) visit_expr_mut(arg);
        } else if constexpr (std::is_same_v<Node, syntax::ExprCast>) {
          visit_expr_mut(*node.expr);
          // A cast holds a type next to its operand, so this leads back from expressions into the
          // type visitor.
          visit_type_mut(*node.ty);
        } else if constexpr (std::is_same_v<Node, syntax::ExprField>) {
          visit_expr_mut(*node.base);
        } else if constexpr (std::is_same_v<Node, syntax::ExprIndex>) {
          visit_expr_mut(*node.expr);
          visit_expr_mut(*node.index);
        } else if constexpr (std::is_same_v<Node, syntax::ExprParen> || std::is_same_v<Node, syntax::ExprUnary>) {
          visit_expr_mut(*node.expr);
        } else if constexpr (std::is_same_v<Node, syntax::ExprPath>) {
          visit_expr_path_mut(node);
        }
        // Literals, blocks, method calls, macros and the rest are left as written.
      },
      expr.v);
}

void ReplaceReceiver::visit_macro_mut(syntax::Macro&) const {
  // The tokens of a macro invocation are not syntax we can see into.
}

}  // namespace vkd::internals
