/*
 * Judges a container model by ten separate rules, each a function that returns early when the
 * container is not its concern and otherwise records what it finds in the context. `check` calls
 * them one after another, so a single expansion can report problems from several rules at once.
 * Nine of them only read the model. The transparent rule also writes to it: it asks
 * `allow_transparent` about the fields and marks the one that is picked.
 */
#include "internals/check.h"

#include <optional>
#include <string>
#include <string_view>

#include "internals/ungroup.h"

namespace vkd::internals::check {

namespace {

using ast::Container;
using ast::Data;
using ast::Field;
using ast::Style;
using ast::Variant;

// Positional fields may only omit a default before the first one that has
// one: deserializing stops at the first missing element.
void check_default_on_tuple(const Ctxt& cx, const Container& cont) {
  // A default on the container as a whole lifts the demand that later fields carry their own.
  if (!cont.attrs.default_().is_none()) return;
  const Data::Struct* body = cont.data.as_struct();
  if (!body || body->style != Style::Tuple) return;

  // Traced on `(A, #[vekta(default)] B, C)`: A comes before any default and passes, B sets this to
  // 1, and C is reported with "previous field 1". Later defaults do not move it, so every message
  // names the first one.
  std::optional<size_t> first_default;
  for (size_t i = 0; i < body->fields.size(); ++i) {
    const Field& field = body->fields[i];
    // A skipped field neither needs a default nor counts as the first one, but `i` still advances,
    // so the reported number is the position in the declaration.
    if (field.attrs.skip_deserializing()) continue;
    if (field.attrs.default_().is_none()) {
      if (first_default) {
        cx.error_spanned_by(*field.ty, "field must have #[vekta(default)] because previous field " +
                                           std::to_string(*first_default) + " has #[vekta(default)]");
      }
    } else if (!first_default) {
      first_default = i;
    }
  }
}

// The remote type's arguments come from the item's own generics, so a
// generic item must not repeat them on the remote path.
void check_remote_generic(const Ctxt& cx, const Container& cont) {
  const syntax::Path* remote = cont.attrs.remote();
  // The test for empty segments guards the `back()` below. Only the last segment is examined: on a
  // generic item `m::S<T>` is reported and `m::S` passes.
  if (!remote || cont.generics->params.empty() || remote->segments.empty()) return;
  if (!remote->segments.items.back().arguments.none()) {
    cx.error_spanned_by(*remote, "remove generic parameters from this path");
  }
}

// A getter is refused on enums whatever else is set, and on structs it depends on `remote`.
// Because the enum case comes first, an enum with a getter gets only the enum message, even when
// `remote` is absent too.
void check_getter(const Ctxt& cx, const Container& cont) {
  if (cont.data.as_enum()) {
    if (cont.data.has_getter()) {
      cx.error_spanned_by(*cont.node, "#[vekta(getter = \"...\")] is not allowed in an enum");
    }
  } else if (cont.data.has_getter() && !cont.attrs.remote()) {
    cx.error_spanned_by(*cont.node,
                        "#[vekta(getter = \"...\")] can only be used in structs that have #[vekta(remote = \"...\")]");
  }
}

// `style` belongs to whatever directly holds the field, the struct or one enum variant. Only
// positional holders are refused: flattening merges a field's entries into a surrounding map, and
// these have no named entries.
void check_flatten_field(const Ctxt& cx, Style style, const Field& field) {
  if (!field.attrs.flatten()) return;
  if (style == Style::Tuple) {
    cx.error_spanned_by(*field.node, "#[vekta(flatten)] cannot be used on tuple structs");
  } else if (style == Style::Newtype) {
    cx.error_spanned_by(*field.node, "#[vekta(flatten)] cannot be used on newtype structs");
  }
}

void check_flatten(const Ctxt& cx, const Container& cont) {
  if (const Data::Enum* body = cont.data.as_enum()) {
    for (const Variant& variant : body->variants) {
      for (const Field& field : variant.fields) check_flatten_field(cx, variant.style, field);
    }
  } else if (const Data::Struct* body = cont.data.as_struct()) {
    for (const Field& field : body->fields) check_flatten_field(cx, body->style, field);
  }
}

// `other` and the identifier modes: an identifier enum holds unit variants,
// with at most a trailing newtype (field identifiers) or `other` catch-all.
void check_identifier(const Ctxt& cx, const Container& cont) {
  const Data::Enum* body = cont.data.as_enum();
  if (!body) return;
  const attr::Identifier identifier = cont.attrs.identifier();
  const bool untagged = cont.attrs.tag().is_untagged();
  const size_t count = body->variants.size();

  // Each variant yields at most one message, the first that applies, but the loop goes on, so
  // several variants can be reported.
  for (size_t i = 0; i < count; ++i) {
    const Variant& variant = body->variants[i];
    const bool other = variant.attrs.other();
    const bool unit = variant.style == Style::Unit;
    // Written as `i + 1 == count` so that nothing is subtracted from an unsigned count; the only
    // variant of an enum is both first and last.
    const bool last = i + 1 == count;
    std::string message;  // empty when the variant is fine

    // The order decides which message wins: first whether `other` fits the kind of enum, then the
    // variant's shape, then its position. A newtype variant marked `other` in the middle of a
    // field identifier is told only that it must be a unit variant.
    if (other) {
      if (identifier == attr::Identifier::Variant) {
        message = "#[vekta(other)] may not be used on a variant identifier";
      } else if (identifier == attr::Identifier::None && untagged) {
        message = "#[vekta(other)] cannot appear on untagged enum";
      } else if (!unit) {
        message = "#[vekta(other)] must be on a unit variant";
      } else if (!last) {
        message = "#[vekta(other)] must be on the last variant";
      }
    } else if (identifier == attr::Identifier::Field && !unit) {
      if (variant.style == Style::Newtype) {
        // With three variants, a newtype at index 1 is reported since 1 + 1 is not 3, while one at
        // index 2 is accepted as the trailing catch-all.
        if (!last) message = "`" + syntax::tokens_of(variant.ident).to_string() + "` must be the last variant";
      } else {
        message = "#[vekta(field_identifier)] may only contain unit variants";
      }
    } else if (identifier == attr::Identifier::Variant && !unit) {
      message = "#[vekta(variant_identifier)] may only contain unit variants";
    }

    if (!message.empty()) cx.error_spanned_by(*variant.node, message);
  }
}

// A variant-level custom function serializes the whole variant, so its
// fields cannot be skipped individually.
void check_variant_skip_attrs(const Ctxt& cx, const Container& cont) {
  const Data::Enum* body = cont.data.as_enum();
  if (!body) return;

  for (const Variant& variant : body->variants) {
    // With neither custom function, the skip attributes have nothing to conflict with.
    if (!variant.attrs.serialize_with() && !variant.attrs.deserialize_with()) continue;
    const std::string name = syntax::tokens_of(variant.ident).to_string();
    // "variant `A` cannot have both #[vekta(serialize_with)] and <what>"
    auto conflict = [&](std::string_view function, const std::string& what) {
      cx.error_spanned_by(*variant.node, "variant `" + name + "` cannot have both #[vekta(" + std::string(function) +
                                             ")] and " + what);
    };
    auto field_marked = [](const Field& field, std::string_view attribute) {
      return "a field " + member_message(field.member) + " marked with #[vekta(" + std::string(attribute) + ")]";
    };

    // The two directions are tested independently, so a variant with both functions goes through
    // both blocks. Nothing stops at the first conflict: `serialize_with` on a variant that is
    // itself skipped and has two skipped fields records three errors.
    if (variant.attrs.serialize_with()) {
      if (variant.attrs.skip_serializing()) conflict("serialize_with", "#[vekta(skip_serializing)]");
      for (const Field& field : variant.fields) {
        if (field.attrs.skip_serializing()) conflict("serialize_with", field_marked(field, "skip_serializing"));
        // Not an `else`: a field carrying both attributes is reported once for each.
        if (field.attrs.skip_serializing_if()) conflict("serialize_with", field_marked(field, "skip_serializing_if"));
      }
    }
    if (variant.attrs.deserialize_with()) {
      if (variant.attrs.skip_deserializing()) conflict("deserialize_with", "#[vekta(skip_deserializing)]");
      for (const Field& field : variant.fields) {
        if (field.attrs.skip_deserializing()) conflict("deserialize_with", field_marked(field, "skip_deserializing"));
      }
    }
  }
}

// An internal tag shares the map with the fields of struct variants.
void check_internal_tag_field_name_conflict(const Ctxt& cx, const Container& cont) {
  const Data::Enum* body = cont.data.as_enum();
  if (!body || !cont.attrs.tag().is_internal()) return;
  const std::string* tag = &cont.attrs.tag().tag();

  auto conflict = [&] { cx.error_spanned_by(*cont.node, "variant field name `" + *tag + "` conflicts with internal tag"); };

  for (const Variant& variant : body->variants) {
    // Only struct variants have named fields that could collide with the tag, and a variant marked
    // untagged is written without one.
    if (variant.style != Style::Struct || variant.attrs.untagged()) continue;
    for (const Field& field : variant.fields) {
      // Each direction is tested under its own skips, since a field left out of a direction cannot
      // clash there. With the tag `type`, a field with the alias `type` is reported unless it or
      // its variant skips deserializing.
      if (!field.attrs.skip_serializing() && !variant.attrs.skip_serializing() &&
          field.attrs.name().serialize_name().value == *tag) {
        conflict();
        // One report is enough: the message names only the tag and is placed on the whole item, so
        // a second clash would repeat it word for word.
        return;
      }
      if (!field.attrs.skip_deserializing() && !variant.attrs.skip_deserializing()) {
        for (const Name& alias : field.attrs.aliases()) {
          if (alias.value == *tag) {
            conflict();
            return;
          }
        }
      }
    }
  }
}

void check_adjacent_tag_conflict(const Ctxt& cx, const Container& cont) {
  const attr::TagType& tag = cont.attrs.tag();
  // The two names are keys of the same map, so `t` for both would leave the type and the content
  // indistinguishable.
  if (tag.is_adjacent() && tag.tag() == tag.content()) {
    cx.error_spanned_by(*cont.node, "enum tags `" + tag.tag() + "` for type and content conflict with each other");
  }
}

// A transparent struct forwards to exactly one field; the others must be
// skipped (or `PhantomData`).
void check_transparent(const Ctxt& cx, Container& cont, DeriveKind derive) {
  if (!cont.attrs.transparent()) return;

  // These three tests are not exclusive and do not return, so every conflicting conversion is
  // reported and the field search below still runs.
  if (cont.attrs.type_from()) {
    cx.error_spanned_by(*cont.node, "#[vekta(transparent)] is not allowed with #[vekta(from = \"...\")]");
  }
  if (cont.attrs.type_try_from()) {
    cx.error_spanned_by(*cont.node, "#[vekta(transparent)] is not allowed with #[vekta(try_from = \"...\")]");
  }
  if (cont.attrs.type_into()) {
    cx.error_spanned_by(*cont.node, "#[vekta(transparent)] is not allowed with #[vekta(into = \"...\")]");
  }

  Data::Struct* body = cont.data.as_struct();
  if (!body) {
    cx.error_spanned_by(*cont.node, "#[vekta(transparent)] is not allowed on an enum");
    // Without a struct body that has fields there is nothing to choose from, so the function ends
    // here and in the unit case below.
    return;
  }
  if (body->style == Style::Unit) {
    cx.error_spanned_by(*cont.node, "#[vekta(transparent)] is not allowed on a unit struct");
    return;
  }

  // Points into `body->fields`, which keeps its size during the loop, so the pointer stays valid
  // until the marking below.
  Field* transparent_field = nullptr;
  for (Field& field : body->fields) {
    if (!allow_transparent(field, derive)) continue;
    if (transparent_field) {
      cx.error_spanned_by(*cont.node, "#[vekta(transparent)] requires struct to have at most one transparent field");
      // Leaving here means that no field is marked when two qualify.
      return;
    }
    transparent_field = &field;
  }

  if (transparent_field) {
    // The only change the checks make to the model. It happens even if earlier rules have recorded
    // errors.
    transparent_field->attrs.mark_transparent();
  } else if (derive == DeriveKind::Serialize) {
    cx.error_spanned_by(*cont.node, "#[vekta(transparent)] requires at least one field that is not skipped");
  } else {
    // The wording differs by derive because `allow_transparent` also rejects fields with a default
    // when deserializing. A struct with no fields at all ends up in one of these two branches as
    // well.
    cx.error_spanned_by(*cont.node,
                        "#[vekta(transparent)] requires at least one field that is neither skipped nor has a default");
  }
}

void check_from_and_try_from(const Ctxt& cx, const Container& cont) {
  if (cont.attrs.type_from() && cont.attrs.type_try_from()) {
    cx.error_spanned_by(*cont.node,
                        "#[vekta(from = \"...\")] and #[vekta(try_from = \"...\")] conflict with each other");
  }
}

}  // namespace

// The order of the calls is the order of the diagnostics, since `Ctxt::check` combines errors as
// they were recorded.
void check(const Ctxt& cx, ast::Container& cont, DeriveKind derive) {
  check_default_on_tuple(cx, cont);
  check_remote_generic(cx, cont);
  check_getter(cx, cont);
  check_flatten(cx, cont);
  check_identifier(cx, cont);
  check_variant_skip_attrs(cx, cont);
  check_internal_tag_field_name_conflict(cx, cont);
  check_adjacent_tag_conflict(cx, cont);
  check_transparent(cx, cont, derive);
  check_from_and_try_from(cx, cont);
}

std::string member_message(const ast::Member& member) {
  // A raw field `type` gives `r#type` in backticks, and the first positional field gives #0. A
  // member that is not named must be positional, as the last line dereferences without a test.
  if (const syntax::Ident* ident = member.named()) {
    return "`" + std::string(ident->raw ? "r#" : "") + ident->text + "`";
  }
  return "#" + std::to_string(member.unnamed()->index);
}

bool allow_transparent(const ast::Field& field, DeriveKind derive) {
  // Matching goes by the last segment's name after groups are removed, so `PhantomData<T>` and
  // `std::marker::PhantomData<T>` are both excluded, under either derive.
  if (const auto* path = ungroup(*field.ty).as<syntax::TypePath>()) {
    if (!path->path.segments.empty() && path->path.segments.items.back().ident.text == "PhantomData") return false;
  }
  if (derive == DeriveKind::Serialize) return !field.attrs.skip_serializing();
  // The two derives can disagree on one struct: with a plain field `a` and a field `b` that has a
  // default, only `a` qualifies here, while for serializing both do and the struct is refused.
  return !field.attrs.skip_deserializing() && field.attrs.default_().is_none();
}

}  // namespace vkd::internals::check
