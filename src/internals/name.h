// Names under which containers, variants and fields appear in serialized
// data. A `Name` keeps the span of the identifier or literal it came from, so
// every string literal written for it points back at the user's code.
#pragma once

#include <compare>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/token.h"
#include "syntax/tree.h"

namespace vkd::internals {

struct Name {
  std::string value;
  syntax::Span span;

  Name() = default;
  Name(std::string value, syntax::Span span) : value(std::move(value)), span(span) {}

  // The identifier as it prints (a raw identifier keeps `r#`; callers that
  // want the plain name unraw it first), with its span.
  static Name from(const syntax::Ident& ident);
  // The value of a string literal (quotes removed, escapes resolved, suffix
  // dropped), with the literal's span.
  static Name from(const syntax::Lit& lit);

  // Names compare by text only, byte by byte; the span plays no part.
  friend bool operator==(const Name& a, const Name& b) { return a.value == b.value; }
  friend std::strong_ordering operator<=>(const Name& a, const Name& b) { return a.value.compare(b.value) <=> 0; }

  // Display: the text, without quotes.
  const std::string& to_string() const { return value; }
  // One string literal holding the text, carrying `span`.
  void to_tokens(syntax::TokenStream& out) const;
};

// Ordered by text; inserting a text already present keeps the first span.
using NameSet = std::set<Name>;

struct MultiName {
  Name serialize;
  bool serialize_renamed = false;
  Name deserialize;
  bool deserialize_renamed = false;
  NameSet deserialize_aliases;

  // `ser_name` / `de_name` are what the rename slots held (nothing when no
  // rename was given for that side); `aliases` is the alias slot's values in
  // insertion order, or null for a container, whose name has no aliases.
  static MultiName from_attrs(const Name& source_name, std::optional<Name> ser_name, std::optional<Name> de_name,
                              const std::vector<Name>* aliases);

  const Name& serialize_name() const { return serialize; }
  const Name& deserialize_name() const { return deserialize; }
  const NameSet& aliases() const { return deserialize_aliases; }
};

}  // namespace vkd::internals
