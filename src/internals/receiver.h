// Rewriting `Self` in a derive input into the item's own type written out
// (its name with its generic arguments), so that field types and bounds can
// be repeated in generated code outside the item.
#pragma once

#include "syntax/token.h"
#include "syntax/tree.h"

namespace vkd::internals {

// Rewrites every `Self` in the bounds of the item's type parameters, its
// where clause and its field types, in place. Macro invocations, parameter
// defaults, const parameter types and discriminants are left alone.
void replace_receiver(syntax::DeriveInput& input);

// The walker behind `replace_receiver`. It holds the item's self type
// (`S<'a, T, N>`) as tokens and writes a fresh copy of it wherever `Self`
// stands, every token carrying the span of the `Self` it replaces.
class ReplaceReceiver {
 public:
  explicit ReplaceReceiver(const syntax::TokenStream& self_type_tokens) : self_type_tokens_(self_type_tokens) {}

  syntax::Type self_ty(syntax::Span span) const;
  // `Self::A::B` -> `<S<T>>::A::B`; a lone `Self` -> the one-segment rule.
  void self_to_qself(std::optional<syntax::QSelf>& qself, syntax::Path& path) const;
  // `Self` -> `S::<T>` (the self type's path, generic arguments as a turbofish).
  void self_to_expr_path(syntax::Path& path) const;

  void visit_generics_mut(syntax::Generics& generics) const;
  void visit_data_mut(std::variant<syntax::DataStruct, syntax::DataEnum, syntax::DataUnion>& data) const;
  void visit_type_mut(syntax::Type& ty) const;
  void visit_type_path_mut(syntax::TypePath& ty) const;
  void visit_expr_path_mut(syntax::ExprPath& expr) const;
  void visit_path_mut(syntax::Path& path) const;
  void visit_path_arguments_mut(syntax::PathArguments& arguments) const;
  void visit_return_type_mut(syntax::ReturnType& ret) const;
  void visit_type_param_bound_mut(syntax::TypeParamBound& bound) const;
  void visit_expr_mut(syntax::Expr& expr) const;
  void visit_macro_mut(syntax::Macro& mac) const;

 private:
  void visit_type_mut_impl(syntax::Type& ty) const;
  void visit_type_path_mut_impl(syntax::TypePath& ty) const;
  void visit_expr_path_mut_impl(syntax::ExprPath& expr) const;

  const syntax::TokenStream& self_type_tokens_;
};

}  // namespace vkd::internals
