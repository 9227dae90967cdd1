// The settings of a container, a variant and a field, read from their
// `#[vekta(...)]` attributes after defaults and derived values are applied.
// Parsing records every problem in the error context and always produces a
// complete record; the generators read the records only through accessors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "internals/case.h"
#include "internals/ctxt.h"
#include "internals/name.h"
#include "syntax/tree.h"

namespace vkd::internals::attr {

using Predicates = std::vector<syntax::WherePredicate>;

// Lifetimes ordered by their identifier text; the first one inserted with a
// given name keeps its span.
struct LifetimeOrder {
  bool operator()(const syntax::Lifetime& a, const syntax::Lifetime& b) const { return a.ident.text < b.ident.text; }
};
using LifetimeSet = std::set<syntax::Lifetime, LifetimeOrder>;

// The case rules of one `rename_all` setting, one per side.
struct RenameAllRules {
  RenameRule serialize = RenameRule::None;
  RenameRule deserialize = RenameRule::None;

  // Per side: this rule unless it is None, else `other`'s. (`or` is a C++
  // keyword.)
  RenameAllRules or_(RenameAllRules other) const {
    return RenameAllRules{serialize.or_(other.serialize), deserialize.or_(other.deserialize)};
  }
};

// The identifier with a leading `r#` removed, same span: `r#type` is `type`.
syntax::Ident unraw(const syntax::Ident& ident);

// How an enum is represented.
class TagType {
 public:
  enum class Kind : uint8_t { External, Internal, Adjacent, Untagged };

  TagType() = default;  // External
  static TagType external() { return TagType(); }
  static TagType internal(std::string tag) { return TagType(Kind::Internal, std::move(tag), {}); }
  static TagType adjacent(std::string tag, std::string content) {
    return TagType(Kind::Adjacent, std::move(tag), std::move(content));
  }
  static TagType untagged() { return TagType(Kind::Untagged, {}, {}); }

  Kind kind() const { return kind_; }
  bool is_external() const { return kind_ == Kind::External; }
  bool is_internal() const { return kind_ == Kind::Internal; }
  bool is_adjacent() const { return kind_ == Kind::Adjacent; }
  bool is_untagged() const { return kind_ == Kind::Untagged; }
  // The tag key of Internal and Adjacent; empty otherwise.
  const std::string& tag() const { return tag_; }
  // The content key of Adjacent; empty otherwise.
  const std::string& content() const { return content_; }

 private:
  TagType(Kind kind, std::string tag, std::string content)
      : kind_(kind), tag_(std::move(tag)), content_(std::move(content)) {}

  Kind kind_ = Kind::External;
  std::string tag_;
  std::string content_;
};

// Whether the container is itself a field-identifier or variant-identifier
// type.
enum class Identifier : uint8_t { None = 0, Field = 1, Variant = 2 };

// The default policy of a container or a field.
class Default {
 public:
  enum class Kind : uint8_t { None, Default, Path };

  Default() = default;  // Kind::None
  // The type's own default value.
  static Default type_default() { return Default(Kind::Default, std::nullopt); }
  // The value the function at `path` returns.
  static Default from_path(syntax::ExprPath path) { return Default(Kind::Path, std::move(path)); }

  Kind kind() const { return kind_; }
  bool is_none() const { return kind_ == Kind::None; }
  bool is_default() const { return kind_ == Kind::Default; }
  // The function of Kind::Path; null otherwise.
  const syntax::ExprPath* path() const { return path_ ? &*path_ : nullptr; }

 private:
  Default(Kind kind, std::optional<syntax::ExprPath> path) : kind_(kind), path_(std::move(path)) {}

  Kind kind_ = Kind::None;
  std::optional<syntax::ExprPath> path_;
};

// A variant's `borrow` setting, passed on to the field of a newtype variant.
struct BorrowAttribute {
  syntax::Path path;                     // the `borrow` key, where duplicates are reported
  std::optional<LifetimeSet> lifetimes;  // absent for the bare form `borrow`
};

class Container {
 public:
  Container() = default;

