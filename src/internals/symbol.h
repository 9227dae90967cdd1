// The words of the attribute language: every key the `#[vekta(...)]` walkers
// accept, the side words of two-sided keys, the outer attributes looked for
// on a container, and the names printed in duplicate messages.
#pragma once

#include <string_view>

#include "syntax/tree.h"

namespace vkd::internals {

struct Symbol {
  std::string_view text;

  // Display: the word itself.
  constexpr std::string_view to_string() const { return text; }
};

// A path equals a word when it is that one plain identifier: no leading `::`,
// one segment without generic arguments, not raw (`r#rename` is not `rename`).
bool operator==(const syntax::Path& path, Symbol word);
inline bool operator==(const syntax::Path* path, Symbol word) { return path != nullptr && *path == word; }

inline constexpr Symbol ALIAS{"alias"};
inline constexpr Symbol BORROW{"borrow"};
inline constexpr Symbol BOUND{"bound"};
inline constexpr Symbol CONTENT{"content"};
inline constexpr Symbol CRATE{"crate"};
inline constexpr Symbol DEFAULT{"default"};
inline constexpr Symbol DENY_UNKNOWN_FIELDS{"deny_unknown_fields"};
inline constexpr Symbol DESERIALIZE{"deserialize"};
inline constexpr Symbol DESERIALIZE_WITH{"deserialize_with"};
inline constexpr Symbol EXPECTING{"expecting"};
inline constexpr Symbol FIELD_IDENTIFIER{"field_identifier"};
inline constexpr Symbol FLATTEN{"flatten"};
inline constexpr Symbol FROM{"from"};
inline constexpr Symbol GETTER{"getter"};
inline constexpr Symbol INTO{"into"};
inline constexpr Symbol NON_EXHAUSTIVE{"non_exhaustive"};
inline constexpr Symbol OTHER{"other"};
inline constexpr Symbol REMOTE{"remote"};
inline constexpr Symbol RENAME{"rename"};
inline constexpr Symbol RENAME_ALL{"rename_all"};
inline constexpr Symbol RENAME_ALL_FIELDS{"rename_all_fields"};
inline constexpr Symbol REPR{"repr"};
inline constexpr Symbol SERIALIZE{"serialize"};
inline constexpr Symbol SERIALIZE_WITH{"serialize_with"};
inline constexpr Symbol SKIP{"skip"};
inline constexpr Symbol SKIP_DESERIALIZING{"skip_deserializing"};
inline constexpr Symbol SKIP_SERIALIZING{"skip_serializing"};
inline constexpr Symbol SKIP_SERIALIZING_IF{"skip_serializing_if"};
inline constexpr Symbol TAG{"tag"};
inline constexpr Symbol TRANSPARENT{"transparent"};
inline constexpr Symbol TRY_FROM{"try_from"};
inline constexpr Symbol UNTAGGED{"untagged"};
inline constexpr Symbol VARIANT_IDENTIFIER{"variant_identifier"};
inline constexpr Symbol VEKTA{"vekta"};
inline constexpr Symbol WITH{"with"};

}  // namespace vkd::internals
