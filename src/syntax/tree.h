// The syntax tree of a derive input and of the code fragments the attribute
// language carries in string literals: types, paths, generics, where clauses,
// expressions, attributes.
//
// Every node keeps the spans of every token it was parsed from, punctuation
// included, so that printing a node (`to_tokens`) gives back exactly the
// tokens it came from. Nodes are plain values: copy them, edit them (insert a
// `::`, append a bound, add a parameter), print them.
//
// Multi-character punctuation is kept as one span per character, e.g. a `::`
// is `Colon2{{first, second}}`; it prints as its characters, joint but the last.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "syntax/box.h"
#include "syntax/token.h"

namespace vkd::syntax {

// ---------------------------------------------------------------------------
// Leaves

struct Ident {
  std::string text;  // without any `r#`
  Span span;
  bool raw = false;

  Ident() = default;
  Ident(std::string text, Span span, bool raw = false) : text(std::move(text)), span(span), raw(raw) {}
  bool operator==(std::string_view word) const { return text == word; }
  void to_tokens(TokenStream& out) const;
};

// One span per character of a punctuation token, and the spacing of the last
// character as it was read (the others are always joint). Spacing matters to
// nobody but an exact reprint: `>>` closing two argument lists is two `>`
// nodes, the first joint.
template <size_t N>
struct PunctSpans {
  std::array<Span, N> spans{};
  Spacing spacing = Spacing::Alone;
  PunctSpans() = default;
  explicit PunctSpans(Span s, Spacing last = Spacing::Alone) : spacing(last) { spans.fill(s); }
  Span span() const { return spans[0]; }
};
using Tok = PunctSpans<1>;      // `,` `:` `=` `<` `>` `+` `&` `*` `#` `!` `?` `;` `.` `'`
using Colon2 = PunctSpans<2>;   // `::`
using RArrow = PunctSpans<2>;   // `->`
using Eq2 = PunctSpans<2>;      // `==` and other two-character operators
using DotDot = PunctSpans<2>;

// A keyword token (`struct`, `where`, `dyn`, `as`, ...) is just its span.
struct Keyword {
  Span span;
};

// `'name`: the apostrophe joint to the identifier.
struct Lifetime {
  Span apostrophe;
  Ident ident;

  Lifetime() = default;
  Lifetime(std::string_view name_without_apostrophe, Span span);
  std::string to_string() const { return "'" + ident.text; }  // `'a`
  void to_tokens(TokenStream& out) const;
};

// A literal token with helpers over its text (see literal.h).
struct Lit {
  std::string repr;  // source text, suffix included
  Span span;
  void to_tokens(TokenStream& out) const;
};

// A span for a delimited group: the whole group.
struct GroupSpan {
  Span span;
};

// A sequence with separators; `puncts.size()` is `items.size()` or one less
// (no trailing separator). Printing interleaves them.
template <class T, class P = Tok>
struct Punctuated {
  std::vector<T> items;
  std::vector<P> puncts;

  bool empty() const { return items.empty(); }
  size_t size() const { return items.size(); }
  bool trailing() const { return !items.empty() && puncts.size() == items.size(); }
  // Appends an item; a separator at `sep_span` goes before it when needed.
  void push(T item, Span sep_span = Span::call_site()) {
    if (!items.empty() && puncts.size() < items.size()) puncts.push_back(P(sep_span));
    items.push_back(std::move(item));
  }
  void push_punct(P p) { puncts.push_back(p); }
  auto begin() { return items.begin(); }
  auto end() { return items.end(); }
  auto begin() const { return items.begin(); }
  auto end() const { return items.end(); }
};

// ---------------------------------------------------------------------------
// Forward declarations of the recursive nodes.

struct Type;
struct Expr;
struct Path;
struct TypeParamBound;

// ---------------------------------------------------------------------------
// Attributes

enum class AttrStyle : uint8_t { Outer, Inner };

// The meta of an attribute: `path`, `path(...)` / `path[...]` / `path{...}`,
// or `path = expr`.
struct Attribute {
  Tok pound;
  std::optional<Tok> bang;  // inner attribute `#!`
  GroupSpan bracket;
  // The tokens inside the brackets, as written. `meta()` parses them.
  TokenStream tokens;

