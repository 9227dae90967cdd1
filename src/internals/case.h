// Case-conversion rules for `rename_all` and `rename_all_fields`. Variant
// names are taken to be PascalCase and field names snake_case, so each rule
// has one conversion for variants and one for fields.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

// `case` is a C++ keyword, so the rules live directly in `vkd::internals`.
namespace vkd::internals {

// The failure of a rule lookup: the text that named no rule, owned, since the
// error may outlive the text it was looked up from.
struct ParseError {
  std::string unknown;

  // "unknown rename rule `rename_all = \"abc\"`, expected one of ..."
  std::string to_string() const;
};

class RenameRule {
 public:
  enum Kind : uint8_t {
    None = 0,
    LowerCase = 1,
    UpperCase = 2,
    PascalCase = 3,
    CamelCase = 4,
    SnakeCase = 5,
    ScreamingSnakeCase = 6,
    KebabCase = 7,
    ScreamingKebabCase = 8,
  };

  constexpr RenameRule(Kind kind = None) : kind_(kind) {}
  // Compares and switches as its kind: `rule == RenameRule::None`.
  constexpr operator Kind() const { return kind_; }

  // Exact, case-sensitive match against the rule texts.
  static std::variant<RenameRule, ParseError> from_str(std::string_view text);

  std::string apply_to_variant(std::string_view variant) const;
  std::string apply_to_field(std::string_view field) const;

  // This rule, unless it is None. (`or` is a C++ keyword.)
  constexpr RenameRule or_(RenameRule other) const { return kind_ == None ? other : *this; }

 private:
  Kind kind_;
};

// Every rule with its text, in the order lookups and the error text use.
inline constexpr std::array<std::pair<std::string_view, RenameRule::Kind>, 8> RENAME_RULES{{
    {"lowercase", RenameRule::LowerCase},
    {"UPPERCASE", RenameRule::UpperCase},
    {"PascalCase", RenameRule::PascalCase},
    {"camelCase", RenameRule::CamelCase},
    {"snake_case", RenameRule::SnakeCase},
    {"SCREAMING_SNAKE_CASE", RenameRule::ScreamingSnakeCase},
    {"kebab-case", RenameRule::KebabCase},
    {"SCREAMING-KEBAB-CASE", RenameRule::ScreamingKebabCase},
}};

// Whether a code point has the Unicode Uppercase property.
bool is_unicode_uppercase(char32_t c);

}  // namespace vkd::internals
