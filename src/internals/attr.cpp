/*
 * Reads the `#[vekta(...)]` attributes of a container, variant or field into its settings. Each
 * from_ast sets up slots, walks the attributes with a handler that fills them, and moves the
 * values out after the walk, since keys may come in any order and some are judged together.
 * Ordinary problems are recorded in the shared Ctxt and the walk goes on; a thrown Error ends the
 * current list. A variant is read before its fields, because a newtype variant's `borrow` is
 * passed on to its field. The type tests and lifetime collectors decide what a field may borrow.
 */
#include "internals/attr.h"

#include <functional>
#include <utility>
#include <variant>

#include "internals/symbol.h"
#include "internals/ungroup.h"
#include "syntax/lexer.h"
#include "syntax/literal.h"
#include "syntax/parse.h"

namespace vkd::internals::attr {

using syntax::Delimiter;
using syntax::Error;
using syntax::Expr;
using syntax::ExprPath;
using syntax::Ident;
using syntax::Lifetime;
using syntax::Lit;
using syntax::ParseStream;
using syntax::Path;
using syntax::Span;
using syntax::TokenStream;
using syntax::Type;

namespace {

std::string duplicate_message(Symbol word) { return "duplicate vekta attribute `" + std::string(word.text) + "`"; }

// ---------------------------------------------------------------------------
// Slots: one setting collected while the attributes of one container,
// variant or field are walked. A setting given twice is reported at the key
// that came too late; the first value stays.

template <class T>
class Attr {
 public:
  // Keeps a pointer to `cx`, so the context has to outlive the slot. `word` is the name used in
  // the duplicate message and can differ from the key that was written: a clash caused by `with`
  // is reported under the word of the slot it hits.
  Attr(const Ctxt& cx, Symbol word) : cx_(&cx), word_(word) {}

  // Takes the key as `object` and stores its tokens beside the value, so a conflict found after
  // the walk can still be reported where each key was written.
  template <class Object>
  void set(const Object& object, T value) {
    TokenStream tokens = syntax::tokens_of(object);
    if (value_) {
      cx_->error_spanned_by(tokens, duplicate_message(word_));
      return;
    }
    tokens_ = std::move(tokens);
    value_ = std::move(value);
  }

  // An absent value, from a side not given or a reader that already reported its problem, leaves
  // the slot free. With a bad `from` followed by a good one, only the bad one is reported and the
  // second becomes the value.
  template <class Object>
  void set_opt(const Object& object, std::optional<T> value) {
    if (value) set(object, std::move(*value));
  }

  // Never reports: later values are dropped silently.
  void set_if_none(T value) {
    // Does not record tokens, so it suits slots read with get() rather than get_with_tokens().
    if (!value_) value_ = std::move(value);
  }

  bool is_set() const { return value_.has_value(); }

  // Moves the value out, so a slot is read once, after the walk. Call is_set() before it, since a
  // moved-from optional still says that it holds a value.
  std::optional<T> get() && { return std::move(value_); }

  std::optional<std::pair<TokenStream, T>> get_with_tokens() && {
    if (!value_) return std::nullopt;
    return std::make_pair(std::move(tokens_), std::move(*value_));
  }

 private:
  const Ctxt* cx_;
  Symbol word_;
  TokenStream tokens_;
  std::optional<T> value_;
};

// A slot for a key that is a bare word: monostate carries no data, and being set at all is the
// value. Writing the word twice is a duplicate, as for the other slots.
class BoolAttr {
 public:
  BoolAttr(const Ctxt& cx, Symbol word) : flag_(cx, word) {}

  template <class Object>
  void set_true(const Object& object) {
    flag_.set(object, std::monostate{});
  }
  bool is_set() const { return flag_.is_set(); }
  bool get() && { return std::move(flag_).get().has_value(); }
  std::optional<std::pair<TokenStream, std::monostate>> get_with_tokens() && {
    return std::move(flag_).get_with_tokens();
  }

 private:
  Attr<std::monostate> flag_;
};

// Collects the values of one setting and leaves it to the reader whether several are allowed:
// at_most_one() rejects repeats, get() returns them all in the order written.
template <class T>
class VecAttr {
 public:
  VecAttr(const Ctxt& cx, Symbol word) : cx_(&cx), word_(word) {}

  template <class Object>
  void insert(const Object& object, T value) {
    // Runs when one value is already stored, which makes this the second; its tokens are where
    // at_most_one() reports. A third value finds size 2 and leaves them alone.
    if (values_.size() == 1) duplicate_tokens_ = syntax::tokens_of(object);
    values_.push_back(std::move(value));
  }

  // One value, or nothing; more than one is reported at the second and
  // none of them is used.
  std::optional<T> at_most_one() && {
    if (values_.empty()) return std::nullopt;
    if (values_.size() > 1) {
      cx_->error_spanned_by(duplicate_tokens_, duplicate_message(word_));
      return std::nullopt;
    }
    return std::move(values_.front());
  }

  std::vector<T> get() && { return std::move(values_); }

 private:
  const Ctxt* cx_;
  Symbol word_;
  TokenStream duplicate_tokens_;
  std::vector<T> values_;
};

// ---------------------------------------------------------------------------
// The key being read: its path and the list's cursor, which starts right
// after the path.

struct Meta {
  // Both references point at the state of the running walk, so a Meta is good only inside the
  // handler call it is made for.
  const Path& path;
  ParseStream& input;
  size_t value_start;

  // From the key's first token to the last token consumed so far: where
  // messages about the key and its value go.
  TokenStream through_value() const {
    // The end is wherever the cursor stands now, so the value must have been consumed before this
    // is called. For `tag = "t"` read in full it yields the key, the `=` and the literal.
    TokenStream tokens = syntax::tokens_of(path);
    for (size_t i = value_start; i < input.position(); ++i) tokens.push(input.tokens()[i]);
    return tokens;
  }
};

using KeyHandler = std::function<void(Meta&)>;

// Removes the spaces that printing tokens can leave, so `a :: b` shows as `a::b` in a message.
std::string printed_without_spaces(const Path& path) {
  std::string text = syntax::tokens_of(path).to_string();
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != ' ') out.push_back(c);
  }
  return out;
}

// Walks one `#[vekta(...)]` list key by key. The first malformed or unknown
// key ends the walk of this list; the keys before it keep their effect.
void walk_list(const Ctxt& cx, const syntax::Attribute& attr, const KeyHandler& on_key) {
  using MetaKind = syntax::Attribute::MetaKind;
  switch (attr.meta_kind) {
    case MetaKind::List: {
      if (attr.list_tokens.empty()) return;  // `#[vekta()]` says nothing
      // The handler gets the cursor right after each key and must consume exactly that key's
      // value, leaving the cursor at the comma or the end. An Error thrown in the handler comes
      // back here as `stop`.
      std::optional<Error> stop =
          syntax::parse_nested_meta(attr.list_tokens, attr.list_group.span, [&](const Path& key, ParseStream& input) {
            Meta meta{key, input, input.position()};
            on_key(meta);
          });
      if (stop) cx.syntax_error(std::move(*stop));
      return;
    }
    case MetaKind::NameValue:
      cx.syntax_error(Error(attr.eq.span(), "expected parentheses: #[vekta(...)]"));
      return;
    case MetaKind::Path:
    case MetaKind::Unparsed:
      cx.syntax_error(Error::spanned_by(attr.tokens, "expected attribute arguments in parentheses: #[vekta(...)]"));
      return;
  }
}

