/*
 * Turns a derive input into the tokens of a Rust `serialize` function and the impl around it.
 * `expand_derive_serialize` builds and checks the container first, then creates the `Parameters`
 * that the generators share by const reference. `serialize_body` picks a generator by container
 * attributes, then by data style; an enum gets one match arm per variant, shaped by its tagging.
 * Bodies travel as a `Fragment`, which is printed as statements or as an arm body. The generated
 * pieces meet through fixed names such as `__serializer`, `__vekta_state` and `__field0`, so a
 * rename must reach all the helpers that use them.
 */
#include "ser.h"

#include <limits>
#include <optional>
#include <utility>

#include "bound.h"
#include "dummy.h"
#include "pretend.h"
#include "this.h"
#include "internals/receiver.h"
#include "syntax/quote.h"

namespace vkd::ser {

using fragment::Fragment;
using internals::Ctxt;
using internals::DeriveKind;
using internals::Name;
using internals::ast::Container;
using internals::ast::Field;
using internals::ast::Style;
using internals::ast::Variant;
using syntax::Ident;
using syntax::Int;
using syntax::Repeat;
using syntax::Span;
using syntax::TokenStream;
namespace attr = internals::attr;

namespace {

constexpr Span kCallSite = Span::call_site();

// For tokens that form a single expression. A body that begins with `let` lines or item
// declarations has to go through `block` instead.
Fragment expression(TokenStream tokens) { return Fragment{Fragment::Expression, std::move(tokens)}; }
Fragment block(TokenStream tokens) { return Fragment{Fragment::Block, std::move(tokens)}; }

TokenStream ident_tokens(std::string text, Span span = kCallSite) {
  TokenStream out;
  out.push_ident(text, span);
  return out;
}

// `__field0`, `__field1`, ...: the bindings a variant's match arm makes for
// its unnamed fields. Positions count skipped fields too.
TokenStream field_binding(size_t index) { return ident_tokens("__field" + std::to_string(index)); }

// The variable a variant's match arm binds a field to: its own name, or
// `__field<i>` for a field without one.
TokenStream bound_name(const Field& field, size_t index) {
  if (const Ident* name = field.member.named()) return syntax::tokens_of(*name);
  return field_binding(index);
}

// The match arm patterns and the wrapper types both take their names from here, so a body moved
// into a wrapper finds its fields under the names the arm gave them.
std::vector<TokenStream> bound_names(const std::vector<Field>& fields) {
  std::vector<TokenStream> names;
  for (size_t i = 0; i < fields.size(); ++i) names.push_back(bound_name(fields[i], i));
  return names;
}

// A position used as a member (`self.0`): unsuffixed, at the call site.
TokenStream index_member(size_t index) { return syntax::QuoteValue(Int::unsuffixed(index)).stream(); }

TokenStream concat(std::vector<TokenStream> pieces) {
  TokenStream out;
  for (TokenStream& piece : pieces) out.append(std::move(piece));
  return out;
}

// The span of the first token a field prints. Calls whose types come from
// the field carry it, so type errors point at the user's declaration.
Span field_span(const Field& field) {
  const syntax::Field& node = *field.node;
  // The tests follow the order in which the parts of a field print: attributes, visibility, name,
  // type. `#[x] pub a: T` gives the span of `#`, `pub a: T` that of `pub`, and a bare tuple field
  // that of the first token of its type.
  if (!node.attrs.empty()) return node.attrs.front().pound.span();
  if (!node.vis.inherited()) return node.vis.tokens.front().span();
  if (node.ident) return node.ident->span;
  TokenStream ty = syntax::tokens_of(node.ty);
  return ty.empty() ? kCallSite : ty.front().span();
}

// Gives the place of a user's `serialize_with` path, falling back to the call site when the path
// prints no token, since `front()` needs one.
Span path_span(const syntax::ExprPath& path) {
  TokenStream tokens = syntax::tokens_of(path);
  return tokens.empty() ? kCallSite : tokens.front().span();
}

// The text of an identifier as it prints (`r#type` keeps its prefix).
std::string ident_text(const Ident& ident) { return ident.raw ? "r#" + ident.text : ident.text; }

// The generated state variable gets `mut` when some statement will borrow it mutably. Without such
// a statement the word is left out, because rustc's `unused_mut` lint reports a `mut` that is not
// needed.
TokenStream mut_if(bool is_mut) { return is_mut ? ident_tokens("mut") : TokenStream{}; }

// Decides at expansion time, so a field with a run-time skip condition counts as written: its
// statement is generated and borrows the state even if the condition later holds. An empty list
// gives false.
bool any_serialized(const std::vector<Field>& fields) {
  for (const Field& field : fields)
    if (!field.attrs.skip_serializing()) return true;
  return false;
}

const Name& container_name(const attr::Container& cattrs) { return cattrs.name().serialize_name(); }

// Ends the expansion with a fixed text plus an optional detail, such as `internal error: entered
// unreachable code: checked in vekta_derive_internals`. Being `[[noreturn]]`, it can close a
// function whose switch returns in all its cases.
[[noreturn]] void unreachable(std::string_view detail = {}) {
  std::string message = "internal error: entered unreachable code";
  if (!detail.empty()) message.append(": ").append(detail);
  syntax::abort_expansion(std::move(message));
}

// ---------------------------------------------------------------------------
// Struct bodies and the statements that write one field.

// `#initial + 1 + if skip(#value) { 0 } else { 1 } + ...`: one term per
// written field, `0` when its skip condition holds at run time.
// `value_of(field, position)` reads the field for that condition.
template <class ValueOf>
TokenStream length_expression(TokenStream initial, const std::vector<Field>& fields, ValueOf value_of) {
  // The terms added below begin with `+`, so `initial` has to be a complete operand such as `0`.
  // An empty one would leave `+ 1` at the front, which Rust does not parse.
  TokenStream len = std::move(initial);
  for (size_t i = 0; i < fields.size(); ++i) {
    const Field& field = fields[i];
    // No term is added, but `i` still moves on, so `value_of` receives declared positions. With
    // fields 0, 1 and 2 where 1 is skipped, the result is `0 + 1 + 1` and the last field is still
    // read as position 2.
    if (field.attrs.skip_serializing()) continue;
    // The condition runs once here for the length and again just before the write. The announced
    // length matches the fields written as long as the user's function gives the same answer both
    // times.
    if (const syntax::ExprPath* skip_if = field.attrs.skip_serializing_if()) {
      len.append(VKD_QUOTE(kCallSite, "+ if #path(#value) { 0 } else { 1 }",
                           {{"path", *skip_if}, {"value", value_of(field, i)}}));
    } else {
      len.append(VKD_QUOTE(kCallSite, "+ 1", {}));
    }
  }
  return len;
}

// Makes one statement per written field of a tuple struct or tuple variant, all acting on
// `__vekta_state`, which the caller declares. `trait` has to fit the serializer method the caller
// uses to create that state, since the statements call that trait's method on it.
std::vector<TokenStream> serialize_tuple_struct_visitor(const std::vector<Field>& fields, const Parameters& params,
                                                        bool is_enum, TupleTrait trait) {
  std::vector<TokenStream> stmts;
  for (size_t i = 0; i < fields.size(); ++i) {
    const Field& field = fields[i];
    if (field.attrs.skip_serializing()) continue;
    // In a match arm the field is already bound by reference as `__field<i>`. In a struct it is
    // read through `get_member`, which handles getters, packed layout and remote types.
    TokenStream field_expr = is_enum ? field_binding(i) : get_member(params, field, index_member(i));
    // The condition is built before `field_expr` may be replaced by the `serialize_with` wrapper.
    // The user's skip function takes a reference to the field itself and would not accept the
    // wrapper type.
    std::optional<TokenStream> skip;
    if (const syntax::ExprPath* skip_if = field.attrs.skip_serializing_if())
      skip = VKD_QUOTE(kCallSite, "#path(#value)", {{"path", *skip_if}, {"value", field_expr}});
    if (const syntax::ExprPath* with = field.attrs.serialize_with())
      field_expr = wrap_serialize_field_with(params, *field.ty, *with, field_expr);
    // The path carries the field's span, so if the field's type does not implement `Serialize`,
    // rustc reports it at the declaration. The rest of the call stays at the call site.
    TokenStream func = serialize_element_path(trait, field_span(field));
    if (skip) {
      // A field left out at run time gets no notice here, unlike in `serialize_struct_visitor`,
      // which can call a skip method. For position 1 in an enum this gives `if !skip(__field1) {
      // ...(&mut __vekta_state, __field1)?; }`.
      stmts.push_back(VKD_QUOTE(kCallSite, "if !#skip { #func(&mut __vekta_state, #value)?; }",
                                {{"skip", *skip}, {"func", func}, {"value", field_expr}}));
    } else {
      stmts.push_back(VKD_QUOTE(kCallSite, "#func(&mut __vekta_state, #value)?;", {{"func", func}, {"value", field_expr}}));
    }
  }
  return stmts;
}

// The counterpart of `serialize_tuple_struct_visitor` for fields with keys. It serves structs,
// maps and struct variants, and the caller again declares `__vekta_state` with the type that
// `trait` expects.
std::vector<TokenStream> serialize_struct_visitor(const std::vector<Field>& fields, const Parameters& params,
                                                  bool is_enum, StructTrait trait) {
  std::vector<TokenStream> stmts;
  for (const Field& field : fields) {
    if (field.attrs.skip_serializing()) continue;
    TokenStream member = syntax::tokens_of(field.member);
    // A struct variant's arm binds fields under their own names, so the member name alone is the
    // reference. Elsewhere the value has to be reached through the item.
    TokenStream field_expr = is_enum ? member : get_member(params, field, member);
    const Name& key = field.attrs.name().serialize_name();
    // Taken from the plain field reference, before the `serialize_with` step below swaps
    // `field_expr` for a wrapper value.
    std::optional<TokenStream> skip;
    if (const syntax::ExprPath* skip_if = field.attrs.skip_serializing_if())
      skip = VKD_QUOTE(kCallSite, "#path(#value)", {{"path", *skip_if}, {"value", field_expr}});
    if (const syntax::ExprPath* with = field.attrs.serialize_with())
      field_expr = wrap_serialize_field_with(params, *field.ty, *with, field_expr);

    Span span = field_span(field);
    TokenStream stmt;
    // Callers pass `SerializeMap` whenever a written field is flattened, so the state lent to
    // `FlatMapSerializer` here is a map. Calling this with a struct trait and a flattened field
    // would produce Rust code that mixes the two.
    if (field.attrs.flatten()) {
      // The flattened value writes its own entries into this map; no key.
      stmt = VKD_QUOTE(kCallSite, "#func(&#value, _vekta::__private::ser::FlatMapSerializer(&mut __vekta_state))?;",
                       {{"func", VKD_QUOTE(span, "_vekta::Serialize::serialize", {})}, {"value", field_expr}});
    } else {
      stmt = VKD_QUOTE(kCallSite, "#func(&mut __vekta_state, #key, #value)?;",
                       {{"func", serialize_field_path(trait, span)}, {"key", key}, {"value", field_expr}});
    }

    // Three forms follow: an unconditional write, a write with a skip notice in the `else` branch,
    // and a write under a bare `if`. The last is for maps, for which `skip_field_path` returns no
    // tokens. A field with plain `skip_serializing` has left the loop earlier and gets no notice.
    if (!skip) {
      stmts.push_back(std::move(stmt));
    } else if (TokenStream skip_func = skip_field_path(trait, span); !skip_func.empty()) {
      stmts.push_back(VKD_QUOTE(kCallSite, "if !#skip { #stmt } else { #skip_func(&mut __vekta_state, #key)?; }",
                                {{"skip", *skip}, {"stmt", stmt}, {"skip_func", skip_func}, {"key", key}}));
    } else {
      stmts.push_back(VKD_QUOTE(kCallSite, "if !#skip { #stmt }", {{"skip", *skip}, {"stmt", stmt}}));
    }
  }
  return stmts;
}

// `_vekta::ser::SerializeStruct::serialize_field(&mut __vekta_state, "tag", "Name")?;`
// for a struct with `tag = "..."`; nothing otherwise.
TokenStream serialize_struct_tag_field(const attr::Container& cattrs, StructTrait trait) {
  const attr::TagType& tag = cattrs.tag();
  // Other tag kinds add nothing to a struct. When the statement is produced it is one more entry
  // in the output, and callers detect it by testing the result for emptiness, both for the length
  // and for `mut`.
  if (!tag.is_internal()) return {};
  return VKD_QUOTE(kCallSite, "#func(&mut __vekta_state, #tag, #name)?;",
                   {{"func", serialize_field_path(trait, kCallSite)},
                    {"tag", tag.tag()},
                    {"name", container_name(cattrs)}});
}

TokenStream serialize_tuple_struct(const Parameters& params, const std::vector<Field>& fields,
                                   const attr::Container& cattrs) {
  // The statements and the length are made by separate passes over the same fields. Both leave out
  // fields with `skip_serializing`, and both test the same run-time conditions, so a change to one
  // pass needs the same change in the other.
  TokenStream stmts = concat(serialize_tuple_struct_visitor(fields, params, false, TupleTrait::SerializeTupleStruct));
  TokenStream len = length_expression(VKD_QUOTE(kCallSite, "0", {}), fields, [&](const Field& field, size_t i) {
    return get_member(params, field, index_member(i));
  });
  // `struct P(u8, u8)` without attributes yields a length of `0 + 1 + 1`, two `serialize_field`
  // statements and the call to `end`. The `end` call has no semicolon, so its result is the value
  // of the body.
  return VKD_QUOTE(kCallSite,
                   "let #mut __vekta_state = _vekta::Serializer::serialize_tuple_struct(__serializer, #name, #len)?;"
                   "#stmts _vekta::ser::SerializeTupleStruct::end(__vekta_state)",
                   {{"mut", mut_if(any_serialized(fields))},
                    {"name", container_name(cattrs)},
                    {"len", len},
                    {"stmts", stmts}});
}

TokenStream serialize_struct_as_struct(const Parameters& params, const std::vector<Field>& fields,
                                       const attr::Container& cattrs) {
  TokenStream stmts = concat(serialize_struct_visitor(fields, params, false, StructTrait::SerializeStruct));
  TokenStream tag_field = serialize_struct_tag_field(cattrs, StructTrait::SerializeStruct);
  // The flag becomes the first operand of the length. With a tag and two plain fields the text is
  // `true as usize + 1 + 1`, which is 3; without a tag it starts with `false as usize` and gives
  // 2. Rust binds `as` more tightly than `+`, so no parentheses are needed.
  bool tag_exists = !tag_field.empty();
  TokenStream len = length_expression(VKD_QUOTE(kCallSite, "#tag_exists as usize", {{"tag_exists", tag_exists}}),
                                      fields, [&](const Field& field, size_t) {
                                        return get_member(params, field, syntax::tokens_of(field.member));
                                      });
  // The tag statement stands before the field statements, so the tag is the first entry written.
  // It also borrows the state, so `mut` is needed for a tagged struct even when no field is
  // written.
  return VKD_QUOTE(kCallSite,
                   "let #mut __vekta_state = _vekta::Serializer::serialize_struct(__serializer, #name, #len)?;"
                   "#tag_field #stmts _vekta::ser::SerializeStruct::end(__vekta_state)",
                   {{"mut", mut_if(any_serialized(fields) || tag_exists)},
                    {"name", container_name(cattrs)},
                    {"len", len},
                    {"tag_field", tag_field},
                    {"stmts", stmts}});
}

TokenStream serialize_struct_as_map(const Parameters& params, const std::vector<Field>& fields,
                                    const attr::Container& cattrs) {
  TokenStream stmts = concat(serialize_struct_visitor(fields, params, false, StructTrait::SerializeMap));
  TokenStream tag_field = serialize_struct_tag_field(cattrs, StructTrait::SerializeMap);
  // The length is given as `None` because a flattened value adds as many entries as it likes while
  // it is written. That is also why no length expression is built here.
  return VKD_QUOTE(kCallSite,
                   "let #mut __vekta_state = _vekta::Serializer::serialize_map(__serializer, _vekta::__private::None)?;"
                   "#tag_field #stmts _vekta::ser::SerializeMap::end(__vekta_state)",
                   {{"mut", mut_if(any_serialized(fields) || !tag_field.empty())},
                    {"tag_field", tag_field},
                    {"stmts", stmts}});
}

TokenStream serialize_struct(const Parameters& params, const std::vector<Field>& fields,
                             const attr::Container& cattrs) {
  constexpr uint64_t kMaxFields = std::numeric_limits<uint32_t>::max();
  // Checked before any code is generated, so an oversized struct ends the expansion with a message
  // that names it and its field count.
  if (fields.size() > kMaxFields) {
    syntax::abort_expansion("too many fields in " + container_name(cattrs).to_string() + ": " +
                            std::to_string(fields.size()) + ", maximum supported count is " +
                            std::to_string(kMaxFields));
  }
  // A flattened field that is never written does not need the map form.
  for (const Field& field : fields) {
    if (field.attrs.flatten() && !field.attrs.skip_serializing()) return serialize_struct_as_map(params, fields, cattrs);
  }
  return serialize_struct_as_struct(params, fields, cattrs);
}

// ---------------------------------------------------------------------------
// The four bodies without per-field statements.

TokenStream serialize_transparent(const Container& cont, const Parameters& params) {
  const auto* data = cont.data.as_struct();
  if (data == nullptr) unreachable();
  // Takes the first field marked transparent. The mark is read from the field's attributes, so the
  // choice has been made before this point; with no marked field the expansion aborts rather than
  // pick one.
  const Field* transparent = nullptr;
  for (const Field& field : data->fields) {
    if (field.attrs.transparent()) {
      transparent = &field;
      break;
    }
  }
  if (transparent == nullptr) syntax::abort_expansion("called `Option::unwrap()` on a `None` value");

  // A `serialize_with` function takes a reference and a serializer, in the same order as
  // `Serialize::serialize`, so either path fits the one call below. No wrapper type is needed,
  // because the serializer is at hand and can be passed straight on.
  TokenStream func;
  if (const syntax::ExprPath* with = transparent->attrs.serialize_with())
    func = syntax::tokens_of(*with);
  else
    func = VKD_QUOTE(field_span(*transparent), "_vekta::Serialize::serialize", {});
  return VKD_QUOTE(kCallSite, "#func(&#self_ident.#member, __serializer)",
                   {{"func", func}, {"self_ident", params.self_ident}, {"member", transparent->member}});
}

TokenStream serialize_into(const Parameters& params, const syntax::Type& into_type) {
  // `Into::into` consumes its argument while the function has just a reference to the item, so the
  // item is cloned first. A type that uses this form therefore has to implement `Clone` as well as
  // `Into` for the target type.
  return VKD_QUOTE(kCallSite,
                   "_vekta::Serialize::serialize(&_vekta::__private::Into::<#into_type>::into("
                   "_vekta::__private::Clone::clone(#self_ident)), __serializer)",
                   {{"into_type", into_type}, {"self_ident", params.self_ident}});
}

TokenStream serialize_unit_struct(const attr::Container& cattrs) {
  return VKD_QUOTE(kCallSite, "_vekta::Serializer::serialize_unit_struct(__serializer, #name)",
                   {{"name", container_name(cattrs)}});
}

TokenStream serialize_newtype_struct(const Parameters& params, const Field& field, const attr::Container& cattrs) {
  // Position 0 is the one field of a newtype. `struct M(T)` gives
  // `serialize_newtype_struct(__serializer, "M", &self.0)`, and with `serialize_with` the last
  // argument becomes a reference to the wrapper.
  TokenStream field_expr = get_member(params, field, index_member(0));
  if (const syntax::ExprPath* with = field.attrs.serialize_with())
    field_expr = wrap_serialize_field_with(params, *field.ty, *with, field_expr);
  return VKD_QUOTE(kCallSite, "#func(__serializer, #name, #field_expr)",
                   {{"func", VKD_QUOTE(field_span(field), "_vekta::Serializer::serialize_newtype_struct", {})},
                    {"name", container_name(cattrs)},
                    {"field_expr", field_expr}});
}

// ---------------------------------------------------------------------------
// Tuple and struct variant contents. They run inside the variant's match arm,
// where the fields are bound by reference.

struct TupleVariantKind {
  // `External` needs the enum's name, the index and the variant's name, while `Untagged` writes a
  // bare tuple and leaves both pointers null. Test `kind` before following them.
  enum class Kind : uint8_t { External, Untagged } kind = Kind::Untagged;
  const Name* enum_name = nullptr;
  uint32_t variant_index = 0;
  const Name* variant_name = nullptr;

