/*
 * Builds the container model from a parsed item. Container::from_ast reads the container's
 * settings and hands the body to struct_from_ast, for an enum once per variant through
 * enum_from_ast; fields_from_ast then reads the fields, with the variant's settings and the
 * container default passed down to it. Once the whole body is built, rename rules are applied and
 * check::check runs on the model. Errors go into the shared Ctxt and building continues, except
 * for a union, which gives no model.
 */
#include "internals/ast.h"

#include "internals/check.h"
#include "syntax/literal.h"

namespace vkd::internals::ast {

void Member::to_tokens(syntax::TokenStream& out) const {
  if (const syntax::Ident* ident = named()) {
    ident->to_tokens(out);
  } else {
    const Index& index = std::get<Index>(v);
    out.push(syntax::make_int_literal(index.index, "", index.span));
  }
}

// The pointers refer into the vectors held by this Data, so they stay valid only while those
// vectors keep their elements in place.
std::vector<const Field*> Data::all_fields() const {
  std::vector<const Field*> out;
  if (const Struct* body = as_struct()) {
    for (const Field& field : body->fields) out.push_back(&field);
  } else {
    for (const Variant& variant : as_enum()->variants) {
      for (const Field& field : variant.fields) out.push_back(&field);
    }
  }
  return out;
}

bool Data::has_getter() const {
  for (const Field* field : all_fields()) {
    if (field->attrs.getter()) return true;
  }
  return false;
}

std::optional<Container> Container::from_ast(const Ctxt& cx, const syntax::DeriveInput& item, DeriveKind derive) {
  // Container attributes first, unions included, so their errors come first.
  attr::Container attrs = attr::Container::from_ast(cx, item);

  Data data;
  if (const auto* data_enum = std::get_if<syntax::DataEnum>(&item.data)) {
    data.v = Data::Enum{enum_from_ast(cx, data_enum->variants, attrs.default_())};
  } else if (const auto* data_struct = std::get_if<syntax::DataStruct>(&item.data)) {
    auto [style, fields] = struct_from_ast(cx, data_struct->fields, nullptr, attrs.default_());
    data.v = Data::Struct{style, std::move(fields)};
  } else {
    cx.error_spanned_by(item, "Vekta does not support derive for unions");
    return std::nullopt;
  }

  if (Data::Enum* body = data.as_enum()) {
    for (Variant& variant : body->variants) {
      variant.attrs.rename_by_rules(attrs.rename_all_rules());
      // The container's `rename_all` converts variant names only. Field names in a variant use the
      // variant's own `rename_all`, with the container's `rename_all_fields` as the fallback.
      const attr::RenameAllRules field_rules = variant.attrs.rename_all_rules().or_(attrs.rename_all_fields_rules());
      for (Field& field : variant.fields) field.attrs.rename_by_rules(field_rules);
    }
  } else {
    for (Field& field : data.as_struct()->fields) field.attrs.rename_by_rules(attrs.rename_all_rules());
  }
  // The container's own name is never converted by a rule.

  Container model{item.ident, std::move(attrs), std::move(data), &item.generics, &item};
  // Renaming comes first, so the check sees final names. Its errors land in `cx` and the model is
  // returned all the same, so the caller must consult `cx` before relying on it.
  check::check(cx, model, derive);
  return model;
}

std::vector<Variant> enum_from_ast(const Ctxt& cx, const syntax::Punctuated<syntax::Variant>& variants,
                                   const attr::Default& container_default) {
  std::vector<Variant> out;
  out.reserve(variants.size());
  for (const syntax::Variant& variant : variants) {
    // A variant's own attribute errors come before those of its fields.
    attr::Variant attrs = attr::Variant::from_ast(cx, variant);
    // The fields read `attrs` only during this call and copy what they need, which is why it can
    // be moved into the variant afterwards.
    auto [style, fields] = struct_from_ast(cx, variant.fields, &attrs, container_default);
    out.push_back(Variant{variant.ident, std::move(attrs), style, std::move(fields), &variant});
  }

  // Untagged variants must come after every tagged one.
  size_t last_tagged = out.size();
  // Searching from the back finds the last tagged variant; an untagged one before it is misplaced.
  // With A tagged, B untagged and C tagged, last_tagged is 2 and B is reported. If all are
  // untagged it stays at out.size() and nothing is reported.
  for (size_t i = out.size(); i-- > 0;) {
    if (!out[i].attrs.untagged()) {
      last_tagged = i;
      break;
    }
  }
  if (last_tagged != out.size()) {
    for (size_t i = 0; i < last_tagged; ++i) {
      if (out[i].attrs.untagged()) {
        cx.error_spanned_by(out[i].ident,
                            "all variants with the #[vekta(untagged)] attribute must be placed at the end of the enum");
      }
    }
  }
  return out;
}

std::pair<Style, std::vector<Field>> struct_from_ast(const Ctxt& cx, const syntax::Fields& fields,
                                                     const attr::Variant* variant_attrs,
                                                     const attr::Default& container_default) {
  switch (fields.kind) {
    case syntax::Fields::Kind::Named:
      return {Style::Struct, fields_from_ast(cx, fields.fields, variant_attrs, container_default)};
    case syntax::Fields::Kind::Unnamed: {
      const Style style = fields.fields.size() == 1 ? Style::Newtype : Style::Tuple;
      return {style, fields_from_ast(cx, fields.fields, variant_attrs, container_default)};
    }
    case syntax::Fields::Kind::Unit:
      break;
  }
  return {Style::Unit, {}};
}

std::vector<Field> fields_from_ast(const Ctxt& cx, const syntax::Punctuated<syntax::Field>& fields,
                                   const attr::Variant* variant_attrs, const attr::Default& container_default) {
  std::vector<Field> out;
  out.reserve(fields.size());
  for (size_t i = 0; i < fields.size(); ++i) {
    const syntax::Field& field = fields.items[i];
    Member member;
    if (field.ident) {
      member.v = *field.ident;
    } else {
      // The position counts skipped fields too, since it has to match the generated access such as
      // `self.1`.
      member.v = Member::Index{static_cast<uint32_t>(i), syntax::Span::call_site()};
    }
    attr::Field attrs = attr::Field::from_ast(cx, i, field, variant_attrs, container_default);
    out.push_back(Field{std::move(member), std::move(attrs), &field.ty, &field});
  }
  return out;
}

}  // namespace vkd::internals::ast