// All `#[vekta(...)]` lists of one item feed the same handler, so a key repeated in a second list
// is still a duplicate. Since a stop error ends one list only, the lists after it are still read.
void walk_vekta_attributes(const Ctxt& cx, const std::vector<syntax::Attribute>& attrs, const KeyHandler& on_key) {
  for (const syntax::Attribute& attr : attrs) {
    if (attr.path() == VEKTA) walk_list(cx, attr, on_key);
  }
}

// Throws rather than records: nothing tells how many tokens an unknown key's value takes, so there
// is no place to resume in this list.
[[noreturn]] void unknown_key(const Meta& meta, std::string_view what) {
  throw Error::spanned_by(syntax::tokens_of(meta.path), "unknown vekta " + std::string(what) + " attribute `" +
                                                            printed_without_spaces(meta.path) + "`");
}

// ---------------------------------------------------------------------------
// Value readers. A thrown Error is a stop error: it ends the walk of the
// current list. Every other problem is recorded and the value is absent.

bool is_string_literal(const Lit& lit) { return syntax::classify_literal(lit.repr).kind == syntax::LitKind::Str; }

std::string literal_value(const Lit& lit) {
  std::optional<std::string> value = syntax::string_literal_value(lit.repr);
  return value ? std::move(*value) : std::string();
}

std::optional<Lit> get_lit_str2(const Ctxt& cx, Symbol word, Symbol side, Meta& meta) {
  // A missing `=` or an expression that does not parse throws and ends the list, whereas an
  // expression of the wrong kind is recorded below and the walk goes on, its tokens having been
  // consumed.
  meta.input.expect_punct('=');
  Expr expr = syntax::parse_expr(meta.input);
  // A value that reached the attribute through a macro sits in invisible
  // groups.
  const Expr* inner = &expr;
  while (const auto* group = inner->as<syntax::ExprGroup>()) inner = &*group->expr;
  if (const auto* lit = inner->as<syntax::ExprLit>(); lit && is_string_literal(lit->lit)) {
    std::string_view suffix = syntax::classify_literal(lit->lit.repr).suffix;
    // The literal is still returned, so a key that wants plain text keeps its value; keys that
    // hold code fail later in parse_lit_contents.
    if (!suffix.empty()) {
      cx.error_spanned_by(lit->lit, "unexpected suffix `" + std::string(suffix) + "` on string literal");
    }
    return lit->lit;
  }
  cx.error_spanned_by(expr, "expected vekta " + std::string(word.text) + " attribute to be a string: `" +
                                std::string(side.text) + " = \"...\"`");
  return std::nullopt;
}

std::optional<Lit> get_lit_str(const Ctxt& cx, Symbol word, Meta& meta) { return get_lit_str2(cx, word, word, meta); }

// The literal's value as source code, every token at the literal's span,
// parsed whole by `parse`. A suffix fails the parse after the fact.
template <class T>
syntax::Result<T> parse_lit_contents(const Lit& lit, syntax::Result<T> (*parse)(const TokenStream&)) {
  syntax::Result<TokenStream> tokens = syntax::lex_with_span(literal_value(lit), lit.span);
  if (!tokens) return std::move(tokens).error();
  syntax::Result<T> parsed = parse(*tokens);
  if (!parsed) return parsed;
  if (!syntax::classify_literal(lit.repr).suffix.empty())
    return Error(lit.span, "a string literal with a suffix cannot hold code");
  return parsed;
}

// The two sides of a SER_DE key: `key = "..."` fills both from one literal,
// `key(serialize = "...", deserialize = "...")` each side on its own.
template <class T>
struct SerAndDe {
  VecAttr<T> ser;
  VecAttr<T> de;
  bool one_value = false;  // the `=` form: both sides hold the same value
};

template <class T>
using SideReader = std::function<std::optional<T>(Symbol word, Symbol side, Meta& meta)>;

// Reads either form and leaves the cursor after it. The `=` form runs `read` once and copies its
// result to both sides, so a faulty literal is reported a single time. The parenthesized form runs
// it per inner key, and a repeated key is only collected: the caller rejects or accepts repeats
// through at_most_one() or get().
template <class T>
SerAndDe<T> get_ser_and_de(const Ctxt& cx, Symbol word, Meta& meta, const SideReader<T>& read) {
  SerAndDe<T> result{VecAttr<T>(cx, word), VecAttr<T>(cx, word)};
  if (meta.input.peek_punct('=')) {
    if (std::optional<T> value = read(word, word, meta)) {
      result.ser.insert(meta.path, *value);
      result.de.insert(meta.path, std::move(*value));
    }
    result.one_value = true;
    return result;
  }
  if (meta.input.peek_group(Delimiter::Parenthesis)) {
    const syntax::TokenTree& group = meta.input.next_tree();
    std::optional<Error> stop =
        syntax::parse_nested_meta(group.stream(), group.span(), [&](const Path& key, ParseStream& input) {
          // The inner list has its own cursor, so the nested Meta must be built on it; the outer
          // `meta` already stands past the group.
          Meta inner{key, input, input.position()};
          if (key == SERIALIZE) {
            if (std::optional<T> value = read(word, SERIALIZE, inner)) result.ser.insert(key, std::move(*value));
          } else if (key == DESERIALIZE) {
            if (std::optional<T> value = read(word, DESERIALIZE, inner)) result.de.insert(key, std::move(*value));
          } else {
            std::string w(word.text);
            throw Error::spanned_by(syntax::tokens_of(key), "malformed " + w + " attribute, expected `" + w +
                                                                "(serialize = ..., deserialize = ...)`");
          }
        });
    // Passing the error on ends the outer list too, so keys after a malformed `rename(...)` are
    // not read.
    if (stop) throw std::move(*stop);
    return result;
  }
  // With nothing left after the key there is no token to blame, so this error takes the end span.
  // In `rename, skip` a comma follows the key and the general error below is thrown instead.
  if (meta.input.is_empty()) {
    throw Error(meta.input.end_span(), "unexpected end of input, expected `=` or parenthesized list");
  }
  throw meta.input.error("expected `=` or parenthesized list");
}

SideReader<Lit> string_side(const Ctxt& cx) {
  return [&cx](Symbol word, Symbol side, Meta& meta) { return get_lit_str2(cx, word, side, meta); };
}

struct Renames {
  std::optional<Lit> ser;
  std::optional<Lit> de;
  bool one_value = false;
};

// For keys that take at most one value per side. In `rename(serialize = "a", serialize = "b")` the
// second is reported and neither is used, leaving that side empty.
Renames get_renames(const Ctxt& cx, Symbol word, Meta& meta) {
  SerAndDe<Lit> sides = get_ser_and_de(cx, word, meta, string_side(cx));
  Renames renames;
  renames.ser = std::move(sides.ser).at_most_one();
  renames.de = std::move(sides.de).at_most_one();
  renames.one_value = sides.one_value;
  return renames;
}

// Only the deserialize side may repeat: `rename(deserialize = "a", deserialize = "b")` returns no
// serialize name and the list a, b, while two serialize names in one key are still an error.
std::pair<std::optional<Lit>, std::vector<Lit>> get_multiple_renames(const Ctxt& cx, Meta& meta) {
  SerAndDe<Lit> sides = get_ser_and_de(cx, RENAME, meta, string_side(cx));
  std::optional<Lit> ser = std::move(sides.ser).at_most_one();
  return {std::move(ser), std::move(sides.de).get()};
}