  // Stores the addresses of its arguments, so the names have to outlive the returned value.
  // Callers pass references to names held by the container's attributes.
  static TupleVariantKind external(const Name& enum_name, uint32_t index, const Name& variant_name) {
    return {Kind::External, &enum_name, index, &variant_name};
  }
  static TupleVariantKind untagged() { return {}; }
};

// Tells `serialize_struct_variant` what surrounds the fields. `External` uses the index and the
// name, `Internal` the tag and the name, and `Untagged` neither, leaving `variant_name` null. The
// name and the tag are borrowed, not copied, so their owners have to outlive this object.
struct StructVariantKind {
  enum class Kind : uint8_t { External, Internal, Untagged } kind = Kind::Untagged;
  uint32_t variant_index = 0;
  const Name* variant_name = nullptr;
  std::string_view tag;

  static StructVariantKind external(uint32_t index, const Name& variant_name) {
    return {Kind::External, index, &variant_name, {}};
  }
  // The index is set to 0 because the internal form writes the variant's name under the tag and
  // does not use a number.
  static StructVariantKind internal(std::string_view tag, const Name& variant_name) {
    return {Kind::Internal, 0, &variant_name, tag};
  }
  static StructVariantKind untagged() { return {}; }
};

// The field count of a variant's content, reading the fields through the
// arm's bindings: `0 + 1 + if skip(__field2) { 0 } else { 1 }`.
TokenStream variant_length(const std::vector<Field>& fields) {
  // `bound_name` fits as the reader because the arm binds fields with `ref`: the name is already a
  // reference and can be handed to the skip condition as it stands.
  return length_expression(VKD_QUOTE(kCallSite, "0", {}), fields, bound_name);
}

// Writes a tuple variant either as a tuple variant call that identifies the enum and the variant,
// or as a plain tuple. The adjacent form also asks for the plain tuple, since its outer struct
// already carries the tag.
Fragment serialize_tuple_variant(const TupleVariantKind& context, const Parameters& params,
                                 const std::vector<Field>& fields) {
  bool external = context.kind == TupleVariantKind::Kind::External;
  TupleTrait trait = external ? TupleTrait::SerializeTupleVariant : TupleTrait::SerializeTuple;
  // Passing true makes the statements read the arm's bindings instead of going through the item.
  TokenStream stmts = concat(serialize_tuple_struct_visitor(fields, params, true, trait));
  TokenStream mut = mut_if(any_serialized(fields));
  TokenStream len = variant_length(fields);
  if (external) {
    return block(VKD_QUOTE(kCallSite,
                           "let #mut __vekta_state = _vekta::Serializer::serialize_tuple_variant("
                           "__serializer, #enum_name, #variant_index, #variant_name, #len)?;"
                           "#stmts _vekta::ser::SerializeTupleVariant::end(__vekta_state)",
                           {{"mut", mut},
                            {"enum_name", *context.enum_name},
                            {"variant_index", Int::u32(context.variant_index)},
                            {"variant_name", *context.variant_name},
                            {"len", len},
                            {"stmts", stmts}}));
  }
  return block(VKD_QUOTE(kCallSite,
                         "let #mut __vekta_state = _vekta::Serializer::serialize_tuple(__serializer, #len)?;"
                         "#stmts _vekta::ser::SerializeTuple::end(__vekta_state)",
                         {{"mut", mut}, {"len", len}, {"stmts", stmts}}));
}

// A local type that borrows the fields a match arm bound, so that content
// written by its own `serialize` can be passed on as one value. `items`
// declares the type and its impl; `value` is `&#type_name { ... }`. Inside
// `serialize` the fields are bound again under the arm's names, so `body`
// reads them unchanged; a field that `body` never reads (a skipped one) is
// still bound, hence the `allow` on that `let`.
struct BorrowedFields {
  // The declarations have to be printed ahead of any use of `value` and inside the same block, so
  // callers start their output with `items` and append the call that takes `value`.
  TokenStream items;
  TokenStream value;
};

BorrowedFields borrowed_fields(const Parameters& params, std::string_view type_name, const std::vector<Field>& fields,
                               const std::vector<TokenStream>& bindings, const TokenStream& body) {
  // `fields` and `bindings` run in parallel: the type at one position describes the reference
  // bound by the name at that position. A list of another length or order would give a tuple that
  // does not match its declared type.
  std::vector<TokenStream> field_types;
  for (const Field& field : fields) field_types.push_back(syntax::tokens_of(*field.ty));
  // The extra lifetime is for the references in `data`. Without fields there are none, and Rust
  // rejects a declared lifetime that nothing uses, so the item's generics are then taken
  // unchanged.
  syntax::Generics wrapper_generics =
      bindings.empty() ? params.generics : bound::with_lifetime_bound(params.generics, "'__a");
  Ident wrapper(std::string(type_name), kCallSite);
  BorrowedFields out;
  // The `phantom` member mentions the item's type with all its generic arguments. The fields of
  // one variant may use just some of the parameters, and Rust refuses a struct with an unused type
  // parameter. Destructuring `self.data` through `&self` works because a tuple of shared
  // references is `Copy`.
  out.items = VKD_QUOTE(
      kCallSite,
      "#[doc(hidden)]"
      "struct #wrapper #wrapper_generics #where {"
      "  data: (#(&'__a #field_types,)*),"
      "  phantom: _vekta::__private::PhantomData<#this_type #ty_generics>,"
      "}"
      "impl #wrapper_impl_generics _vekta::Serialize for #wrapper #wrapper_ty_generics #where {"
      "  fn serialize<__S>(&self, __serializer: __S) -> _vekta::__private::Result<__S::Ok, __S::Error>"
      "  where __S: _vekta::Serializer,"
      "  {"
      "    #[allow(unused_variables)]"
      "    let (#(#bindings,)*) = self.data;"
      "    #body"
      "  }"
      "}",
      {{"wrapper", wrapper},
       {"wrapper_generics", wrapper_generics},
       {"wrapper_impl_generics", wrapper_generics.impl_generics()},
       {"wrapper_ty_generics", wrapper_generics.type_generics()},
       {"where", params.generics.where_clause_printer()},
       {"field_types", Repeat(field_types)},
       {"bindings", Repeat(bindings)},
       {"this_type", params.this_type},
       {"ty_generics", params.generics.type_generics()},
       {"body", body}});
  // The bindings are read here in the arm's scope and packed in the order in which the wrapper's
  // `serialize` unpacks them. The comma after each item keeps a single field a one-element tuple:
  // `(a,)`.
  out.value = VKD_QUOTE(kCallSite,
                        "&#wrapper {"
                        "  data: (#(#bindings,)*),"
                        "  phantom: _vekta::__private::PhantomData::<#this_type #ty_generics>,"
                        "}",
                        {{"wrapper", wrapper},
                         {"bindings", Repeat(bindings)},
                         {"this_type", params.this_type},
                         {"ty_generics", params.generics.type_generics()}});
  return out;
}

Fragment serialize_struct_variant_with_flatten(const StructVariantKind& context, const Parameters& params,
                                               const std::vector<Field>& fields, const Name& name) {
  // Fields with and without `flatten` are written by the same pass, in declared order, into one
  // map.
  TokenStream stmts = concat(serialize_struct_visitor(fields, params, true, StructTrait::SerializeMap));
  if (context.kind == StructVariantKind::Kind::Internal) {
    // The tag entry always borrows the state mutably, hence `mut` always.
    return block(VKD_QUOTE(
        kCallSite,
        "let mut __vekta_state = _vekta::Serializer::serialize_map(__serializer, _vekta::__private::None)?;"
        "_vekta::ser::SerializeMap::serialize_entry(&mut __vekta_state, #tag, #variant_name,)?;"
        "#stmts _vekta::ser::SerializeMap::end(__vekta_state)",
        {{"tag", context.tag}, {"variant_name", *context.variant_name}, {"stmts", stmts}}));
  }
  // This body has two uses: untagged variants print it directly in the arm, and external ones
  // place it inside the wrapper's `serialize`. It reads right in both because each place has its
  // own `__serializer` and the same names for the fields.
  TokenStream map = VKD_QUOTE(
      kCallSite,
      "let #mut __vekta_state = _vekta::Serializer::serialize_map(__serializer, _vekta::__private::None)?;"
      "#stmts _vekta::ser::SerializeMap::end(__vekta_state)",
      {{"mut", mut_if(any_serialized(fields))}, {"stmts", stmts}});
  if (context.kind == StructVariantKind::Kind::Untagged) return block(std::move(map));

  // A map cannot be the value of a newtype variant by itself, so it is
  // written by a local type that borrows every field the arm bound.
  BorrowedFields wrapper = borrowed_fields(params, "__EnumFlatten", fields, bound_names(fields), map);
  // The resulting block declares the local type and then passes a reference to it as the content
  // of the newtype variant, so the flattened map ends up under the variant's name.
  TokenStream out = std::move(wrapper.items);
  out.append(VKD_QUOTE(kCallSite,
                       "_vekta::Serializer::serialize_newtype_variant(__serializer, #name, #variant_index, "
                       "#variant_name, #value)",
                       {{"name", name},
                        {"variant_index", Int::u32(context.variant_index)},
                        {"variant_name", *context.variant_name},
                        {"value", wrapper.value}}));
  return block(std::move(out));
}

Fragment serialize_struct_variant(const StructVariantKind& context, const Parameters& params,
                                  const std::vector<Field>& fields, const Name& name) {
  // Unlike a struct, a variant takes the map form for any flattened field,
  // skipped or not.
  for (const Field& field : fields) {
    if (field.attrs.flatten()) return serialize_struct_variant_with_flatten(context, params, fields, name);
  }
  // Internal and untagged variants are both written as an ordinary struct; they differ in the tag
  // entry and in the length. The trait chosen here has to fit the `serialize_struct` or
  // `serialize_struct_variant` call made below.
  StructTrait trait = context.kind == StructVariantKind::Kind::External ? StructTrait::SerializeStructVariant
                                                                        : StructTrait::SerializeStruct;
  TokenStream stmts = concat(serialize_struct_visitor(fields, params, true, trait));
  TokenStream mut = mut_if(any_serialized(fields));
  // Counts the fields alone. The internal form adds one for its tag in the template, so two plain
  // fields give `0 + 1 + 1 + 1`, which is 3.
  TokenStream len = variant_length(fields);
  switch (context.kind) {
    case StructVariantKind::Kind::External:
      return block(VKD_QUOTE(kCallSite,
                             "let #mut __vekta_state = _vekta::Serializer::serialize_struct_variant("
                             "__serializer, #name, #variant_index, #variant_name, #len,)?;"
                             "#stmts _vekta::ser::SerializeStructVariant::end(__vekta_state)",
                             {{"mut", mut},
                              {"name", name},
                              {"variant_index", Int::u32(context.variant_index)},
                              {"variant_name", *context.variant_name},
                              {"len", len},
                              {"stmts", stmts}}));
    case StructVariantKind::Kind::Internal:
      // The tag entry always borrows the state mutably, hence `mut` always.
      return block(VKD_QUOTE(kCallSite,
                             "let mut __vekta_state = _vekta::Serializer::serialize_struct(__serializer, #name, #len + 1,)?;"
                             "_vekta::ser::SerializeStruct::serialize_field(&mut __vekta_state, #tag, #variant_name,)?;"
                             "#stmts _vekta::ser::SerializeStruct::end(__vekta_state)",
                             {{"name", name},
                              {"len", len},
                              {"tag", context.tag},
                              {"variant_name", *context.variant_name},
                              {"stmts", stmts}}));
    // The untagged form leaves the switch and is built by the return after it. `name` is whatever
    // the caller chose: the adjacent form passes the variant's name, the untagged one the
    // container's.
    case StructVariantKind::Kind::Untagged:
      break;
  }
  return block(VKD_QUOTE(kCallSite,
                         "let #mut __vekta_state = _vekta::Serializer::serialize_struct(__serializer, #name, #len,)?;"
                         "#stmts _vekta::ser::SerializeStruct::end(__vekta_state)",
                         {{"mut", mut}, {"name", name}, {"len", len}, {"stmts", stmts}}));
}

// ---------------------------------------------------------------------------
// Enums: one match arm per variant, in the representation the variant asks for.

// The value of a newtype variant's field: the binding, or its wrapper.
TokenStream newtype_variant_value(const Parameters& params, const Field& field) {
  // Newtype variants bind their field as `__field0` by `ref`, so the bare name is a reference
  // already and needs no `&`.
  TokenStream value = field_binding(0);
  if (const syntax::ExprPath* with = field.attrs.serialize_with())
    value = wrap_serialize_field_with(params, *field.ty, *with, value);
  return value;
}

// The calls that write one value for a whole variant. Their path stands at
// `func_span`: the field's span when the value is the variant's one field,
// the call site when it is the variant's own serialize function.
TokenStream newtype_variant_call(Span func_span, const Name& name, uint32_t index, const Name& variant_name,
                                 const TokenStream& value) {
  // For `E::A(T)` at position 0 the call receives `"E"`, 0 as a `u32` literal, `"A"` and
  // `__field0`. Names are the serialized ones, so a rename changes the text but not the index.
  return VKD_QUOTE(kCallSite, "#func(__serializer, #name, #index, #variant_name, #value,)",
                   {{"func", VKD_QUOTE(func_span, "_vekta::Serializer::serialize_newtype_variant", {})},
                    {"name", name},
                    {"index", Int::u32(index)},
                    {"variant_name", variant_name},
                    {"value", value}});
}

TokenStream tagged_newtype_call(Span func_span, const Parameters& params, const Variant& variant,
                                std::string_view tag, const TokenStream& value) {
  // Passes two sorts of names. The type and the variant identifiers are those of the Rust source,
  // while `variant_name` is the serialized one: a variant `A` renamed to `a` in `E` sends `"E"`,
  // `"A"`, the tag and `"a"`.
  return VKD_QUOTE(kCallSite, "#func(__serializer, #type_ident, #variant_ident, #tag, #variant_name, #value,)",
                   {{"func", VKD_QUOTE(func_span, "_vekta::__private::ser::serialize_tagged_newtype", {})},
                    {"type_ident", params.type_name()},
                    {"variant_ident", ident_text(variant.ident)},
                    {"tag", tag},
                    {"variant_name", variant.attrs.name().serialize_name()},
                    {"value", value}});
}

// The value comes first and the serializer second, the reverse of the `Serializer` calls above.
// `value` has to be a reference expression, which bindings and wrappers both are.
TokenStream serialize_value_call(Span func_span, const TokenStream& value) {
  return VKD_QUOTE(kCallSite, "#func(#value, __serializer)",
                   {{"func", VKD_QUOTE(func_span, "_vekta::Serialize::serialize", {})}, {"value", value}});
}

// A struct named `name` whose first entry is the tag, followed by the
// optional `content_entry` statement: `1` or `2` fields.
TokenStream tagged_struct(const Name& name, std::string_view tag, const TokenStream& tag_value,
                          const TokenStream& content_entry) {
  // The state is named `__struct`, not `__vekta_state`, and `content_entry` writes to that same
  // name. The length follows from whether a content statement was passed, so it agrees with the
  // entries written. The tag borrows the state in either case, hence the fixed `mut`.
  return VKD_QUOTE(kCallSite,
                   "let mut __struct = _vekta::Serializer::serialize_struct(__serializer, #name, #len)?;"
                   "_vekta::ser::SerializeStruct::serialize_field(&mut __struct, #tag, #tag_value)?;"
                   "#content_entry "
                   "_vekta::ser::SerializeStruct::end(__struct)",
                   {{"name", name},
                    {"len", Int::unsuffixed(content_entry.empty() ? 1 : 2)},
                    {"tag", tag},
                    {"tag_value", tag_value},
                    {"content_entry", content_entry}});
}

// The statement is of use only inside `tagged_struct`, which declares `__struct`. The span is the
// field's when the content is a user's value, and the call site when it is a generated wrapper.
TokenStream content_entry(Span func_span, std::string_view content, const TokenStream& value) {
  return VKD_QUOTE(kCallSite, "#func(&mut __struct, #content, #value)?;",
                   {{"func", VKD_QUOTE(func_span, "_vekta::ser::SerializeStruct::serialize_field", {})},
                    {"content", content},
                    {"value", value}});
}

Fragment serialize_externally_tagged_variant(const Parameters& params, const Variant& variant, uint32_t index,
                                             const attr::Container& cattrs) {
  const Name& name = container_name(cattrs);
  const Name& variant_name = variant.attrs.name().serialize_name();
  // A function on the variant takes over the whole content, so it is looked at before the style.
  // Even a unit or tuple variant is then written as a newtype variant whose single value is the
  // wrapper around the bound fields.
  if (const syntax::ExprPath* with = variant.attrs.serialize_with()) {
    return expression(newtype_variant_call(kCallSite, name, index, variant_name,
                                           wrap_serialize_variant_with(params, *with, variant)));
  }
  // Uses the effective style, so a newtype variant whose field is skipped is written as a unit
  // variant although its arm still binds the field.
  switch (effective_style(variant)) {
    case Style::Unit:
      return expression(VKD_QUOTE(kCallSite,
                                  "_vekta::Serializer::serialize_unit_variant(__serializer, #name, #index, #variant_name,)",
                                  {{"name", name}, {"index", Int::u32(index)}, {"variant_name", variant_name}}));
    case Style::Newtype: {
      // A newtype variant has exactly one field, so `front()` is valid here.
      const Field& field = variant.fields.front();
      return expression(
          newtype_variant_call(field_span(field), name, index, variant_name, newtype_variant_value(params, field)));
    }
    case Style::Tuple:
      return serialize_tuple_variant(TupleVariantKind::external(name, index, variant_name), params, variant.fields);
    case Style::Struct:
      return serialize_struct_variant(StructVariantKind::external(index, variant_name), params, variant.fields, name);
  }
  unreachable();
}

Fragment serialize_internally_tagged_variant(const Parameters& params, const Variant& variant,
                                             const attr::Container& cattrs, std::string_view tag) {
  const Name& name = container_name(cattrs);
  const Name& variant_name = variant.attrs.name().serialize_name();
  // As in the external form, the variant's own function comes before the style. Its wrapper is
  // handed on together with the tag, like the value of a newtype variant.
  if (const syntax::ExprPath* with = variant.attrs.serialize_with())
    return expression(
        tagged_newtype_call(kCallSite, params, variant, tag, wrap_serialize_variant_with(params, *with, variant)));
  switch (effective_style(variant)) {
    case Style::Unit:
      // With no content to merge the tag into, the variant becomes a struct of length 1 that holds
      // just the tag.
      return block(tagged_struct(name, tag, syntax::tokens_of(variant_name), {}));
    case Style::Newtype: {
      const Field& field = variant.fields.front();
      // The inner value writes its own output, so the tag cannot be added here as a separate
      // statement; both go to one helper call instead.
      return expression(
          tagged_newtype_call(field_span(field), params, variant, tag, newtype_variant_value(params, field)));
    }
    case Style::Tuple:
      // The attribute parser refuses `tag` on an enum with tuple variants.
      unreachable("checked in vekta_derive_internals");
    case Style::Struct:
      return serialize_struct_variant(StructVariantKind::internal(tag, variant_name), params, variant.fields, name);
  }
  unreachable();
}

Fragment serialize_adjacently_tagged_variant(const Parameters& params, const Variant& variant,
                                             const attr::Container& cattrs, uint32_t index, std::string_view tag,
                                             std::string_view content) {
  const Name& name = container_name(cattrs);
  const Name& variant_name = variant.attrs.name().serialize_name();
  // The tag's value is a small struct with the enum's name, the index and the variant's name,
  // where the internal form writes the name alone. It is built once and used by all the returns
  // below.
  TokenStream tag_value = VKD_QUOTE(kCallSite,
                                    "&_vekta::__private::ser::AdjacentlyTaggedEnumVariant {"
                                    "  enum_name: #name, variant_index: #index, variant_name: #variant_name,"
                                    "}",
                                    {{"name", name}, {"index", Int::u32(index)}, {"variant_name", variant_name}});

  // Holds content that cannot be passed as a value by itself and has to become the body of a local
  // type. Unit and newtype variants return before using it: the first has no content and the
  // second already has a value to pass.
  std::optional<Fragment> inner;
  if (const syntax::ExprPath* with = variant.attrs.serialize_with()) {
    // This call becomes the body of the `__AdjacentlyTagged` wrapper, so its `__serializer` is the
    // one given to that wrapper for the content entry, not the serializer of the enum.
    inner = expression(serialize_value_call(kCallSite, wrap_serialize_variant_with(params, *with, variant)));
  } else {
    switch (effective_style(variant)) {
      case Style::Unit:
        return block(tagged_struct(name, tag, tag_value, {}));
      case Style::Newtype: {
        const Field& field = variant.fields.front();
        return block(tagged_struct(name, tag, tag_value,
                                   content_entry(field_span(field), content, newtype_variant_value(params, field))));
      }
      case Style::Tuple:
        // The content is asked for in its untagged form because the surrounding struct writes the
        // tag. An external form here would name the variant a second time.
        inner = serialize_tuple_variant(TupleVariantKind::untagged(), params, variant.fields);
        break;
      case Style::Struct:
        // The content is a struct named after the variant.
        inner = serialize_struct_variant(StructVariantKind::untagged(), params, variant.fields, variant_name);
        break;
    }
  }

  // Only a variant with its own serialize function gets here without fields
  // to bind; the others have returned above.
  if (variant.style == Style::Unit && variant.attrs.serialize_with() == nullptr) unreachable();
  // The statements in `inner` are moved into the wrapper's `serialize`, and the arm's bindings
  // travel along in its data. For a unit variant with its own function both lists are empty, and
  // the wrapper is declared without the extra lifetime.
  BorrowedFields wrapper = borrowed_fields(params, "__AdjacentlyTagged", variant.fields, bound_names(variant.fields),
                                           syntax::tokens_of(fragment::Stmts{std::move(*inner)}));
  TokenStream out = std::move(wrapper.items);
  // The complete output for a tuple variant is the local type, then a struct of length 2: first
  // the tag, then the content, whose value is a reference to the local type.
  out.append(tagged_struct(name, tag, tag_value, content_entry(kCallSite, content, wrapper.value)));
  return block(std::move(out));
}

Fragment serialize_untagged_variant(const Parameters& params, const Variant& variant, const attr::Container& cattrs) {
  // Nothing names the variant in this form, so the wrapper around the variant's function is
  // serialized directly as the whole value.
  if (const syntax::ExprPath* with = variant.attrs.serialize_with())
    return expression(serialize_value_call(kCallSite, wrap_serialize_variant_with(params, *with, variant)));
  switch (effective_style(variant)) {
    case Style::Unit:
      // Without a tag or fields to write, the variant is written as a unit. Several unit variants
      // of an untagged enum therefore give the same output.
      return expression(VKD_QUOTE(kCallSite, "_vekta::Serializer::serialize_unit(__serializer)", {}));
    case Style::Newtype: {
      const Field& field = variant.fields.front();
      return expression(serialize_value_call(field_span(field), newtype_variant_value(params, field)));
    }
    case Style::Tuple:
      return serialize_tuple_variant(TupleVariantKind::untagged(), params, variant.fields);
    case Style::Struct:
      return serialize_struct_variant(StructVariantKind::untagged(), params, variant.fields, container_name(cattrs));
  }
  unreachable();
}

TokenStream serialize_variant(const Parameters& params, const Variant& variant, uint32_t index,
                              const attr::Container& cattrs) {
  // A skipped variant still gets an arm, because Rust requires the match to be exhaustive.
  // Choosing it at run time returns an error instead of writing anything.
  if (variant.attrs.skip_serializing()) {
    TokenStream pat;
    // The pattern follows the declared style, as Rust requires: `(..)` for tuple forms, `{ .. }`
    // for named fields, nothing for a unit. It ignores the fields, since the arm does not read
    // them.
    switch (variant.style) {
      case Style::Unit:
        break;
      case Style::Tuple:
      case Style::Newtype:
        pat = VKD_QUOTE(kCallSite, "(..)", {});
        break;
      case Style::Struct:
        pat = VKD_QUOTE(kCallSite, "{ .. }", {});
        break;
    }
    // Uses the Rust identifiers and not the serialized names: a variant `A` of `E` gives `the enum
    // variant E::A cannot be serialized`, even when it is renamed.
    std::string msg = "the enum variant " + params.type_name() + "::" + ident_text(variant.ident) +
                      " cannot be serialized";
    return VKD_QUOTE(kCallSite,
                     "#this_value::#variant_ident #pat => _vekta::__private::Err(_vekta::ser::Error::custom(#msg)),",
                     {{"this_value", params.this_value}, {"variant_ident", variant.ident}, {"pat", pat}, {"msg", msg}});
  }

  // The pattern binds every field, skipped ones too, by the declared style.
  TokenStream case_pat;
  // The match is on the item behind a reference, so the bindings use `ref`; binding by value would
  // try to move the fields out of borrowed data.
  switch (variant.style) {
    case Style::Unit:
      case_pat = VKD_QUOTE(kCallSite, "#this_value::#variant_ident",
                           {{"this_value", params.this_value}, {"variant_ident", variant.ident}});
      break;
    case Style::Newtype:
      case_pat = VKD_QUOTE(kCallSite, "#this_value::#variant_ident(ref __field0)",
                           {{"this_value", params.this_value}, {"variant_ident", variant.ident}});
      break;
    case Style::Tuple:
      case_pat = VKD_QUOTE(kCallSite, "#this_value::#variant_ident(#(ref #bindings),*)",
                           {{"this_value", params.this_value},
                            {"variant_ident", variant.ident},
                            {"bindings", Repeat(bound_names(variant.fields))}});
      break;
    case Style::Struct:
      // The shorthand `ref a` works because a named field is bound under its own name, which
      // `bound_name` returns.
      case_pat = VKD_QUOTE(kCallSite, "#this_value::#variant_ident { #(ref #bindings),* }",
                           {{"this_value", params.this_value},
                            {"variant_ident", variant.ident},
                            {"bindings", Repeat(bound_names(variant.fields))}});
      break;
  }

  std::optional<Fragment> body;
  // The variant's own `untagged` is tested before the container's tag, so one variant of a tagged
  // enum can opt out. What is neither untagged, external nor internal is adjacent, and just that
  // form reads both the tag and the content key.
  const attr::TagType& tag = cattrs.tag();
  if (variant.attrs.untagged() || tag.is_untagged())
    body = serialize_untagged_variant(params, variant, cattrs);
  else if (tag.is_external())
    body = serialize_externally_tagged_variant(params, variant, index, cattrs);
  else if (tag.is_internal())
    body = serialize_internally_tagged_variant(params, variant, cattrs, tag.tag());
  else
    body = serialize_adjacently_tagged_variant(params, variant, cattrs, index, tag.tag(), tag.content());

  // The fragment is printed in its match form, so that an expression and a block both fit after
  // `=>` and can be followed by another arm.
  return VKD_QUOTE(kCallSite, "#case => #body", {{"case", case_pat}, {"body", fragment::Match{std::move(*body)}}});
}

Fragment serialize_enum(const Parameters& params, const std::vector<Variant>& variants,
                        const attr::Container& cattrs) {
  // Guards the narrowing cast in the loop below: variant indices are generated as `u32`, and a
  // larger count would wrap round and give two variants the same number.
  if (variants.size() > std::numeric_limits<uint32_t>::max())
    syntax::abort_expansion("assertion failed: variants.len() as u64 <= u64::from(u32::MAX)");
  TokenStream arms;
  // The index is the declared position and counts skipped variants. With three variants and the
  // middle one skipped, the last one still gets 2.
  for (size_t i = 0; i < variants.size(); ++i)
    arms.append(serialize_variant(params, variants[i], static_cast<uint32_t>(i), cattrs));
  if (cattrs.remote() != nullptr && cattrs.non_exhaustive()) {
    // A remote enum may grow variants this mirror does not know.
    arms.append(VKD_QUOTE(kCallSite,
                          "ref unrecognized => _vekta::__private::Err(_vekta::ser::Error::custom("
                          "_vekta::__private::ser::CannotSerializeVariant(unrecognized))),",
                          {}));
  }
  // The item is dereferenced in the match and the arms bind by `ref`. An enum without variants
  // gives `match *self { }`, which Rust accepts because such a type has no values.
  return expression(
      VKD_QUOTE(kCallSite, "match *#self_ident { #arms }", {{"self_ident", params.self_ident}, {"arms", arms}}));
}

}  // namespace

// ---------------------------------------------------------------------------
// Entry, parameters and dispatch.

Parameters::Parameters(const Container& cont)
    : self_ident(cont.attrs.remote() != nullptr ? "__self" : "self", kCallSite),
      this_type(vkd::this_type(cont)),
      this_value(vkd::this_value(cont)),
      generics(build_generics(cont)),
      has_remote(cont.attrs.remote() != nullptr),
      is_packed(cont.attrs.is_packed()) {}

// Takes the last segment of the path, so `a::B` gives `B`, and leaves out generic arguments. A raw
// identifier keeps its `r#`. The path has to have at least one segment.
std::string Parameters::type_name() const { return ident_text(this_type.segments.items.back().ident); }

// Records the refusal in `cx` and returns normally. The caller has to run `cx.check()` afterwards
// and stop on errors, because nothing here prevents generation from going on.
void precondition(const Ctxt& cx, const Container& cont) {
  switch (cont.attrs.identifier()) {
    case attr::Identifier::None:
      break;
    case attr::Identifier::Field:
      cx.error_spanned_by(*cont.node, "field identifiers cannot be serialized");
      break;
    case attr::Identifier::Variant:
      cx.error_spanned_by(*cont.node, "variant identifiers cannot be serialized");
      break;
  }
}

// Tells whether the generated body needs the field's type to implement `Serialize`. A field that
// is not written, has its own function or states its own bound needs no inferred one, and the same
// three exceptions apply to the variant around it. `variant` is null for a struct's field.
bool needs_serialize_bound(const attr::Field& field, const attr::Variant* variant) {
  if (field.skip_serializing() || field.serialize_with() != nullptr || field.ser_bound().has_value()) return false;
  if (variant == nullptr) return true;
  return !variant->skip_serializing() && variant->serialize_with() == nullptr && !variant->ser_bound().has_value();
}

syntax::Generics build_generics(const Container& cont) {
  // Parameter defaults are dropped because Rust does not allow them in the generics of an impl:
  // `struct S<T = u8>` has to become `impl<T>`.
  syntax::Generics generics = bound::without_defaults(*cont.generics);
  // Bounds written on fields and variants are added before the container's bound is looked at, so
  // they stay in force in either case.
  generics = bound::with_where_predicates_from_fields(
      cont, generics, [](const attr::Field& field) -> const std::optional<bound::Predicates>& { return field.ser_bound(); });
  generics = bound::with_where_predicates_from_variants(
      cont, generics,
      [](const attr::Variant& variant) -> const std::optional<bound::Predicates>& { return variant.ser_bound(); });
  // A bound on the container replaces inference: returning here skips `with_bound`. With an empty
  // predicate list the result therefore has no inferred bounds.
  if (const auto& predicates = cont.attrs.ser_bound()) return bound::with_where_predicates(generics, *predicates);
  syntax::Path serialize = syntax::Path::from_ident(Ident("_vekta", kCallSite));
  serialize.segments.push(syntax::PathSegment{Ident("Serialize", kCallSite), {}});
  return bound::with_bound(cont, generics, needs_serialize_bound, serialize);
}

Fragment serialize_body(const Container& cont, const Parameters& params) {
  const attr::Container& cattrs = cont.attrs;
  // The order matters. `transparent` and `into` replace the whole body, so they are tested before
  // the shape of the data, and an enum with an `into` type does not reach `serialize_enum`.
  if (cattrs.transparent()) return block(serialize_transparent(cont, params));
  if (const syntax::Type* into_type = cattrs.type_into()) return block(serialize_into(params, *into_type));
  if (const auto* data = cont.data.as_enum()) return serialize_enum(params, data->variants, cattrs);
  // Unions were turned away while the container was built, so what is not an enum is a struct and
  // the pointer can be followed.
  const auto& data = *cont.data.as_struct();
  switch (data.style) {
    case Style::Struct:
      return block(serialize_struct(params, data.fields, cattrs));
    case Style::Tuple:
      return block(serialize_tuple_struct(params, data.fields, cattrs));
    case Style::Newtype:
      return expression(serialize_newtype_struct(params, data.fields.front(), cattrs));
    case Style::Unit:
      return expression(serialize_unit_struct(cattrs));
  }
  unreachable();
}

Style effective_style(const Variant& variant) {
  // A variant `A(T)` whose field is skipped counts as a unit variant. The rule covers newtypes
  // alone: a tuple or struct variant with all fields skipped keeps its style and is written with
  // length 0. Patterns must go on using `variant.style`, since the Rust declaration still has the
  // field.
  if (variant.style == Style::Newtype && variant.fields.front().attrs.skip_serializing()) return Style::Unit;
  return variant.style;
}

// The methods have different names but take the same arguments, a state, a key and a value, so one
// call template in `serialize_struct_visitor` serves all three traits.
TokenStream serialize_field_path(StructTrait trait, Span span) {
  switch (trait) {
    case StructTrait::SerializeMap:
      return VKD_QUOTE(span, "_vekta::ser::SerializeMap::serialize_entry", {});
    case StructTrait::SerializeStruct:
      return VKD_QUOTE(span, "_vekta::ser::SerializeStruct::serialize_field", {});
    case StructTrait::SerializeStructVariant:
      return VKD_QUOTE(span, "_vekta::ser::SerializeStructVariant::serialize_field", {});
  }
  unreachable();
}

// An empty result means that the trait has no way to report a left-out field. Callers test for it
// and then write no `else` branch.
TokenStream skip_field_path(StructTrait trait, Span span) {
  switch (trait) {
    case StructTrait::SerializeMap:
      return {};
    case StructTrait::SerializeStruct:
      return VKD_QUOTE(span, "_vekta::ser::SerializeStruct::skip_field", {});
    case StructTrait::SerializeStructVariant:
      return VKD_QUOTE(span, "_vekta::ser::SerializeStructVariant::skip_field", {});
  }
  unreachable();
}

// The plain tuple's method is called `serialize_element` and the other two `serialize_field`; all
// take the state and the value, without a key.
TokenStream serialize_element_path(TupleTrait trait, Span span) {
  switch (trait) {
    case TupleTrait::SerializeTuple:
      return VKD_QUOTE(span, "_vekta::ser::SerializeTuple::serialize_element", {});
    case TupleTrait::SerializeTupleStruct:
      return VKD_QUOTE(span, "_vekta::ser::SerializeTupleStruct::serialize_field", {});
    case TupleTrait::SerializeTupleVariant:
      return VKD_QUOTE(span, "_vekta::ser::SerializeTupleVariant::serialize_field", {});
  }
  unreachable();
}

// Yields an expression that is a reference to the field's value, whichever way it is read. Callers
// can therefore pass it to a skip function, a serializer method or a wrapper without adding `&`.
TokenStream get_member(const Parameters& params, const Field& field, const TokenStream& member) {
  // A getter replaces direct access to the member, which lets a remote type keep the field
  // private. It is called with the remote value, and its result is borrowed and passed through
  // `constrain` with the type declared in the mirror.
  const syntax::ExprPath* getter = field.attrs.getter();
  if (getter != nullptr) {
    if (!params.has_remote) unreachable("getter is only allowed for remote impls");
    return VKD_QUOTE(kCallSite, "_vekta::__private::ser::constrain::<#ty>(&#getter(#self_ident))",
                     {{"ty", *field.ty}, {"getter", *getter}, {"self_ident", params.self_ident}});
  }
  // A field of a packed struct may be unaligned: copy it out in a block
  // rather than borrow it in place.
  TokenStream inner = params.is_packed
                          ? VKD_QUOTE(kCallSite, "&{#self_ident.#member}", {{"self_ident", params.self_ident}, {"member", member}})
                          : VKD_QUOTE(kCallSite, "&#self_ident.#member", {{"self_ident", params.self_ident}, {"member", member}});
  // The mirror's declared type and the remote field's real type are written in different places.
  // Naming the declared type in the call makes rustc compare the two.
  if (!params.has_remote) return inner;
  return VKD_QUOTE(kCallSite, "_vekta::__private::ser::constrain::<#ty>(#inner)", {{"ty", *field.ty}, {"inner", inner}});
}

// ---------------------------------------------------------------------------
// Serialize-with wrappers.

TokenStream wrap_serialize_with(const Parameters& params, const syntax::ExprPath& path,
                                const std::vector<const syntax::Type*>& types,
                                const std::vector<TokenStream>& values) {
  // `types` and `values` have to match by position. The lifetime is added just when there is a
  // value to borrow, since Rust rejects an unused lifetime parameter; a unit variant with its own
  // function has no values.
  syntax::Generics wrapper_generics =
      values.empty() ? params.generics : bound::with_lifetime_bound(params.generics, "'__a");

  // `#path(self.values.0, self.values.1, __s)`: the punctuation and `values`
  // at the path's span, so a type error in the call points at the path.
  Span span = path_span(path);
  // `self` and `__s` follow Rust's macro hygiene, so they keep the call-site span of the generated
  // method that declares them. At the user's path span they might not resolve to it.
  Ident self_ident("self", kCallSite);
  TokenStream args;
  // The comma belongs to the value, so the serializer can be added right after the loop. Without
  // values the arguments are simply `__s`, and the call reads `path(__s)`.
  for (size_t n = 0; n < values.size(); ++n) {
    args.append(VKD_QUOTE(span, "#self_ident.values.#n,", {{"self_ident", self_ident}, {"n", Int::unsuffixed(n)}}));
  }
  args.push_ident("__s", kCallSite);
  TokenStream call = syntax::tokens_of(path);
  call.push_group(syntax::Delimiter::Parenthesis, std::move(args), span);

  std::vector<TokenStream> type_tokens;
  for (const syntax::Type* ty : types) type_tokens.push_back(syntax::tokens_of(*ty));

  // The outer braces make this a block expression whose value is the reference at the end. They
  // also give each wrapper its own scope, so several fields of one item can declare a
  // `__SerializeWith` without a clash. `phantom` uses the item's generics, which the values alone
  // may not mention.
  return VKD_QUOTE(
      kCallSite,
      "{"
      "  #[doc(hidden)]"
      "  struct __SerializeWith #wrapper_impl_generics #where {"
      "    values: (#(&'__a #types,)*),"
      "    phantom: _vekta::__private::PhantomData<#this_type #ty_generics>,"
      "  }"
      "  impl #wrapper_impl_generics _vekta::Serialize for __SerializeWith #wrapper_ty_generics #where {"
      "    fn serialize<__S>(&self, __s: __S) -> _vekta::__private::Result<__S::Ok, __S::Error>"
      "    where __S: _vekta::Serializer,"
      "    {"
      "      #call"
      "    }"
      "  }"
      "  &__SerializeWith {"
      "    values: (#(#values,)*),"
      "    phantom: _vekta::__private::PhantomData::<#this_type #ty_generics>,"
      "  }"
      "}",
      {{"wrapper_impl_generics", wrapper_generics.impl_generics()},
       {"wrapper_ty_generics", wrapper_generics.type_generics()},
       {"where", params.generics.where_clause_printer()},
       {"types", Repeat(type_tokens)},
       {"values", Repeat(values)},
       {"this_type", params.this_type},
       {"ty_generics", params.generics.type_generics()},
       {"call", call}});
}

TokenStream wrap_serialize_field_with(const Parameters& params, const syntax::Type& field_ty,
                                      const syntax::ExprPath& path, const TokenStream& value) {
  // The one-value case: the user's function is called as `path(self.values.0, __s)`, a reference
  // to the field followed by the serializer.
  return wrap_serialize_with(params, path, {&field_ty}, {value});
}

TokenStream wrap_serialize_variant_with(const Parameters& params, const syntax::ExprPath& path,
                                        const Variant& variant) {
  // The function receives all fields of the variant, skipped ones included, as references in
  // declared order and then the serializer. `V { a: A, b: B }` calls `path(a, b, __s)` with `a:
  // &A` and `b: &B`.
  std::vector<const syntax::Type*> types;
  for (const Field& field : variant.fields) types.push_back(field.ty);
  return wrap_serialize_with(params, path, types, bound_names(variant.fields));
}

// ---------------------------------------------------------------------------

syntax::Result<TokenStream> expand_derive_serialize(syntax::DeriveInput& input) {
  // Runs before the container is built from the input. The field types are repeated inside local
  // wrapper structs, where `Self` would no longer mean the user's item, so the rewritten types
  // have to be in place first.
  internals::replace_receiver(input);
  Ctxt cx;
  std::optional<Container> cont = Container::from_ast(cx, input, DeriveKind::Serialize);
  // Without a container there is nothing to generate, and the reasons are in `cx`. Finding no
  // recorded error at this point breaks the expected contract and aborts.
  if (!cont) {
    std::optional<syntax::Error> errors = cx.check();
    if (!errors) unreachable("a union always records its error");
    return std::move(*errors);
  }
  precondition(cx, *cont);
  // Checked after `precondition`, so that errors recorded with the container and those about
  // identifiers are returned together. Everything below may rely on a container without recorded
  // errors.
  if (std::optional<syntax::Error> errors = cx.check()) return std::move(*errors);

  Parameters params(*cont);
  const syntax::Generics& generics = params.generics;
  fragment::Stmts body{serialize_body(*cont, params)};
  // Used for the impl header and the signature. The body generators write `_vekta` instead.
  syntax::Path path = cont->attrs.vekta_path();

  // A local derive implements the trait; a remote one gives the item an
  // inherent function, with the item's visibility, that takes the remote
  // value and first pretends to use every field of the mirror.
  const syntax::Path* remote = cont->attrs.remote();
  // These four parts let one template serve both kinds of derive. For a local one `vis` and
  // `prelude` stay empty: Rust does not allow a visibility on a method of a trait impl, and the
  // real item's fields need no pretended use.
  TokenStream header;
  TokenStream vis;
  TokenStream receiver;
  TokenStream prelude;
  if (remote != nullptr) {
    header = VKD_QUOTE(kCallSite, "impl #impl_generics #ident #ty_generics #where_clause",
                       {{"impl_generics", generics.impl_generics()},
                        {"ident", cont->ident},
                        {"ty_generics", generics.type_generics()},
                        {"where_clause", generics.where_clause_printer()}});
    vis = syntax::tokens_of(input.vis);
    // The parameter is an ordinary one named `__self`, since the value is not of the type that
    // gets the function. `Parameters` chooses the same name by the same test on `remote()`, and
    // the body reads the value through it, so the two have to stay in step.
    receiver = VKD_QUOTE(kCallSite, "__self: &#remote #ty_generics",
                         {{"remote", *remote}, {"ty_generics", generics.type_generics()}});
    prelude = vkd::pretend_used(*cont, params.is_packed);
  } else {
    header = VKD_QUOTE(kCallSite,
                       "#[automatically_derived]"
                       "impl #impl_generics #path::Serialize for #ident #ty_generics #where_clause",
                       {{"impl_generics", generics.impl_generics()},
                        {"path", path},
                        {"ident", cont->ident},
                        {"ty_generics", generics.type_generics()},
                        {"where_clause", generics.where_clause_printer()}});
    receiver = VKD_QUOTE(kCallSite, "&self", {});
  }
  TokenStream impl_block = VKD_QUOTE(
      kCallSite,
      "#header {"
      "  #vis fn serialize<__S>(#receiver, __serializer: __S) -> #path::__private::Result<__S::Ok, __S::Error>"
      "  where __S: #path::Serializer,"
      "  {"
      "    #prelude"
      "    #body"
      "  }"
      "}",
      {{"header", header}, {"vis", vis}, {"receiver", receiver}, {"path", path}, {"prelude", prelude}, {"body", body}});
  return vkd::wrap_in_const(cont->attrs.custom_vekta_path(), std::move(impl_block));
}

}  // namespace vkd::ser