  // Reads every attribute of the item. Never fails: problems are recorded in
  // `cx` and the setting keeps its default.
  static Container from_ast(const Ctxt& cx, const syntax::DeriveInput& item);

  const MultiName& name() const { return name_; }
  bool transparent() const { return transparent_; }
  bool deny_unknown_fields() const { return deny_unknown_fields_; }
  // (`default` is a C++ keyword.)
  const Default& default_() const { return default_policy_; }
  RenameAllRules rename_all_rules() const { return rename_all_rules_; }
  RenameAllRules rename_all_fields_rules() const { return rename_all_fields_rules_; }
  const std::optional<Predicates>& ser_bound() const { return ser_bound_; }
  const std::optional<Predicates>& de_bound() const { return de_bound_; }
  const TagType& tag() const { return tag_; }
  const syntax::Type* type_from() const { return type_from_ ? &*type_from_ : nullptr; }
  const syntax::Type* type_try_from() const { return type_try_from_ ? &*type_try_from_ : nullptr; }
  const syntax::Type* type_into() const { return type_into_ ? &*type_into_ : nullptr; }
  const syntax::Path* remote() const { return remote_ ? &*remote_ : nullptr; }
  Identifier identifier() const { return identifier_; }
  // The `crate` path; null when none was given.
  const syntax::Path* custom_vekta_path() const { return vekta_path_ ? &*vekta_path_ : nullptr; }
  // The library path for impl headers: the `crate` path, else `_vekta` at
  // the call site.
  syntax::Path vekta_path() const;
  bool is_packed() const { return is_packed_; }
  const std::optional<std::string>& expecting() const { return expecting_; }
  bool non_exhaustive() const { return non_exhaustive_; }

 private:
  MultiName name_;
  bool transparent_ = false;
  bool deny_unknown_fields_ = false;
  Default default_policy_;
  RenameAllRules rename_all_rules_;
  RenameAllRules rename_all_fields_rules_;
  std::optional<Predicates> ser_bound_;
  std::optional<Predicates> de_bound_;
  TagType tag_;
  std::optional<syntax::Type> type_from_;
  std::optional<syntax::Type> type_try_from_;
  std::optional<syntax::Type> type_into_;
  std::optional<syntax::Path> remote_;
  Identifier identifier_ = Identifier::None;
  std::optional<syntax::Path> vekta_path_;
  bool is_packed_ = false;
  std::optional<std::string> expecting_;
  bool non_exhaustive_ = false;
};

class Variant {
 public:
  Variant() = default;

  static Variant from_ast(const Ctxt& cx, const syntax::Variant& variant);

  // Applies the rules to every name no `rename` set, then adds the final
  // deserialize name to the aliases. Run once, by the model builder.
  void rename_by_rules(RenameAllRules rules);

  const MultiName& name() const { return name_; }
  // Every name the variant is accepted under when deserializing, by text.
  const NameSet& aliases() const { return name_.aliases(); }
  RenameAllRules rename_all_rules() const { return rename_all_rules_; }
  const std::optional<Predicates>& ser_bound() const { return ser_bound_; }
  const std::optional<Predicates>& de_bound() const { return de_bound_; }
  bool skip_deserializing() const { return skip_deserializing_; }
  bool skip_serializing() const { return skip_serializing_; }
  bool other() const { return other_; }
  const syntax::ExprPath* serialize_with() const { return serialize_with_ ? &*serialize_with_ : nullptr; }
  const syntax::ExprPath* deserialize_with() const { return deserialize_with_ ? &*deserialize_with_ : nullptr; }
  bool untagged() const { return untagged_; }

 private:
  friend class Field;  // a newtype variant's `borrow` passes to its field