Predicates parse_lit_into_where(const Ctxt& cx, Symbol word, Symbol side, Meta& meta) {
  std::optional<Lit> lit = get_lit_str2(cx, word, side, meta);
  if (!lit) return {};
  syntax::Result<syntax::Punctuated<syntax::WherePredicate>> parsed =
      parse_lit_contents(*lit, &syntax::parse_where_predicates);
  if (!parsed) {
    // Only the first message of the parse error is shown, placed on the literal.
    cx.error_spanned_by(*lit, parsed.error().messages().front().text);
    return {};
  }
  return std::move(parsed.value().items);
}

// Wrapping the result makes a side count as given even when its text did not parse: the setting
// then holds an empty list, and a second `bound` for that side is a duplicate.
std::pair<std::optional<Predicates>, std::optional<Predicates>> get_where_predicates(const Ctxt& cx, Meta& meta) {
  SerAndDe<Predicates> sides = get_ser_and_de<Predicates>(cx, BOUND, meta, [&cx](Symbol word, Symbol side, Meta& m) {
    return std::optional<Predicates>(parse_lit_into_where(cx, word, side, m));
  });
  std::optional<Predicates> ser = std::move(sides.ser).at_most_one();
  std::optional<Predicates> de = std::move(sides.de).at_most_one();
  return {std::move(ser), std::move(de)};
}

// `key = "..."` holding code: a literal whose contents do not parse is
// reported on the literal, `failure` followed by its value in debug form,
// and gives no value.
template <class T>
std::optional<T> parse_lit_into(const Ctxt& cx, Symbol word, Meta& meta,
                                syntax::Result<T> (*parse)(const TokenStream&), const std::string& failure) {
  std::optional<Lit> lit = get_lit_str(cx, word, meta);
  if (!lit) return std::nullopt;
  syntax::Result<T> parsed = parse_lit_contents(*lit, parse);
  if (!parsed) {
    cx.error_spanned_by(*lit, failure + syntax::debug_string(literal_value(*lit)));
    return std::nullopt;
  }
  return std::move(parsed).value();
}

std::optional<Path> parse_lit_into_path(const Ctxt& cx, Symbol word, Meta& meta) {
  return parse_lit_into(cx, word, meta, &syntax::parse_path, "failed to parse path: ");
}

std::optional<ExprPath> parse_lit_into_expr_path(const Ctxt& cx, Symbol word, Meta& meta) {
  return parse_lit_into(cx, word, meta, &syntax::parse_expr_path, "failed to parse path: ");
}

std::optional<Type> parse_lit_into_ty(const Ctxt& cx, Symbol word, Meta& meta) {
  // The key goes into the message because `from`, `try_from` and `into` share this reader.
  return parse_lit_into(cx, word, meta, &syntax::parse_type, "failed to parse type: " + std::string(word.text) + " = ");
}

// `'a + 'b`, a trailing `+` allowed. A lifetime written twice is reported
// on the literal and kept once.
LifetimeSet parse_lit_into_lifetimes(const Ctxt& cx, Meta& meta) {
  std::optional<Lit> lit = get_lit_str(cx, BORROW, meta);
  if (!lit) return {};
  std::string value = literal_value(*lit);
  LifetimeSet set;
  bool parsed = false;
  // Lexing reports failure through its Result while the parser throws; both paths lead to the one
  // message below, with `parsed` false.
  if (syntax::Result<TokenStream> tokens = syntax::lex_with_span(value, lit->span)) {
    try {
      ParseStream s(*tokens, lit->span);
      while (!s.is_empty()) {
        Lifetime lifetime = syntax::parse_lifetime(s);
        std::string text = lifetime.to_string();
        // The set drops the repeat and the parse continues, so `'a + 'a` gives one message and a
        // set holding just 'a.
        if (!set.insert(std::move(lifetime)).second) {
          cx.error_spanned_by(*lit, "duplicate borrowed lifetime `" + text + "`");
        }
        // Leaving here accepts a literal that ends in a lifetime; the loop condition accepts one
        // that ends in `+`. In `'a 'b` the second lifetime stands where `+` is expected, which
        // throws.
        if (s.is_empty()) break;
        s.expect_punct('+');
      }
      parsed = syntax::classify_literal(lit->repr).suffix.empty();
    } catch (const Error&) {
      parsed = false;
    }
  }
  if (!parsed) {
    cx.error_spanned_by(*lit, "failed to parse borrowed lifetimes: " + syntax::debug_string(value));
    return {};
  }
  // An empty set is returned here as well as after a failure. Field::from_ast then treats the
  // field as if no lifetimes had been named.
  if (set.empty()) cx.error_spanned_by(*lit, "at least one lifetime must be borrowed");
  return set;
}

// ---------------------------------------------------------------------------
// Slot groups: settings that come in a serialize and a deserialize side, or
// that several keys fill together.

// The two case rules of a `rename_all` style key.
struct RuleSlots {
  Attr<RenameRule> ser;
  Attr<RenameRule> de;

  RuleSlots(const Ctxt& cx, Symbol word) : ser(cx, word), de(cx, word) {}

  // Looks up each present side. In the `=` form both sides are one literal,
  // reported once.
  void store(const Ctxt& cx, const Meta& meta, const Renames& renames) {
    auto lookup = [&](const Lit& lit, Attr<RenameRule>& slot, bool report) {
      const std::string text = literal_value(lit);  // the error below refers to it
      std::variant<RenameRule, ParseError> rule = RenameRule::from_str(text);
      if (const RenameRule* found = std::get_if<RenameRule>(&rule)) {
        slot.set(meta.path, *found);
      } else if (report) {
        cx.error_spanned_by(lit, std::get<ParseError>(rule).to_string());
      }
    };
    if (renames.ser) lookup(*renames.ser, ser, true);
    // With `rename_all = "x"` both sides hold the same literal: an unknown rule is reported for
    // serialize and kept quiet here. In the parenthesized form the literals are separate and each
    // unknown one is reported.
    if (renames.de) lookup(*renames.de, de, !(renames.one_value && renames.ser));
  }

  RenameAllRules get() && {
    return RenameAllRules{std::move(ser).get().value_or(RenameRule::None),
                          std::move(de).get().value_or(RenameRule::None)};
  }
};

// The hand-written where-predicates of a `bound` key.
struct BoundSlots {
  Attr<Predicates> ser;
  Attr<Predicates> de;

  explicit BoundSlots(const Ctxt& cx) : ser(cx, BOUND), de(cx, BOUND) {}

  // Each side is stored by itself, so `bound(serialize = "...")` and a later `bound(deserialize =
  // "...")` fill one slot each without a duplicate.
  void read(const Ctxt& cx, Meta& meta) {
    auto [ser_value, de_value] = get_where_predicates(cx, meta);
    ser.set_opt(meta.path, std::move(ser_value));
    de.set_opt(meta.path, std::move(de_value));
  }
};

// The names of a variant or a field: `rename` may give the deserialize side
// several times, the first one written is the deserialize name and every
// one of them, like each `alias`, is accepted when deserializing.
struct NameSlots {
  Attr<Name> ser;
  Attr<Name> de;
  VecAttr<Name> aliases;

