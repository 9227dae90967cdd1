// Parsing token streams into syntax nodes.
//
// `ParseStream` is a cursor over a token stream (a group's inner stream is
// entered through `parse_group`). Parse functions throw `Error` on failure;
// the `parse_*` entry points at the bottom catch it and return a `Result`, and
// require the whole stream to be consumed. Deeply nested input fails with an
// error instead of exhausting the stack.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "syntax/error.h"
#include "syntax/token.h"
#include "syntax/tree.h"

namespace vkd::syntax {

class ParseStream {
 public:
  // `end_span` is where "unexpected end of input" errors are placed: the
  // span of the enclosing group (call site at top level).
  explicit ParseStream(const TokenStream& tokens, Span end_span = Span::call_site());
  // A copy continues at the same place; a copy of a top-level cursor counts
  // its nesting on its own.
  ParseStream(const ParseStream& other);
  ParseStream& operator=(const ParseStream& other);
  // A cursor over other tokens (an attribute's contents, a group) that shares
  // this cursor's nesting depth.
  ParseStream child(const TokenStream& tokens, Span end_span) const;

  bool is_empty() const { return pos_ >= tokens_->size(); }
  // The tree `n` positions ahead, or nullptr past the end.
  const TokenTree* peek_tree(size_t n = 0) const;
  // Lookahead tests that consume nothing.
  bool peek_punct(char ch, size_t n = 0) const;
  bool peek_op(std::string_view op) const;  // a joint sequence such as "::" or "->"
  bool peek_keyword(std::string_view word, size_t n = 0) const;
  bool peek_ident(size_t n = 0) const;  // any identifier, keywords included
  bool peek_lifetime() const;           // `'` joint with an identifier
  bool peek_literal() const;
  bool peek_group(Delimiter d) const;

  // Consumers; each throws an Error at the current token when the input does
  // not match ("expected `,`", "unexpected end of input, expected ...").
  const TokenTree& next_tree();
  Tok expect_punct(char ch);
  template <size_t N>
  PunctSpans<N> expect_op(std::string_view op);
  Keyword expect_keyword(std::string_view word);
  Ident expect_ident();          // a non-keyword identifier (raw allowed)
  Ident expect_any_ident();      // keywords too
  Lifetime expect_lifetime();
  Lit expect_literal();
  // Enters a group with the given delimiter: returns its span and a cursor
  // over its inner stream.
  std::pair<GroupSpan, ParseStream> expect_group(Delimiter d);

  // An error at the current token (or at the end span when empty).
  Error error(std::string message) const;
  // Throws unless every token has been consumed ("unexpected token").
  void expect_end() const;
  // Tokens not yet consumed, as a stream; consumes nothing.
  TokenStream remaining() const;
  // Consumes and returns every remaining token.
  TokenStream take_rest();
  Span end_span() const { return end_span_; }

  // Nesting guard shared by recursive parse functions.
  struct DepthGuard {
    explicit DepthGuard(ParseStream& s);
    ~DepthGuard();
    ParseStream* s;
  };
  // Guard for an expression. Left-nested chains (`a + b + c`, `x.f().g()`,
  // `x as A as B`) are built in loops, but each of their links puts the tree
  // one level deeper, and the code that walks, prints and frees the tree
  // recurses once per level. So the links are counted over the outermost
  // expression (a discriminant, an array length, an attribute value) as a
  // whole, and too many of them are an error like deep nesting is.
  struct ExprGuard {
    explicit ExprGuard(ParseStream& s);
    ~ExprGuard();
    ParseStream* s;
  };
  // One more link of a chain; throws "nesting too deep" past the limit.
  void link_chain();

  size_t position() const { return pos_; }
  void set_position(size_t p) { pos_ = p; }
  const TokenStream& tokens() const { return *tokens_; }

 private:
  struct Nesting {
    int depth = 0;        // recursive parse functions active
    int expressions = 0;  // expression parses active
    int links = 0;        // chain links in the outermost expression so far
  };
  ParseStream(const TokenStream& tokens, Span end_span, Nesting* nesting);

  const TokenStream* tokens_;
  size_t pos_ = 0;
  Span end_span_;
  Nesting* nesting_;  // shared with child cursors; points at own_nesting_ at top level
  Nesting own_nesting_;
};

// Node parsers over a cursor (they throw Error).
Path parse_path(ParseStream& s, bool expr_style);  // expr_style: generic args need `::<`
Type parse_type(ParseStream& s);
Type parse_type_no_plus(ParseStream& s);  // stops before a top-level `+`
Expr parse_expr(ParseStream& s);          // stops at a top-level `,` or `;`
Generics parse_generics(ParseStream& s);  // `<...>` only
std::optional<WhereClause> parse_where_clause(ParseStream& s);
WherePredicate parse_where_predicate(ParseStream& s);
TypeParamBound parse_type_param_bound(ParseStream& s);
Lifetime parse_lifetime(ParseStream& s);
std::vector<Attribute> parse_outer_attributes(ParseStream& s);
Visibility parse_visibility(ParseStream& s);
DeriveInput parse_derive_input(ParseStream& s);

// Entry points: the whole stream must be consumed.
Result<DeriveInput> parse_derive_input(const TokenStream& tokens);
Result<Type> parse_type(const TokenStream& tokens);
Result<Path> parse_path(const TokenStream& tokens);       // generic arguments as in type position
Result<ExprPath> parse_expr_path(const TokenStream& tokens);  // `a::f`, `a::f::<T>`, `<T as Tr>::f`
Result<Expr> parse_expr(const TokenStream& tokens);
// Comma-separated, trailing comma and empty input allowed.
Result<Punctuated<WherePredicate>> parse_where_predicates(const TokenStream& tokens);

// The nested-meta walker for `#[vekta(...)]` style lists: keys separated by
// commas, a trailing comma allowed. For each key it parses the key's path
// (identifiers, keywords allowed, `::`-separated) and calls `on_key` with the
// path and the cursor positioned right after it. The callback consumes the
// key's value and may throw an Error to stop the walk; after it returns, the
// next token must be `,` or the end. Returns the stop error, if any.
// An empty list, a literal where a key should be, or a missing comma is an error.
std::optional<Error> parse_nested_meta(const TokenStream& list, Span end_span,
                                       const std::function<void(const Path& key, ParseStream& input)>& on_key);

}  // namespace vkd::syntax