  // Parsed forms. An attribute whose tokens do not form a meta is kept as
  // `MetaKind::Unparsed`; its `path()` is the leading path when one could be
  // read (`#[vekta = ]`), else empty.
  Box<Path> path_;  // the leading path of the meta
  enum class MetaKind : uint8_t { Path, List, NameValue, Unparsed } meta_kind = MetaKind::Unparsed;
  Delimiter list_delimiter = Delimiter::Parenthesis;
  GroupSpan list_group;     // MetaKind::List
  TokenStream list_tokens;  // MetaKind::List: the inner tokens
  Tok eq;                   // MetaKind::NameValue
  Box<Expr> value;          // MetaKind::NameValue

  const Path& path() const { return *path_; }
  // True when the path is exactly the one identifier `word`.
  bool path_is(std::string_view word) const;
  void to_tokens(TokenStream& out) const;
};

// ---------------------------------------------------------------------------
// Paths

struct QSelf;

struct BoundLifetimes {  // `for<'a, 'b>`
  Keyword for_token;
  Tok lt;
  Punctuated<struct LifetimeParam> lifetimes;
  Tok gt;
  void to_tokens(TokenStream& out) const;
};

struct AssocType {  // `Item = T` or `Item<'a> = T`
  Ident ident;
  std::optional<Box<struct AngleBracketedArgs>> generics;
  Tok eq;
  Box<Type> ty;
};
struct AssocConst {  // `N = 3`
  Ident ident;
  std::optional<Box<struct AngleBracketedArgs>> generics;
  Tok eq;
  Box<Expr> value;
};
struct Constraint {  // `Item: Bound + Other`
  Ident ident;
  std::optional<Box<struct AngleBracketedArgs>> generics;
  Tok colon;
  Punctuated<TypeParamBound> bounds;  // separated by `+`
};

struct GenericArgument {
  // Lifetime | Type | Const (an expression: literal, block, or `-lit`) |
  // AssocType | AssocConst | Constraint
  std::variant<Lifetime, Box<Type>, Box<Expr>, AssocType, AssocConst, Constraint> v;
  void to_tokens(TokenStream& out) const;
};

struct AngleBracketedArgs {
  std::optional<Colon2> colon2;  // turbofish `::<`
  Tok lt;
  Punctuated<GenericArgument> args;
  Tok gt;
  void to_tokens(TokenStream& out) const;
};

struct ReturnType {
  // Absent: no `->`.
  std::optional<RArrow> arrow;
  std::optional<Box<Type>> ty;
  bool present() const { return arrow.has_value(); }
  void to_tokens(TokenStream& out) const;
};

struct ParenthesizedArgs {  // `Fn(A, B) -> C`
  GroupSpan paren;
  Punctuated<Type> inputs;
  ReturnType output;
  void to_tokens(TokenStream& out) const;
};

struct PathArguments {
  std::variant<std::monostate, AngleBracketedArgs, ParenthesizedArgs> v;
  bool none() const { return v.index() == 0; }
  AngleBracketedArgs* angle() { return std::get_if<AngleBracketedArgs>(&v); }
  const AngleBracketedArgs* angle() const { return std::get_if<AngleBracketedArgs>(&v); }
  ParenthesizedArgs* paren() { return std::get_if<ParenthesizedArgs>(&v); }
  const ParenthesizedArgs* paren() const { return std::get_if<ParenthesizedArgs>(&v); }
  void to_tokens(TokenStream& out) const;
};

struct PathSegment {
  Ident ident;
  PathArguments arguments;
  void to_tokens(TokenStream& out) const;
};

struct Path {
  std::optional<Colon2> leading_colon;
  Punctuated<PathSegment, Colon2> segments;