  explicit NameSlots(const Ctxt& cx) : ser(cx, RENAME), de(cx, RENAME), aliases(cx, RENAME) {}

  // Worked through: `rename(deserialize = "a", deserialize = "b")` stores a as the deserialize
  // name and a, b as accepted names. A later `rename = "c"` on the same item sets the serialize
  // name, leaves the deserialize name at a and adds c to the accepted names, without a duplicate
  // error.
  void read_rename(const Ctxt& cx, Meta& meta) {
    auto [ser_lit, de_lits] = get_multiple_renames(cx, meta);
    if (ser_lit) ser.set(meta.path, Name::from(*ser_lit));
    for (const Lit& lit : de_lits) {
      de.set_if_none(Name::from(lit));
      aliases.insert(meta.path, Name::from(lit));
    }
  }

  void read_alias(const Ctxt& cx, Meta& meta) {
    if (std::optional<Lit> lit = get_lit_str(cx, ALIAS, meta)) aliases.insert(meta.path, Name::from(*lit));
  }

  MultiName get(const Name& own_name) && {
    std::vector<Name> alias_list = std::move(aliases).get();
    return MultiName::from_attrs(own_name, std::move(ser).get(), std::move(de).get(), &alias_list);
  }
};

// `m` becomes `m::serialize` / `m::deserialize`; the added segment carries
// the span of the path it extends.
ExprPath with_segment(ExprPath path, std::string_view name) {
  Span span = path.path.segments.empty() ? Span::call_site() : path.path.segments.items.back().ident.span;
  path.path.segments.push(syntax::PathSegment{Ident(std::string(name), span), {}}, span);
  return path;
}

// `with = "m"`: `m::serialize` and `m::deserialize`, both at the `with` key.
void read_with(const Ctxt& cx, Meta& meta, Attr<ExprPath>& serialize_with, Attr<ExprPath>& deserialize_with) {
  // This fills the same two slots as `serialize_with` and `deserialize_with`, so `with` next to
  // either is a duplicate for that side. The path is copied for the first call and moved into the
  // second.
  if (std::optional<ExprPath> path = parse_lit_into_expr_path(cx, WITH, meta)) {
    serialize_with.set(meta.path, with_segment(*path, "serialize"));
    deserialize_with.set(meta.path, with_segment(std::move(*path), "deserialize"));
  }
}

// The names no `rename` key set follow the rule; the final deserialize name
// joins the accepted names (an alias with the same text keeps its place).
void rename_by(MultiName& name, RenameAllRules rules,
               std::string (RenameRule::*apply)(std::string_view) const) {
  // `apply` picks the variant or the field conversion. The insert must follow the conversion, or
  // the unconverted name would be accepted in place of the final one. Run this once per name: a
  // second run would convert the converted name again and could leave the earlier result among the
  // accepted names.
  if (!name.serialize_renamed) name.serialize.value = (rules.serialize.*apply)(name.serialize.value);
  if (!name.deserialize_renamed) name.deserialize.value = (rules.deserialize.*apply)(name.deserialize.value);
  name.deserialize_aliases.insert(name.deserialize);
}

// The segments sit at the call site, the span import_library also uses for `_vekta`, so a path
// starting there finds that import.
ExprPath call_site_path(std::initializer_list<std::string_view> segments) {
  ExprPath path;
  for (std::string_view segment : segments) {
    path.path.segments.push(syntax::PathSegment{Ident(std::string(segment), Span::call_site()), {}});
  }
  return path;
}

// Gives an error something to point at: the `struct` or `union` keyword alone instead of the whole
// item.
TokenStream keyword_tokens(std::string_view word, syntax::Keyword keyword) {
  TokenStream tokens;
  syntax::print_keyword(tokens, word, keyword);
  return tokens;
}

// ---------------------------------------------------------------------------
// Borrowing.

std::optional<LifetimeSet> borrowable_lifetimes(const Ctxt& cx, const std::string& field_name,
                                                const syntax::Field& field) {
  // Looks at what is written in the type. `&'a str` yields 'a; `&str` and `String` yield nothing,
  // so a `borrow` on them is an error and the caller leaves its slot unset.
  LifetimeSet lifetimes;
  collect_lifetimes(field.ty, lifetimes);
  if (lifetimes.empty()) {
    cx.error_spanned_by(field, "field `" + field_name + "` has no lifetimes to borrow");
    return std::nullopt;
  }
  return lifetimes;
}

