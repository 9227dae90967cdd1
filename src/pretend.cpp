/*
 * Generates Rust `match` statements over `None` that mention a container's fields and variants.
 * `pretend_used` joins two independent parts: one destructures a reference to the item, the other
 * builds variants out of bindings. Both take their names from `placeholders`, which counts from
 * zero on each call, so two lists made for the same fields agree by position.
 */
#include "pretend.h"

#include <string>

#include "syntax/quote.h"

namespace vkd {

namespace ast = internals::ast;
using syntax::Ident;
using syntax::Repeat;
using syntax::Span;
using syntax::TokenStream;

namespace {

// `__v0`, `__v1`, ...: one placeholder per field, counted from 0 for each
// struct or variant.
std::vector<Ident> placeholders(size_t count) {
  // Two calls with the same count give equal names; `pretend_variants_used` depends on that.
  std::vector<Ident> names;
  names.reserve(count);
  for (size_t i = 0; i < count; ++i) names.emplace_back("__v" + std::to_string(i), Span::call_site());
  return names;
}

std::vector<ast::Member> members(const std::vector<ast::Field>& fields) {
  std::vector<ast::Member> result;
  result.reserve(fields.size());
  for (const auto& field : fields) result.push_back(field.member);
  return result;
}

// `{ #member: __v0, #member: __v1 }`
TokenStream named_pattern(const std::vector<ast::Field>& fields) {
  // Both lists come from `fields`, so they have equal length and are repeated in step. A tuple
  // variant with two fields gives `{ 0: __v0, 1: __v1 }`.
  return VKD_QUOTE(Span::call_site(), "{ #(#member: #var),* }",
                   {{"member", Repeat(members(fields))}, {"var", Repeat(placeholders(fields.size()))}});
}

// The match every field pattern stands in: over a `None` typed as a
// reference to the item, so that the arms name its fields but never run.
TokenStream match_on_none(const ast::Container& cont, const TokenStream& arms) {
  // The `_` arm keeps the match exhaustive, and it is the sole arm when an enum has just unit
  // variants.
  return VKD_QUOTE(Span::call_site(), "match _vekta::__private::None::<&#ident #ty_generics> { #arms _ => {} }",
                   {{"ident", cont.ident}, {"ty_generics", cont.generics->type_generics()}, {"arms", arms}});
}

}  // namespace

TokenStream pretend_used(const ast::Container& cont, bool is_packed) {
  TokenStream out = pretend_fields_used(cont, is_packed);
  out.append(pretend_variants_used(cont));
  return out;
}

TokenStream pretend_fields_used(const ast::Container& cont, bool is_packed) {
  if (const auto* data = cont.data.as_enum()) return pretend_fields_used_enum(cont, data->variants);
  const auto& data = *cont.data.as_struct();
  // A unit struct has no field to name, so no match is written.
  if (data.style == ast::Style::Unit) return {};
  return is_packed ? pretend_fields_used_struct_packed(cont, data.fields)
                   : pretend_fields_used_struct(cont, data.fields);
}

TokenStream pretend_fields_used_struct(const ast::Container& cont, const std::vector<ast::Field>& fields) {
  return match_on_none(cont, VKD_QUOTE(Span::call_site(), "_vekta::__private::Some(#ident #pattern) => {}",
                                       {{"ident", cont.ident}, {"pattern", named_pattern(fields)}}));
}

TokenStream pretend_fields_used_struct_packed(const ast::Container& cont, const std::vector<ast::Field>& fields) {
  // The `_` patterns bind nothing, so no reference to a field is made; `__v` stands for the whole
  // struct, and `addr_of!` forms raw pointers from it.
  return match_on_none(cont, VKD_QUOTE(Span::call_site(),
                                       "_vekta::__private::Some(__v @ #ident { #(#member: _),* }) => {"
                                       "  #(let _ = _vekta::__private::ptr::addr_of!(__v.#member);)*"
                                       "}",
                                       {{"ident", cont.ident}, {"member", Repeat(members(fields))}}));
}

TokenStream pretend_fields_used_enum(const ast::Container& cont, const std::vector<ast::Variant>& variants) {
  // Every variant with a field list gets an arm in brace form, tuple
  // variants naming their fields by index.
  TokenStream arms;
  for (const auto& variant : variants) {
    if (variant.style == ast::Style::Unit) continue;
    arms.append(
        VKD_QUOTE(Span::call_site(), "_vekta::__private::Some(#ident::#variant #pattern) => {}",
                  {{"ident", cont.ident}, {"variant", variant.ident}, {"pattern", named_pattern(variant.fields)}}));
  }
  return match_on_none(cont, arms);
}

TokenStream pretend_variants_used(const ast::Container& cont) {
  const auto* data = cont.data.as_enum();
  if (!data) return {};
  TokenStream out;
  for (const auto& variant : data->variants) {
    // The trailing comma in `(#(#var,)*)` below matters: one field gives the tuple `(__v0,)`,
    // where `(__v0)` would be a plain parenthesised name. A unit variant gives `()`.
    const auto vars = placeholders(variant.fields.size());
    TokenStream pattern;
    switch (variant.style) {
      case ast::Style::Struct:
        // Here the text serves as an initialiser list, as in `E::V { a: __v0 }`. Its names are
        // made afresh but equal `vars`, because the count is the same.
        pattern = named_pattern(variant.fields);
        break;
      case ast::Style::Tuple:
      case ast::Style::Newtype:
        pattern = VKD_QUOTE(Span::call_site(), "(#(#var),*)", {{"var", Repeat(vars)}});
        break;
      case ast::Style::Unit:
        // The pattern stays empty, which leaves `let _ = E::V;`.
        break;
    }
    // No type on `None`: the placeholders' types come from the variant the
    // arm builds.
    out.append(VKD_QUOTE(Span::call_site(),
                         "match _vekta::__private::None {"
                         "  _vekta::__private::Some((#(#var,)*)) => {"
                         "    let _ = #ident::#variant #turbofish #pattern;"
                         "  }"
                         "  _ => {}"
                         "}",
                         {{"var", Repeat(vars)},
                          {"ident", cont.ident},
                          {"variant", variant.ident},
                          {"turbofish", cont.generics->type_generics().as_turbofish()},
                          {"pattern", pattern}}));
  }
  return out;
}

}  // namespace vkd
