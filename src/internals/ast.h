// The container model: the generators' view of the item being derived. It
// reduces the body to a struct shape or a list of variants and ties every
// container, variant and field to its settings and to the syntax node it came
// from, so errors and generated calls carry the user's spans.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "internals/attr.h"
#include "internals/ctxt.h"
#include "syntax/token.h"
#include "syntax/tree.h"

namespace vkd::internals {

// Which trait is being derived. Only the transparent check looks at it.
enum class DeriveKind : uint8_t { Serialize = 0, Deserialize = 1 };

}  // namespace vkd::internals

namespace vkd::internals::ast {

// The shape of a struct body or of a variant.
enum class Style : uint8_t {
  Struct = 0,   // named fields in braces, none included: `S {}`
  Tuple = 1,    // unnamed fields in parentheses, any count but one: `S()`, `S(a, b)`
  Newtype = 2,  // exactly one unnamed field: `S(a)`
  Unit = 3,     // no field list at all: `S;`, a bare variant `V`
};

// How a field is reached: its identifier, or its position, which prints as
// an unsuffixed integer at the call-site span (`self.0`).
struct Member {
  struct Index {
    uint32_t index = 0;
    syntax::Span span;
  };
  std::variant<syntax::Ident, Index> v;

  const syntax::Ident* named() const { return std::get_if<syntax::Ident>(&v); }
  const Index* unnamed() const { return std::get_if<Index>(&v); }
  void to_tokens(syntax::TokenStream& out) const;
};

struct Field {
  Member member;
  attr::Field attrs;
  const syntax::Type* ty = nullptr;     // the field's type in the parsed input
  const syntax::Field* node = nullptr;  // field-level errors and spans of calls
};

struct Variant {
  syntax::Ident ident;
  attr::Variant attrs;
  Style style = Style::Unit;
  std::vector<Field> fields;              // empty for Style::Unit
  const syntax::Variant* node = nullptr;  // variant-level errors span it
};

struct Data {
  struct Enum {
    std::vector<Variant> variants;
  };
  struct Struct {
    Style style = Style::Unit;
    std::vector<Field> fields;  // empty for Style::Unit
  };
  std::variant<Enum, Struct> v;

  const Enum* as_enum() const { return std::get_if<Enum>(&v); }
  Enum* as_enum() { return std::get_if<Enum>(&v); }
  const Struct* as_struct() const { return std::get_if<Struct>(&v); }
  Struct* as_struct() { return std::get_if<Struct>(&v); }

  // Every field: a struct's in order, or each variant's in turn.
  std::vector<const Field*> all_fields() const;
  // Whether some field has a `getter`.
  bool has_getter() const;
};

struct Container {
  syntax::Ident ident;  // the item's name, raw form kept
  attr::Container attrs;
  Data data;
  const syntax::Generics* generics = nullptr;  // the input's generics, after `Self` replacement
  const syntax::DeriveInput* node = nullptr;   // item-level errors span the whole item

  // Builds the model, recording every attribute, model and validation error
  // in `cx`. Nothing for a union (after recording the union error). The
  // model points into `item`, which must outlive it.
  static std::optional<Container> from_ast(const Ctxt& cx, const syntax::DeriveInput& item, DeriveKind derive);
};

// The builder's steps, in the order it runs them.
std::vector<Variant> enum_from_ast(const Ctxt& cx, const syntax::Punctuated<syntax::Variant>& variants,
                                   const attr::Default& container_default);
std::pair<Style, std::vector<Field>> struct_from_ast(const Ctxt& cx, const syntax::Fields& fields,
                                                     const attr::Variant* variant_attrs,
                                                     const attr::Default& container_default);
std::vector<Field> fields_from_ast(const Ctxt& cx, const syntax::Punctuated<syntax::Field>& fields,
                                   const attr::Variant* variant_attrs, const attr::Default& container_default);

}  // namespace vkd::internals::ast
