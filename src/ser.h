// The Serialize generator: turns the container model into one `Serialize`
// impl (or, for a remote derive, an inherent `serialize` function) inside the
// anonymous constant that brings the runtime library in as `_vekta`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fragment.h"
#include "internals/ast.h"
#include "internals/attr.h"
#include "internals/ctxt.h"
#include "syntax/error.h"
#include "syntax/token.h"
#include "syntax/tree.h"

namespace vkd::ser {

// Rewrites `Self` in the input, builds the model, checks it and writes the
// `Serialize` impl inside its anonymous constant, or returns every
// diagnostic combined.
syntax::Result<syntax::TokenStream> expand_derive_serialize(syntax::DeriveInput& input);

// What every body needs to know about the value being serialized.
struct Parameters {
  // `self`, or `__self` for a remote derive, whose function takes the
  // remote value as a parameter.
  syntax::Ident self_ident;
  // The serialized type in type form (`a::B<T>`) and expression form
  // (`a::B::<T>`): the item itself, or the remote type it mirrors.
  syntax::Path this_type;
  syntax::Path this_value;
  // The item's generics with the bounds the impl needs.
  syntax::Generics generics;
  bool has_remote = false;
  bool is_packed = false;

  explicit Parameters(const internals::ast::Container& cont);

  // The identifier of the last segment of `this_type`, as text: the item's
  // name, or `B` for a remote `a::B<T>`.
  std::string type_name() const;
};

// Errors of containers that cannot be serialized at all.
void precondition(const internals::Ctxt& cx, const internals::ast::Container& cont);

syntax::Generics build_generics(const internals::ast::Container& cont);

// Whether a field's type parameters need `Serialize`: not when the field or
// its variant is skipped, serializes through its own function or carries a
// hand-written bound.
bool needs_serialize_bound(const internals::attr::Field& field, const internals::attr::Variant* variant);

fragment::Fragment serialize_body(const internals::ast::Container& cont, const Parameters& params);

// The variant's shape as its body sees it: a newtype variant whose field is
// skipped is written as a unit variant.
internals::ast::Style effective_style(const internals::ast::Variant& variant);

// Which runtime trait writes one named field, and which writes one unnamed
// field. Each selector names the method, every token at `span`.
enum class StructTrait : uint8_t { SerializeMap, SerializeStruct, SerializeStructVariant };
enum class TupleTrait : uint8_t { SerializeTuple, SerializeTupleStruct, SerializeTupleVariant };

syntax::TokenStream serialize_field_path(StructTrait trait, syntax::Span span);
// Nothing for the map selector: a map entry that is not written leaves no trace.
syntax::TokenStream skip_field_path(StructTrait trait, syntax::Span span);
syntax::TokenStream serialize_element_path(TupleTrait trait, syntax::Span span);

// An expression that evaluates to a reference to the field's value, reached
// through `member` (a name or a position index).
syntax::TokenStream get_member(const Parameters& params, const internals::ast::Field& field,
                               const syntax::TokenStream& member);

// A block expression evaluating to a reference to a local value whose
// `Serialize` impl calls `path` with every value and the serializer.
syntax::TokenStream wrap_serialize_with(const Parameters& params, const syntax::ExprPath& path,
                                        const std::vector<const syntax::Type*>& types,
                                        const std::vector<syntax::TokenStream>& values);
syntax::TokenStream wrap_serialize_field_with(const Parameters& params, const syntax::Type& field_ty,
                                              const syntax::ExprPath& path, const syntax::TokenStream& value);
syntax::TokenStream wrap_serialize_variant_with(const Parameters& params, const syntax::ExprPath& path,
                                                const internals::ast::Variant& variant);

}  // namespace vkd::ser