  // A path of one segment holding `ident`.
  static Path from_ident(Ident ident);
  // True when the path is exactly one identifier with no arguments and no
  // leading `::`; `get_ident` returns it.
  const Ident* get_ident() const;
  bool is_ident(std::string_view word) const;
  void to_tokens(TokenStream& out) const;
};

// `<T as Trait>::rest`: `position` counts the segments of the path that
// belong inside the angle brackets (after `as`).
struct QSelf {
  Tok lt;
  Box<Type> ty;
  size_t position = 0;
  std::optional<Keyword> as_token;
  Tok gt;
};

// Prints a path with an optional qualified self, as types and expressions
// with `<T as Trait>::x` do.
void print_qpath(TokenStream& out, const std::optional<QSelf>& qself, const Path& path);

// ---------------------------------------------------------------------------
// Bounds

struct TraitBound {
  std::optional<GroupSpan> paren;        // `(Trait)`
  std::optional<Tok> maybe;              // `?Sized`
  std::optional<BoundLifetimes> lifetimes;  // `for<'a>`
  Path path;
  void to_tokens(TokenStream& out) const;
};

struct TypeParamBound {
  // A trait, a lifetime, or tokens kept as written (`~const Trait`, `use<>`).
  std::variant<TraitBound, Lifetime, TokenStream> v;
  const TraitBound* trait() const { return std::get_if<TraitBound>(&v); }
  TraitBound* trait() { return std::get_if<TraitBound>(&v); }
  void to_tokens(TokenStream& out) const;
};

// ---------------------------------------------------------------------------
// Types

struct TypeArray {
  GroupSpan bracket;
  Box<Type> elem;
  Tok semi;
  Box<Expr> len;
};
struct BareFnArg {
  std::vector<Attribute> attrs;
  std::optional<std::pair<Ident, Tok>> name;  // `name:` or `_:`
  Box<Type> ty;
};
struct TypeBareFn {
  // Everything before the parameter list as written: `for<'a> unsafe extern "C" fn`.
  TokenStream prefix;
  GroupSpan paren;
  Punctuated<BareFnArg> inputs;
  TokenStream variadic;  // `...` with its attributes and name, and a following comma
  ReturnType output;
};
struct TypeGroup {  // invisible delimiters, from a macro expansion
  GroupSpan group;
  Box<Type> elem;
};
struct TypeImplTrait {
  Keyword impl_token;
  Punctuated<TypeParamBound> bounds;  // `+`
};
struct TypeInfer {
  Tok underscore;  // the identifier `_`
};
struct Macro {
  Path path;
  Tok bang;
  Delimiter delimiter = Delimiter::Parenthesis;
  GroupSpan group;
  TokenStream tokens;
  void to_tokens(TokenStream& out) const;
};
struct TypeMacro {
  Macro mac;
};
struct TypeNever {
  Tok bang;
};
struct TypeParen {
  GroupSpan paren;
  Box<Type> elem;
};
struct TypePath {
  std::optional<QSelf> qself;
  Path path;
};
struct TypePtr {
  Tok star;
  Keyword const_or_mut;
  bool is_mut = false;
  Box<Type> elem;
};
struct TypeReference {
  Tok and_token;
  std::optional<Lifetime> lifetime;
  std::optional<Keyword> mut_token;
  Box<Type> elem;
};
struct TypeSlice {
  GroupSpan bracket;
  Box<Type> elem;
};
struct TypeTraitObject {
  std::optional<Keyword> dyn_token;
  Punctuated<TypeParamBound> bounds;  // `+`
};
struct TypeTuple {
  GroupSpan paren;
  Punctuated<Type> elems;
};
struct TypeVerbatim {
  TokenStream tokens;
};

struct Type {
  std::variant<TypePath, TypeReference, TypeTuple, TypeArray, TypeSlice, TypePtr, TypeBareFn, TypeGroup, TypeParen,
               TypeImplTrait, TypeTraitObject, TypeNever, TypeInfer, TypeMacro, TypeVerbatim>
      v;