  MultiName name_;
  RenameAllRules rename_all_rules_;
  std::optional<Predicates> ser_bound_;
  std::optional<Predicates> de_bound_;
  bool skip_deserializing_ = false;
  bool skip_serializing_ = false;
  bool other_ = false;
  std::optional<syntax::ExprPath> serialize_with_;
  std::optional<syntax::ExprPath> deserialize_with_;
  std::optional<BorrowAttribute> borrow_;
  bool untagged_ = false;
};

class Field {
 public:
  Field() = default;

  // `index` is the field's position in its list; `variant` the enclosing
  // variant's settings (null for a struct field); `container_default` lets a
  // skipped field take an implied default.
  static Field from_ast(const Ctxt& cx, size_t index, const syntax::Field& field, const Variant* variant,
                        const Default& container_default);

  // As for variants, with the field conversions of the rules.
  void rename_by_rules(RenameAllRules rules);
  // Chosen by the validation checks as the field a transparent struct
  // forwards to.
  void mark_transparent() { transparent_ = true; }

  const MultiName& name() const { return name_; }
  const NameSet& aliases() const { return name_.aliases(); }
  bool skip_serializing() const { return skip_serializing_; }
  bool skip_deserializing() const { return skip_deserializing_; }
  const syntax::ExprPath* skip_serializing_if() const {
    return skip_serializing_if_ ? &*skip_serializing_if_ : nullptr;
  }
  const Default& default_() const { return default_policy_; }
  const syntax::ExprPath* serialize_with() const { return serialize_with_ ? &*serialize_with_ : nullptr; }
  const syntax::ExprPath* deserialize_with() const { return deserialize_with_ ? &*deserialize_with_ : nullptr; }
  const std::optional<Predicates>& ser_bound() const { return ser_bound_; }
  const std::optional<Predicates>& de_bound() const { return de_bound_; }
  const LifetimeSet& borrowed_lifetimes() const { return borrowed_lifetimes_; }
  const syntax::ExprPath* getter() const { return getter_ ? &*getter_ : nullptr; }
  bool flatten() const { return flatten_; }
  bool transparent() const { return transparent_; }

 private:
  MultiName name_;
  bool skip_serializing_ = false;
  bool skip_deserializing_ = false;
  std::optional<syntax::ExprPath> skip_serializing_if_;
  Default default_policy_;
  std::optional<syntax::ExprPath> serialize_with_;
  std::optional<syntax::ExprPath> deserialize_with_;
  std::optional<Predicates> ser_bound_;
  std::optional<Predicates> de_bound_;
  LifetimeSet borrowed_lifetimes_;
  std::optional<syntax::ExprPath> getter_;
  bool flatten_ = false;
  bool transparent_ = false;
};

// Type tests of the borrowing rules. Each looks through invisible groups
// first.
bool is_primitive_path(const syntax::Path& path, std::string_view word);
bool is_primitive_type(const syntax::Type& ty, std::string_view word);
bool is_str(const syntax::Type& ty);
bool is_slice_u8(const syntax::Type& ty);
// `&T` (not `&mut T`), with or without lifetime, where T passes `elem`.
bool is_reference(const syntax::Type& ty, bool (*elem)(const syntax::Type&));
// `...::Option<T>` where T passes `elem`.
bool is_option(const syntax::Type& ty, bool (*elem)(const syntax::Type&));
// `...::Cow<'a, T>` where T passes `elem`.
bool is_cow(const syntax::Type& ty, bool (*elem)(const syntax::Type&));
bool is_implicitly_borrowed_reference(const syntax::Type& ty);
// `&str`, `&[u8]`, or an `Option` of one of them: borrowed without a
// `borrow` attribute.
bool is_implicitly_borrowed(const syntax::Type& ty);

// Every lifetime written in the type (macro invocations by their tokens).
void collect_lifetimes(const syntax::Type& ty, LifetimeSet& out);
void collect_lifetimes_from_tokens(const syntax::TokenStream& tokens, LifetimeSet& out);

}  // namespace vkd::internals::attr