void report_missing_lifetimes(const Ctxt& cx, const std::string& field_name, const syntax::Field& field,
                              const LifetimeSet& named, const LifetimeSet& borrowable) {
  // Reports each missing lifetime by itself and does not trim `named`; the callers store the set
  // as the user wrote it.
  for (const Lifetime& lifetime : named) {
    if (!borrowable.count(lifetime)) {
      cx.error_spanned_by(field, "field `" + field_name + "` does not have lifetime " + lifetime.to_string());
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared helpers

syntax::Ident unraw(const syntax::Ident& ident) { return Ident(ident.text, ident.span, false); }

// ---------------------------------------------------------------------------
// Container

namespace {

// One message on each key involved, in the order given.
void report_on_each(const Ctxt& cx, const char* message, std::initializer_list<const TokenStream*> keys) {
  for (const TokenStream* key : keys) cx.error_spanned_by(*key, message);
}

// Settles the enum representation from three keys that have to be judged together, hence after the
// walk. A rejected combination falls back to the external form, so a valid mode is set even though
// errors were recorded. The tokens kept by the slots let a conflict be shown on each key that
// takes part in it.
TagType decide_tag(const Ctxt& cx, const syntax::DeriveInput& item, BoolAttr untagged, Attr<std::string> tag,
                   Attr<std::string> content) {
  auto untagged_key = std::move(untagged).get_with_tokens();
  auto tag_key = std::move(tag).get_with_tokens();
  auto content_key = std::move(content).get_with_tokens();
  if (untagged_key) {
    if (tag_key && content_key) {
      report_on_each(cx, "untagged enum cannot have #[vekta(tag = \"...\", content = \"...\")]",
                     {&untagged_key->first, &tag_key->first, &content_key->first});
      return TagType::external();
    }
    if (tag_key) {
      report_on_each(cx, "enum cannot be both untagged and internally tagged",
                     {&untagged_key->first, &tag_key->first});
      return TagType::external();
    }
    if (content_key) {
      report_on_each(cx, "untagged enum cannot have #[vekta(content = \"...\")]",
                     {&untagged_key->first, &content_key->first});
      return TagType::external();
    }
    return TagType::untagged();
  }
  if (tag_key && content_key) return TagType::adjacent(std::move(tag_key->second), std::move(content_key->second));
  if (tag_key) {
    if (const auto* data = std::get_if<syntax::DataEnum>(&item.data)) {
      for (const syntax::Variant& variant : data->variants) {
        // `V(a)` passes with 1 field, while `V()` with 0 and `V(a, b)` with 2 are reported. The
        // loop stops at the first such variant, so an enum with several gets one message.
        if (variant.fields.kind == syntax::Fields::Kind::Unnamed && variant.fields.fields.size() != 1) {
          cx.error_spanned_by(variant, "#[vekta(tag = \"...\")] cannot be used with tuple variants");
          break;
        }
      }
    }
    return TagType::internal(std::move(tag_key->second));
  }
  if (content_key) {
    // This is `content` alone. The walk admits it on enums only, so a struct never gets this far
    // with it.
    cx.error_spanned_by(content_key->first, "#[vekta(tag = \"...\", content = \"...\")] must be used together");
  }
  return TagType::external();
}

Identifier decide_identifier(const Ctxt& cx, const syntax::DeriveInput& item, BoolAttr field_identifier,
                             BoolAttr variant_identifier) {
  auto field_key = std::move(field_identifier).get_with_tokens();
  auto variant_key = std::move(variant_identifier).get_with_tokens();
  // The conflict is judged before the kind of item, so both keys on a struct give the conflict
  // message alone.
  if (field_key && variant_key) {
    report_on_each(cx, "#[vekta(field_identifier)] and #[vekta(variant_identifier)] cannot both be set",
                   {&field_key->first, &variant_key->first});
    return Identifier::None;
  }
  if (!field_key && !variant_key) return Identifier::None;
  if (std::holds_alternative<syntax::DataEnum>(item.data)) {
    return field_key ? Identifier::Field : Identifier::Variant;
  }
  TokenStream keyword;
  // The enum case has returned above, so an item that is not a struct here is a union, which
  // std::get relies on.
  if (const auto* data = std::get_if<syntax::DataStruct>(&item.data)) {
    keyword = keyword_tokens("struct", data->struct_token);
  } else {
    keyword = keyword_tokens("union", std::get<syntax::DataUnion>(item.data).union_token);
  }
  cx.error_spanned_by(keyword, field_key ? "#[vekta(field_identifier)] can only be used on an enum"
                                         : "#[vekta(variant_identifier)] can only be used on an enum");
  return Identifier::None;
}

// `repr(C, packed)` and `repr(packed(2))` pack the type; groups are not
// entered, so `repr(align(8))` does not.
bool is_packed_repr(const std::vector<syntax::Attribute>& attrs) {
  for (const syntax::Attribute& attr : attrs) {
    if (!(attr.path() == REPR) || attr.meta_kind != syntax::Attribute::MetaKind::List) continue;
    for (const syntax::TokenTree& tree : attr.list_tokens) {
      // In `repr(packed(2))` the word and its argument group are separate trees, so the word alone
      // is enough to match.
      if (tree.is_keyword("packed")) return true;
    }
  }
  return false;
}

// A bare `#[non_exhaustive]`; one with arguments is someone else's.
bool is_non_exhaustive(const std::vector<syntax::Attribute>& attrs) {
  for (const syntax::Attribute& attr : attrs) {
    if (attr.path() == NON_EXHAUSTIVE && attr.meta_kind == syntax::Attribute::MetaKind::Path) return true;
  }
  return false;
}

}  // namespace

// Tests a key against the kind of item as it is read, but leaves questions that involve several
// keys to decide_tag and decide_identifier. Branches for keys with a value read it before testing
// whether the key is allowed: the value has to be consumed for the walk to go on, and
// through_value() needs it for the error span.
Container Container::from_ast(const Ctxt& cx, const syntax::DeriveInput& item) {
  Attr<Name> ser_name(cx, RENAME);
  Attr<Name> de_name(cx, RENAME);
  BoolAttr transparent(cx, TRANSPARENT);
  BoolAttr deny_unknown_fields(cx, DENY_UNKNOWN_FIELDS);
  Attr<Default> default_policy(cx, DEFAULT);
  RuleSlots rename_all(cx, RENAME_ALL);
  RuleSlots rename_all_fields(cx, RENAME_ALL_FIELDS);
  BoundSlots bound(cx);
  BoolAttr untagged(cx, UNTAGGED);
  Attr<std::string> internal_tag(cx, TAG);
  Attr<std::string> content(cx, CONTENT);
  Attr<Type> type_from(cx, FROM);
  Attr<Type> type_try_from(cx, TRY_FROM);
  Attr<Type> type_into(cx, INTO);
  Attr<Path> remote(cx, REMOTE);
  BoolAttr field_identifier(cx, FIELD_IDENTIFIER);
  BoolAttr variant_identifier(cx, VARIANT_IDENTIFIER);
  Attr<Path> vekta_path(cx, CRATE);
  Attr<std::string> expecting(cx, EXPECTING);

  // For a union both tests fail: `is_enum` is false and `data_struct` is null, so keys restricted
  // to enums or structs are reported on it like any other misuse.
  const bool is_enum = std::holds_alternative<syntax::DataEnum>(item.data);
  const auto* data_struct = std::get_if<syntax::DataStruct>(&item.data);

  walk_vekta_attributes(cx, item.attrs, [&](Meta& meta) {
    const Path& key = meta.path;
    if (key == RENAME) {
      Renames renames = get_renames(cx, RENAME, meta);
      // Unlike on a variant or field, each side takes one name here, so a second `rename` is a
      // duplicate for each side it names.
      if (renames.ser) ser_name.set(key, Name::from(*renames.ser));
      if (renames.de) de_name.set(key, Name::from(*renames.de));
    } else if (key == RENAME_ALL) {
      rename_all.store(cx, meta, get_renames(cx, RENAME_ALL, meta));
    } else if (key == RENAME_ALL_FIELDS) {
      Renames renames = get_renames(cx, RENAME_ALL_FIELDS, meta);
      if (is_enum) {
        rename_all_fields.store(cx, meta, renames);
      } else {
        cx.error_spanned_by(meta.through_value(), "#[vekta(rename_all_fields)] can only be used on enums");
      }
    } else if (key == TRANSPARENT) {
      transparent.set_true(key);
    } else if (key == DENY_UNKNOWN_FIELDS) {
      deny_unknown_fields.set_true(key);
    } else if (key == DEFAULT) {
      if (meta.input.peek_punct('=')) {
        std::optional<ExprPath> path = parse_lit_into_expr_path(cx, DEFAULT, meta);
        if (!path) return;
        // `S {}` and `S()` pass, as their kind is not Unit although they have no fields; `S;` is
        // rejected.
        if (data_struct && data_struct->fields.kind != syntax::Fields::Kind::Unit) {
          default_policy.set(key, Default::from_path(std::move(*path)));
        } else if (data_struct) {
          cx.error_spanned_by(meta.through_value(),
                              "#[vekta(default = \"...\")] can only be used on structs that have fields");
        } else {
          cx.error_spanned_by(meta.through_value(), "#[vekta(default = \"...\")] can only be used on structs");
        }
      } else if (data_struct && data_struct->fields.kind != syntax::Fields::Kind::Unit) {
        default_policy.set(key, Default::type_default());
      } else if (data_struct) {
        // A unit struct's field list prints nothing: the call site.
        cx.error_spanned_by(data_struct->fields, "#[vekta(default)] can only be used on structs that have fields");
      } else {
        cx.error_spanned_by(key, "#[vekta(default)] can only be used on structs");
      }
    } else if (key == BOUND) {
      bound.read(cx, meta);
    } else if (key == UNTAGGED) {
      if (is_enum) {
        untagged.set_true(key);
      } else {
        cx.error_spanned_by(key, "#[vekta(untagged)] can only be used on enums");
      }
    } else if (key == TAG) {
      std::optional<Lit> lit = get_lit_str(cx, TAG, meta);
      if (!lit) return;
      if (is_enum || (data_struct && data_struct->fields.kind == syntax::Fields::Kind::Named)) {
        internal_tag.set(key, literal_value(*lit));
      } else {
        cx.error_spanned_by(meta.through_value(),
                            "#[vekta(tag = \"...\")] can only be used on enums and structs with named fields");
      }
    } else if (key == CONTENT) {
      std::optional<Lit> lit = get_lit_str(cx, CONTENT, meta);
      if (!lit) return;
      if (is_enum) {
        content.set(key, literal_value(*lit));
      } else {
        cx.error_spanned_by(meta.through_value(), "#[vekta(content = \"...\")] can only be used on enums");
      }
    } else if (key == FROM) {
      type_from.set_opt(key, parse_lit_into_ty(cx, FROM, meta));
    } else if (key == TRY_FROM) {
      type_try_from.set_opt(key, parse_lit_into_ty(cx, TRY_FROM, meta));
    } else if (key == INTO) {
      type_into.set_opt(key, parse_lit_into_ty(cx, INTO, meta));
    } else if (key == REMOTE) {
      std::optional<Path> path = parse_lit_into_path(cx, REMOTE, meta);
      if (!path) return;
      // `remote = "Self"` stands for the item itself, so its identifier is stored in place of the
      // word.
      if (is_primitive_path(*path, "Self")) {
        remote.set(key, Path::from_ident(item.ident));
      } else {
        remote.set(key, std::move(*path));
      }
    } else if (key == FIELD_IDENTIFIER) {
      field_identifier.set_true(key);
    } else if (key == VARIANT_IDENTIFIER) {
      variant_identifier.set_true(key);
    } else if (key == CRATE) {
      vekta_path.set_opt(key, parse_lit_into_path(cx, CRATE, meta));
    } else if (key == EXPECTING) {
      if (std::optional<Lit> lit = get_lit_str(cx, EXPECTING, meta)) expecting.set(key, literal_value(*lit));
    } else {
      unknown_key(meta, "container");
    }
  });

  Container cont;
  // `repr` and `non_exhaustive` are not `vekta` keys, so the walk passed over them and they are
  // read from the item's attributes directly.
  cont.is_packed_ = is_packed_repr(item.attrs);
  cont.name_ = MultiName::from_attrs(Name::from(unraw(item.ident)), std::move(ser_name).get(), std::move(de_name).get(),
                                     nullptr);
  cont.transparent_ = std::move(transparent).get();
  cont.deny_unknown_fields_ = std::move(deny_unknown_fields).get();
  cont.default_policy_ = std::move(default_policy).get().value_or(Default());
  cont.rename_all_rules_ = std::move(rename_all).get();
  cont.rename_all_fields_rules_ = std::move(rename_all_fields).get();
  cont.ser_bound_ = std::move(bound.ser).get();
  cont.de_bound_ = std::move(bound.de).get();
  cont.tag_ = decide_tag(cx, item, std::move(untagged), std::move(internal_tag), std::move(content));
  cont.type_from_ = std::move(type_from).get();
  cont.type_try_from_ = std::move(type_try_from).get();
  cont.type_into_ = std::move(type_into).get();
  cont.remote_ = std::move(remote).get();
  cont.identifier_ = decide_identifier(cx, item, std::move(field_identifier), std::move(variant_identifier));
  cont.vekta_path_ = std::move(vekta_path).get();
  cont.expecting_ = std::move(expecting).get();
  cont.non_exhaustive_ = is_non_exhaustive(item.attrs);
  return cont;
}

// `_vekta` is the name bound by the anonymous constant's import. A `crate` path is returned as
// written, not through that alias.
syntax::Path Container::vekta_path() const {
  if (vekta_path_) return *vekta_path_;
  return Path::from_ident(Ident("_vekta", Span::call_site()));
}

// ---------------------------------------------------------------------------
// Variant

Variant Variant::from_ast(const Ctxt& cx, const syntax::Variant& variant) {
  NameSlots names(cx);
  BoolAttr skip_deserializing(cx, SKIP_DESERIALIZING);
  BoolAttr skip_serializing(cx, SKIP_SERIALIZING);
  RuleSlots rename_all(cx, RENAME_ALL);
  BoundSlots bound(cx);
  BoolAttr other(cx, OTHER);
  Attr<ExprPath> serialize_with(cx, SERIALIZE_WITH);
  Attr<ExprPath> deserialize_with(cx, DESERIALIZE_WITH);
  // Held for the field: Field::from_ast applies it, as the lifetimes to borrow depend on the
  // field's type.
  Attr<BorrowAttribute> borrow(cx, BORROW);
  BoolAttr untagged(cx, UNTAGGED);

  const bool is_newtype = variant.fields.kind == syntax::Fields::Kind::Unnamed && variant.fields.fields.size() == 1;

  walk_vekta_attributes(cx, variant.attrs, [&](Meta& meta) {
    const Path& key = meta.path;
    if (key == RENAME) {
      names.read_rename(cx, meta);
    } else if (key == ALIAS) {
      names.read_alias(cx, meta);
    } else if (key == RENAME_ALL) {
      rename_all.store(cx, meta, get_renames(cx, RENAME_ALL, meta));
    } else if (key == SKIP) {
      // `skip` fills both single skip slots, so writing either of those keys next to it is a
      // duplicate.
      skip_serializing.set_true(key);
      skip_deserializing.set_true(key);
    } else if (key == SKIP_DESERIALIZING) {
      skip_deserializing.set_true(key);
    } else if (key == SKIP_SERIALIZING) {
      skip_serializing.set_true(key);
    } else if (key == OTHER) {
      other.set_true(key);
    } else if (key == BOUND) {
      bound.read(cx, meta);
    } else if (key == WITH) {
      read_with(cx, meta, serialize_with, deserialize_with);
    } else if (key == SERIALIZE_WITH) {
      serialize_with.set_opt(key, parse_lit_into_expr_path(cx, SERIALIZE_WITH, meta));
    } else if (key == DESERIALIZE_WITH) {
      deserialize_with.set_opt(key, parse_lit_into_expr_path(cx, DESERIALIZE_WITH, meta));
    } else if (key == BORROW) {
      BorrowAttribute setting{key, std::nullopt};
      // Absent lifetimes mean borrowing whatever the field's type has; a set, even an empty one
      // after a failed parse, means a list was written. It is parsed before the newtype test so
      // that the value is consumed either way.
      if (meta.input.peek_punct('=')) setting.lifetimes = parse_lit_into_lifetimes(cx, meta);
      if (is_newtype) {
        borrow.set(key, std::move(setting));
      } else {
        cx.error_spanned_by(variant, "#[vekta(borrow)] may only be used on newtype variants");
      }
    } else if (key == UNTAGGED) {
      untagged.set_true(key);
    } else {
      unknown_key(meta, "variant");
    }
  });

  Variant settings;
  settings.name_ = std::move(names).get(Name::from(unraw(variant.ident)));
  settings.rename_all_rules_ = std::move(rename_all).get();
  settings.ser_bound_ = std::move(bound.ser).get();
  settings.de_bound_ = std::move(bound.de).get();
  settings.skip_deserializing_ = std::move(skip_deserializing).get();
  settings.skip_serializing_ = std::move(skip_serializing).get();
  settings.other_ = std::move(other).get();
  settings.serialize_with_ = std::move(serialize_with).get();
  settings.deserialize_with_ = std::move(deserialize_with).get();
  settings.borrow_ = std::move(borrow).get();
  settings.untagged_ = std::move(untagged).get();
  return settings;
}

void Variant::rename_by_rules(RenameAllRules rules) { rename_by(name_, rules, &RenameRule::apply_to_variant); }

// ---------------------------------------------------------------------------
// Field

Field Field::from_ast(const Ctxt& cx, size_t index, const syntax::Field& field, const Variant* variant,
                      const Default& container_default) {
  NameSlots names(cx);
  BoolAttr skip_serializing(cx, SKIP_SERIALIZING);
  BoolAttr skip_deserializing(cx, SKIP_DESERIALIZING);
  Attr<ExprPath> skip_serializing_if(cx, SKIP_SERIALIZING_IF);
  Attr<Default> default_policy(cx, DEFAULT);
  Attr<ExprPath> serialize_with(cx, SERIALIZE_WITH);
  Attr<ExprPath> deserialize_with(cx, DESERIALIZE_WITH);
  BoundSlots bound(cx);
  Attr<LifetimeSet> borrowed_lifetimes(cx, BORROW);
  Attr<ExprPath> getter(cx, GETTER);
  BoolAttr flatten(cx, FLATTEN);

  // A tuple field is named by its position, so the second field of `S(a, b)` is called 1; the same
  // text appears in the borrow errors.
  const Name own_name = field.ident ? Name::from(unraw(*field.ident)) : Name(std::to_string(index), Span::call_site());

  // A newtype variant's `borrow` comes first, so a field `borrow` in such a
  // variant is a duplicate.
  if (variant != nullptr && variant->borrow_) {
    // `borrow_` is set only for newtype variants, so this field is the variant's only one.
    // Lifetime errors are placed on the field, while a duplicate is reported at the field's own
    // `borrow` key because the slot is already taken.
    const BorrowAttribute& borrow = *variant->borrow_;
    if (std::optional<LifetimeSet> borrowable = borrowable_lifetimes(cx, own_name.value, field)) {
      if (borrow.lifetimes) {
        report_missing_lifetimes(cx, own_name.value, field, *borrow.lifetimes, *borrowable);
        borrowed_lifetimes.set(borrow.path, *borrow.lifetimes);
      } else {
        borrowed_lifetimes.set(borrow.path, std::move(*borrowable));
      }
    }
  }

  walk_vekta_attributes(cx, field.attrs, [&](Meta& meta) {
    const Path& key = meta.path;
    if (key == RENAME) {
      names.read_rename(cx, meta);
    } else if (key == ALIAS) {
      names.read_alias(cx, meta);
    } else if (key == DEFAULT) {
      if (meta.input.peek_punct('=')) {
        if (std::optional<ExprPath> path = parse_lit_into_expr_path(cx, DEFAULT, meta)) {
          default_policy.set(key, Default::from_path(std::move(*path)));
        }
      } else {
        default_policy.set(key, Default::type_default());
      }
    } else if (key == SKIP_SERIALIZING) {
      skip_serializing.set_true(key);
    } else if (key == SKIP_DESERIALIZING) {
      skip_deserializing.set_true(key);
    } else if (key == SKIP) {
      skip_serializing.set_true(key);
      skip_deserializing.set_true(key);
    } else if (key == SKIP_SERIALIZING_IF) {
      skip_serializing_if.set_opt(key, parse_lit_into_expr_path(cx, SKIP_SERIALIZING_IF, meta));
    } else if (key == SERIALIZE_WITH) {
      serialize_with.set_opt(key, parse_lit_into_expr_path(cx, SERIALIZE_WITH, meta));
    } else if (key == DESERIALIZE_WITH) {
      deserialize_with.set_opt(key, parse_lit_into_expr_path(cx, DESERIALIZE_WITH, meta));
    } else if (key == WITH) {
      read_with(cx, meta, serialize_with, deserialize_with);
    } else if (key == BOUND) {
      bound.read(cx, meta);
    } else if (key == BORROW) {
      if (meta.input.peek_punct('=')) {
        // The literal is read first so that it is consumed even if the type has nothing to borrow.
        // If it fails to parse, `named` is empty, no lifetime counts as missing, and the empty set
        // stored below sends the field to the implicit case after the walk.
        LifetimeSet named = parse_lit_into_lifetimes(cx, meta);
        if (std::optional<LifetimeSet> borrowable = borrowable_lifetimes(cx, own_name.value, field)) {
          report_missing_lifetimes(cx, own_name.value, field, named, *borrowable);
          borrowed_lifetimes.set(key, std::move(named));
        }
      } else if (std::optional<LifetimeSet> borrowable = borrowable_lifetimes(cx, own_name.value, field)) {
        borrowed_lifetimes.set(key, std::move(*borrowable));
      }
    } else if (key == GETTER) {
      getter.set_opt(key, parse_lit_into_expr_path(cx, GETTER, meta));
    } else if (key == FLATTEN) {
      flatten.set_true(key);
    } else {
      unknown_key(meta, "field");
    }
  });

  // A field that is never deserialized still needs a value.
  if (container_default.is_none() && skip_deserializing.is_set()) default_policy.set_if_none(Default::type_default());

  LifetimeSet lifetimes = std::move(borrowed_lifetimes).get().value_or(LifetimeSet());
  // Without named lifetimes, `&'a str`, `&'a [u8]` and an Option of either borrow on their own, so
  // 'a is collected; `Cow<'a, str>` does not and needs `borrow`. `&str` writes no lifetime, so
  // nothing is collected for it.
  if (lifetimes.empty()) {
    if (is_implicitly_borrowed(field.ty)) collect_lifetimes(field.ty, lifetimes);
  } else if (is_cow(field.ty, is_str)) {
    // A Cow field with `borrow` gets this reader only if the user gave no `deserialize_with` or
    // `with`; set_if_none keeps theirs. The choice has to wait until the walk is over, as that key
    // may follow `borrow`.
    deserialize_with.set_if_none(call_site_path({"_vekta", "__private", "de", "borrow_cow_str"}));
  } else if (is_cow(field.ty, is_slice_u8)) {
    deserialize_with.set_if_none(call_site_path({"_vekta", "__private", "de", "borrow_cow_bytes"}));
  }

  Field settings;
  settings.name_ = std::move(names).get(own_name);
  settings.skip_serializing_ = std::move(skip_serializing).get();
  settings.skip_deserializing_ = std::move(skip_deserializing).get();
  settings.skip_serializing_if_ = std::move(skip_serializing_if).get();
  settings.default_policy_ = std::move(default_policy).get().value_or(Default());
  settings.serialize_with_ = std::move(serialize_with).get();
  settings.deserialize_with_ = std::move(deserialize_with).get();
  settings.ser_bound_ = std::move(bound.ser).get();
  settings.de_bound_ = std::move(bound.de).get();
  settings.borrowed_lifetimes_ = std::move(lifetimes);
  settings.getter_ = std::move(getter).get();
  settings.flatten_ = std::move(flatten).get();
  return settings;
}

void Field::rename_by_rules(RenameAllRules rules) { rename_by(name_, rules, &RenameRule::apply_to_field); }

// ---------------------------------------------------------------------------
// Type tests

namespace {

// Rejects forms like `<T as Trait>::str`: with a qualified self the path is not the plain name it
// ends in.
const syntax::TypePath* as_plain_path(const Type& ty) {
  const auto* path = ungroup(ty).as<syntax::TypePath>();
  return path != nullptr && !path->qself ? path : nullptr;
}

// The only argument list of `Name<...>` as the path's last segment, when
// that segment is the identifier `name`.
const syntax::AngleBracketedArgs* last_segment_args(const Type& ty, std::string_view name) {
  // Compares the last segment only, so `Cow<'a, str>` and `std::borrow::Cow<'a, str>` both match,
  // and so does a user's own type called Cow, as names are not resolved. The result is null when
  // the segment carries no angle brackets.
  const auto* path = ungroup(ty).as<syntax::TypePath>();
  if (path == nullptr || path->path.segments.empty()) return nullptr;
  const syntax::PathSegment& last = path->path.segments.items.back();
  if (last.ident.raw || last.ident.text != name) return nullptr;
  return last.arguments.angle();
}

const Type* as_type_argument(const syntax::GenericArgument& arg) {
  const auto* ty = std::get_if<syntax::Box<Type>>(&arg.v);
  return ty ? &**ty : nullptr;
}

}  // namespace

// Holds for the bare word only: `str` and `str<>` pass, while `::str`, `core::str`, `r#str` and
// `str<T>` do not. The match is textual, so a type the user named `str` passes as well.
bool is_primitive_path(const syntax::Path& path, std::string_view word) {
  if (path.leading_colon || path.segments.size() != 1) return false;
  const syntax::PathSegment& segment = path.segments.items.front();
  if (segment.ident.raw || segment.ident.text != word) return false;
  const syntax::AngleBracketedArgs* angle = segment.arguments.angle();
  return segment.arguments.none() || (angle != nullptr && angle->args.empty());
}

bool is_primitive_type(const Type& ty, std::string_view word) {
  const syntax::TypePath* path = as_plain_path(ty);
  return path != nullptr && is_primitive_path(path->path, word);
}

bool is_str(const Type& ty) { return is_primitive_type(ty, "str"); }

bool is_slice_u8(const Type& ty) {
  const auto* slice = ungroup(ty).as<syntax::TypeSlice>();
  return slice != nullptr && is_primitive_type(*slice->elem, "u8");
}

// `elem` is asked about the referenced type without its `&`. `&mut str` fails whatever `elem`
// would say.
bool is_reference(const Type& ty, bool (*elem)(const Type&)) {
  const auto* reference = ungroup(ty).as<syntax::TypeReference>();
  return reference != nullptr && !reference->mut_token && elem(*reference->elem);
}

bool is_option(const Type& ty, bool (*elem)(const Type&)) {
  const syntax::AngleBracketedArgs* args = last_segment_args(ty, "Option");
  if (args == nullptr || args->args.size() != 1) return false;
  const Type* arg = as_type_argument(args->args.items[0]);
  return arg != nullptr && elem(*arg);
}

// Both arguments must be written: `Cow<'a, str>` passes, while `Cow<str>` has 1 argument and fails
// before `elem` is asked.
bool is_cow(const Type& ty, bool (*elem)(const Type&)) {
  const syntax::AngleBracketedArgs* args = last_segment_args(ty, "Cow");
  if (args == nullptr || args->args.size() != 2) return false;
  if (!std::holds_alternative<Lifetime>(args->args.items[0].v)) return false;
  const Type* arg = as_type_argument(args->args.items[1]);
  return arg != nullptr && elem(*arg);
}

bool is_implicitly_borrowed_reference(const Type& ty) {
  return is_reference(ty, is_str) || is_reference(ty, is_slice_u8);
}

// Goes one level deep: `Option<&str>` passes, `Option<Option<&str>>` does not, because the inner
// test accepts references only.
bool is_implicitly_borrowed(const Type& ty) {
  return is_implicitly_borrowed_reference(ty) || is_option(ty, is_implicitly_borrowed_reference);
}

// ---------------------------------------------------------------------------
// Lifetimes written in a type

namespace {

void collect_lifetimes_from_path(const syntax::Path& path, LifetimeSet& out) {
  for (const syntax::PathSegment& segment : path.segments) {
    const syntax::AngleBracketedArgs* angle = segment.arguments.angle();
    if (angle == nullptr) continue;  // `Fn(A) -> B` is not walked
    for (const syntax::GenericArgument& arg : angle->args) {
      if (const auto* lifetime = std::get_if<Lifetime>(&arg.v)) {
        out.insert(*lifetime);
      } else if (const Type* ty = as_type_argument(arg)) {
        collect_lifetimes(*ty, out);
      } else if (const auto* binding = std::get_if<syntax::AssocType>(&arg.v)) {
        collect_lifetimes(*binding->ty, out);
      }
    }
  }
}

}  // namespace

// Walks the type as written and adds to `out` without clearing it. The elided lifetime in `&str`
// adds nothing, nor do kinds of type that no branch names, function pointers among them. For `&'a
// [Cow<'b, str>]` the reference gives 'a, the slice leads on to the path, and its arguments give
// 'b.
void collect_lifetimes(const Type& ty, LifetimeSet& out) {
  if (const auto* slice = ty.as<syntax::TypeSlice>()) {
    collect_lifetimes(*slice->elem, out);
  } else if (const auto* array = ty.as<syntax::TypeArray>()) {
    collect_lifetimes(*array->elem, out);
  } else if (const auto* ptr = ty.as<syntax::TypePtr>()) {
    collect_lifetimes(*ptr->elem, out);
  } else if (const auto* paren = ty.as<syntax::TypeParen>()) {
    collect_lifetimes(*paren->elem, out);
  } else if (const auto* group = ty.as<syntax::TypeGroup>()) {
    collect_lifetimes(*group->elem, out);
  } else if (const auto* reference = ty.as<syntax::TypeReference>()) {
    if (reference->lifetime) out.insert(*reference->lifetime);
    collect_lifetimes(*reference->elem, out);
  } else if (const auto* tuple = ty.as<syntax::TypeTuple>()) {
    for (const Type& elem : tuple->elems) collect_lifetimes(elem, out);
  } else if (const auto* path = ty.as<syntax::TypePath>()) {
    // `<&'a T as Trait>::Out` keeps its self type outside the path's segments, so it is searched
    // separately.
    if (path->qself) collect_lifetimes(*path->qself->ty, out);
    collect_lifetimes_from_path(path->path, out);
  } else if (const auto* mac = ty.as<syntax::TypeMacro>()) {
    // A macro's arguments are not parsed as types, so lifetimes are picked out of the raw tokens.
    collect_lifetimes_from_tokens(mac->mac.tokens, out);
  }
}

void collect_lifetimes_from_tokens(const TokenStream& tokens, LifetimeSet& out) {
  for (size_t i = 0; i < tokens.size(); ++i) {
    const syntax::TokenTree& tree = tokens[i];
    if (tree.is_group()) {
      collect_lifetimes_from_tokens(tree.stream(), out);
    } else if (tree.is_punct('\'') && tree.spacing() == syntax::Spacing::Joint && i + 1 < tokens.size()) {
      // A lifetime is two tokens here, an apostrophe joined to an identifier; the index moves past
      // the identifier so it is not looked at again. The bound test above keeps an apostrophe at
      // the end of the stream from reading beyond it.
      const syntax::TokenTree& next = tokens[++i];
      if (next.is_ident()) {
        Lifetime lifetime;
        lifetime.apostrophe = tree.span();
        lifetime.ident = Ident(std::string(next.text()), next.span(), next.is_raw());
        out.insert(std::move(lifetime));
      }
    }
  }
}

}  // namespace vkd::internals::attr