  template <class K>
  K* as() { return std::get_if<K>(&v); }
  template <class K>
  const K* as() const { return std::get_if<K>(&v); }
  void to_tokens(TokenStream& out) const;
};

// ---------------------------------------------------------------------------
// Expressions. Forms the derive needs to look into are structured; blocks,
// closures, `if`, `match` and the like are kept as verbatim tokens.

struct ExprLit {
  Lit lit;
};
struct ExprPath {
  std::optional<QSelf> qself;
  Path path;
  void to_tokens(TokenStream& out) const { print_qpath(out, qself, path); }
};
struct ExprBinary {
  Box<Expr> left;
  std::string op;              // `+`, `<<=`, `&&`, ...
  std::vector<Span> op_spans;  // one per character
  Spacing op_spacing = Spacing::Alone;  // of the last character
  Box<Expr> right;
};
struct ExprUnary {
  char op = '-';  // `-`, `!`, `*`
  Tok op_token;
  Box<Expr> expr;
};
struct ExprCast {
  Box<Expr> expr;
  Keyword as_token;
  Box<Type> ty;
};
struct ExprCall {
  Box<Expr> func;
  GroupSpan paren;
  Punctuated<Expr> args;
};
struct ExprMethodCall {
  Box<Expr> receiver;
  Tok dot;
  Ident method;
  std::optional<AngleBracketedArgs> turbofish;
  GroupSpan paren;
  Punctuated<Expr> args;
};
struct ExprField {
  Box<Expr> base;
  Tok dot;
  // A named member, or an index literal (`.0`).
  std::variant<Ident, Lit> member;
};
struct ExprIndex {
  Box<Expr> expr;
  GroupSpan bracket;
  Box<Expr> index;
};
struct ExprRange {
  std::optional<Box<Expr>> start;
  std::string op;  // `..` or `..=`
  std::vector<Span> op_spans;
  Spacing op_spacing = Spacing::Alone;  // of the last character
  std::optional<Box<Expr>> end;
};
struct ExprReference {
  Tok and_token;
  std::optional<Keyword> mut_token;
  Box<Expr> expr;
};
struct ExprParen {
  GroupSpan paren;
  Box<Expr> expr;
};
struct ExprGroup {  // invisible delimiters
  GroupSpan group;
  Box<Expr> expr;
};
struct ExprTuple {
  GroupSpan paren;
  Punctuated<Expr> elems;
};
struct ExprArray {
  GroupSpan bracket;
  Punctuated<Expr> elems;
};
struct ExprRepeat {  // `[x; N]`
  GroupSpan bracket;
  Box<Expr> expr;
  Tok semi;
  Box<Expr> len;
};
struct ExprTry {  // `expr?`
  Box<Expr> expr;
  Tok question;
};
struct ExprMacro {
  Macro mac;
};
struct ExprVerbatim {
  TokenStream tokens;
};

struct Expr {
  std::variant<ExprLit, ExprPath, ExprBinary, ExprUnary, ExprCast, ExprCall, ExprMethodCall, ExprField, ExprIndex,
               ExprRange, ExprReference, ExprParen, ExprGroup, ExprTuple, ExprArray, ExprRepeat, ExprTry, ExprMacro,
               ExprVerbatim>
      v;

  template <class K>
  K* as() { return std::get_if<K>(&v); }
  template <class K>
  const K* as() const { return std::get_if<K>(&v); }
  void to_tokens(TokenStream& out) const;
};

// ---------------------------------------------------------------------------
// Generics

struct LifetimeParam {
  std::vector<Attribute> attrs;
  Lifetime lifetime;
  std::optional<Tok> colon;
  Punctuated<Lifetime> bounds;  // `+`
  LifetimeParam() = default;
  explicit LifetimeParam(Lifetime lt) : lifetime(std::move(lt)) {}
  void to_tokens(TokenStream& out) const;
};

struct TypeParam {
  std::vector<Attribute> attrs;
  Ident ident;
  std::optional<Tok> colon;
  Punctuated<TypeParamBound> bounds;  // `+`
  std::optional<Tok> eq;
  std::optional<Type> default_type;
  void to_tokens(TokenStream& out) const;
};

struct ConstParam {
  std::vector<Attribute> attrs;
  Keyword const_token;
  Ident ident;
  Tok colon;
  Type ty;
  std::optional<Tok> eq;
  std::optional<Expr> default_value;
  void to_tokens(TokenStream& out) const;
};

struct GenericParam {
  std::variant<LifetimeParam, TypeParam, ConstParam> v;
  LifetimeParam* lifetime() { return std::get_if<LifetimeParam>(&v); }
  const LifetimeParam* lifetime() const { return std::get_if<LifetimeParam>(&v); }
  TypeParam* type() { return std::get_if<TypeParam>(&v); }
  const TypeParam* type() const { return std::get_if<TypeParam>(&v); }
  ConstParam* const_param() { return std::get_if<ConstParam>(&v); }
  const ConstParam* const_param() const { return std::get_if<ConstParam>(&v); }
  void to_tokens(TokenStream& out) const;
};

struct PredicateLifetime {  // `'a: 'b + 'c`
  Lifetime lifetime;
  Tok colon;
  Punctuated<Lifetime> bounds;
};
struct PredicateType {  // `for<'a> T: Bound + Other`
  std::optional<BoundLifetimes> lifetimes;
  Type bounded_ty;
  Tok colon;
  Punctuated<TypeParamBound> bounds;
};
struct WherePredicate {
  std::variant<PredicateType, PredicateLifetime> v;
  void to_tokens(TokenStream& out) const;
};

struct WhereClause {
  Keyword where_token;
  Punctuated<WherePredicate> predicates;
  // Prints nothing when there are no predicates.
  void to_tokens(TokenStream& out) const;
};

struct Generics {
  std::optional<Tok> lt;
  Punctuated<GenericParam> params;
  std::optional<Tok> gt;
  std::optional<WhereClause> where_clause;

