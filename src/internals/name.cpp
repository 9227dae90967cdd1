/*
 * Builds names from identifiers and literals, and joins the names for both directions and the
 * aliases into one `MultiName`, using the source name for a side without a rename.
 */
#include "internals/name.h"

#include "syntax/literal.h"

namespace vkd::internals {

Name Name::from(const syntax::Ident& ident) {
  std::string text = ident.raw ? "r#" + ident.text : ident.text;
  return Name(std::move(text), ident.span);
}

Name Name::from(const syntax::Lit& lit) {
  // Callers hand in string literals; anything else keeps its source text so
  // that the name is still something printable.
  std::optional<std::string> value = syntax::string_literal_value(lit.repr);
  return Name(value ? std::move(*value) : lit.repr, lit.span);
}

void Name::to_tokens(syntax::TokenStream& out) const { out.push(syntax::make_string_literal(value, span)); }

MultiName MultiName::from_attrs(const Name& source_name, std::optional<Name> ser_name, std::optional<Name> de_name,
                                const std::vector<Name>* aliases) {
  MultiName names;
  if (aliases) {
    for (const Name& alias : *aliases) names.deserialize_aliases.insert(alias);
  }
  // Says that a rename was given, not that the text differs: renaming `a` to `a` still sets it.
  names.serialize_renamed = ser_name.has_value();
  names.serialize = ser_name ? std::move(*ser_name) : source_name;
  names.deserialize_renamed = de_name.has_value();
  names.deserialize = de_name ? std::move(*de_name) : source_name;
  return names;
}

}  // namespace vkd::internals