  // The where clause, created empty (`where` at the call site) if absent.
  WhereClause& make_where_clause();

  // `<...>` with the parameters as declared (bounds and defaults); nothing
  // when there are none. The where clause is not printed.
  void to_tokens(TokenStream& out) const;

  // Splitting for an impl header: `impl #impl_generics Trait for Ty #ty_generics #where_clause`.
  struct ImplGenerics {
    const Generics* g;
    void to_tokens(TokenStream& out) const;  // params with bounds, no defaults
  };
  struct TypeGenerics {
    const Generics* g;
    void to_tokens(TokenStream& out) const;  // names only
    // The same as a turbofish: `::<'a, T>`, nothing without parameters.
    struct Turbofish {
      const Generics* g;
      void to_tokens(TokenStream& out) const;
    };
    Turbofish as_turbofish() const { return Turbofish{g}; }
  };
  struct WhereClausePrinter {
    const Generics* g;
    void to_tokens(TokenStream& out) const;  // nothing when absent or empty
  };
  ImplGenerics impl_generics() const { return ImplGenerics{this}; }
  TypeGenerics type_generics() const { return TypeGenerics{this}; }
  WhereClausePrinter where_clause_printer() const { return WhereClausePrinter{this}; }
};

// ---------------------------------------------------------------------------
// The derive input

struct Visibility {
  // `pub`, `pub(crate)`, `pub(in a::b)`, ... kept as written; empty when
  // inherited (private).
  TokenStream tokens;
  bool inherited() const { return tokens.empty(); }
  void to_tokens(TokenStream& out) const { out.append(tokens); }
};

struct Field {
  std::vector<Attribute> attrs;
  Visibility vis;
  std::optional<Ident> ident;  // absent for tuple fields
  std::optional<Tok> colon;
  Type ty;
  void to_tokens(TokenStream& out) const;
};

struct Fields {
  enum class Kind : uint8_t { Named, Unnamed, Unit } kind = Kind::Unit;
  GroupSpan group;  // the braces or parentheses
  Punctuated<Field> fields;
  void to_tokens(TokenStream& out) const;  // the group; nothing for Unit
};

struct Variant {
  std::vector<Attribute> attrs;
  Ident ident;
  Fields fields;
  std::optional<std::pair<Tok, Expr>> discriminant;  // `= expr`
  void to_tokens(TokenStream& out) const;
};

struct DataStruct {
  Keyword struct_token;
  Fields fields;
  std::optional<Tok> semi;
};
struct DataEnum {
  Keyword enum_token;
  GroupSpan brace;
  Punctuated<Variant> variants;
};
struct DataUnion {
  Keyword union_token;
  Fields fields;  // always Named
};

struct DeriveInput {
  std::vector<Attribute> attrs;
  Visibility vis;
  Ident ident;
  Generics generics;
  std::variant<DataStruct, DataEnum, DataUnion> data;
  void to_tokens(TokenStream& out) const;
};

// Printing a keyword as an identifier token.
inline void print_keyword(TokenStream& out, std::string_view word, Keyword k) { out.push_ident(word, k.span); }

}  // namespace vkd::syntax
