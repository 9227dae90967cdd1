// A recursive-descent parser for the part of Rust a derive sees: the item
// itself and the code fragments written into attribute string literals.
// Every parse function throws `Error` at the offending token; the entry
// points at the bottom turn that into a `Result`.
#include "syntax/parse.h"

#include <algorithm>
#include <array>

namespace vkd::syntax {

namespace {

// Deeper nesting than this is an error rather than a risk to the stack.
constexpr int kMaxDepth = 128;
// Links of left-nested chains in one expression: far more than real code
// writes, few enough that walking the tree stays well within the stack.
constexpr int kMaxChainLinks = 1024;

// `_` is listed so that it is refused as a name or path segment. `union` and `raw` are not,
// because they are ordinary identifiers outside the few places that test for them.
constexpr std::array<std::string_view, 52> kKeywords = {
    "as",     "async",   "await",  "break",    "const",   "continue", "crate",  "dyn",   "else",   "enum",
    "extern", "false",   "fn",     "for",      "if",      "impl",     "in",     "let",   "loop",   "match",
    "mod",    "move",    "mut",    "pub",      "ref",     "return",   "self",   "Self",  "static", "struct",
    "super",  "trait",   "true",   "type",     "unsafe",  "use",      "where",  "while", "abstract", "become",
    "box",    "do",      "final",  "macro",    "override", "priv",    "typeof", "unsized", "virtual", "yield",
    "try",    "_"};

// Whether some keyword has this length and first character. Every peek at an
// identifier asks whether it is a keyword; this rules out nearly all of them
// without comparing any text.
constexpr size_t kLongestKeyword = 8;
// Indexed by length, then by first character. A keyword longer than kLongestKeyword would index
// past the array, which fails to compile in a constant expression, so the constant has to grow
// with the list. Example: `name` has length 4 and starts with `n`, no keyword does, and it is
// ruled out by one lookup.
constexpr auto kKeywordShapes = [] {
  std::array<std::array<bool, 128>, kLongestKeyword + 1> shapes{};
  for (std::string_view k : kKeywords) shapes[k.size()][static_cast<unsigned char>(k[0])] = true;
  return shapes;
}();

bool is_keyword_text(std::string_view text) {
  if (text.empty() || text.size() > kLongestKeyword) return false;
  unsigned char first = static_cast<unsigned char>(text[0]);
  // The range test must come before the table lookup, because a non-ASCII first byte would index
  // past the 128 columns.
  if (first >= 128 || !kKeywordShapes[text.size()][first]) return false;
  return std::find(kKeywords.begin(), kKeywords.end(), text) != kKeywords.end();
}

// A raw identifier such as `r#type` is an ordinary name and does not count.
bool is_keyword_tree(const TokenTree* t) { return t && t->is_ident() && !t->is_raw() && is_keyword_text(t->text()); }

// Identifiers that may start or continue a path.
bool is_path_segment_tree(const TokenTree* t) {
  if (!t || !t->is_ident()) return false;
  if (t->is_raw()) return true;
  std::string_view text = t->text();
  // These four keywords are valid path segments, as in `crate::a` or `Self::B`; the other keywords
  // are refused.
  return !is_keyword_text(text) || text == "self" || text == "Self" || text == "super" || text == "crate";
}

Ident ident_of(const TokenTree& t) { return Ident(std::string(t.text()), t.span(), t.is_raw()); }

std::string quoted(std::string_view what) { return "`" + std::string(what) + "`"; }

// Call it while the cursor still stands on the offending token, because that token supplies the
// span. At the end of the stream the stream's end span is used instead, which for a group's
// contents is the span of the group.
[[noreturn]] void fail_expected(const ParseStream& s, std::string_view what) {
  if (s.is_empty()) throw Error(s.end_span(), "unexpected end of input, expected " + std::string(what));
  const TokenTree* t = s.peek_tree();
  std::string message = "expected " + std::string(what);
  if (is_keyword_tree(t)) message += ", found keyword `" + std::string(t->text()) + "`";
  throw Error(t->span(), std::move(message));
}

// Copies the half-open range from `from` to `to`. This is how constructs that are checked but not
// modelled keep their source tokens: the caller notes the position, parses ahead and slices what
// was passed. `from` must not exceed `to`, as the difference is unsigned.
TokenStream slice(const TokenStream& tokens, size_t from, size_t to) {
  TokenStream out;
  out.reserve(to - from);
  for (size_t i = from; i < to; ++i) out.push(tokens[i]);
  return out;
}

// A single `=` (not `==` or `=>`), a single `:` (not `::`).
bool peek_single(const ParseStream& s, char ch) {
  // Each punctuation character is its own token, and Joint says that the next one touches it. So
  // `==` fails the test for `=`, while `= =` and `=-1` pass: in the first the tokens are apart, in
  // the second the neighbour forms no operator with `=`.
  if (!s.peek_punct(ch)) return false;
  const TokenTree* t = s.peek_tree();
  if (t->spacing() != Spacing::Joint) return true;
  const TokenTree* next = s.peek_tree(1);
  if (!next || !next->is_punct()) return true;
  char n = next->punct_char();
  if (ch == '=') return n != '=' && n != '>';
  if (ch == ':') return n != ':';
  return true;
}

// The caller should have peeked the token already; at the end of the stream next_tree throws a
// message without an expected token.
Tok take_tok(ParseStream& s) {
  const TokenTree& t = s.next_tree();
  return Tok(t.span(), t.spacing());
}

// Items to the end of the stream (a group's contents), separated by commas,
// a trailing comma allowed.
template <class T, class ParseItem>
void parse_comma_list(ParseStream& s, Punctuated<T>& list, ParseItem parse_item) {
  // Afterwards `puncts` has as many entries as `items` if there was a trailing comma, and one
  // fewer if not: `A, B,` gives 2 and 2. The list may already hold elements, as when a tuple's
  // first one was read before. Tokens an item leaves over are reported as a missing comma.
  while (!s.is_empty()) {
    list.items.push_back(parse_item(s));
    if (s.is_empty()) break;
    list.puncts.push_back(s.expect_punct(','));
  }
}

// Items separated by commas up to the `>` that closes a `<` already
// consumed, a trailing comma allowed; returns the `>`.
template <class T, class ParseItem>
Tok parse_until_gt(ParseStream& s, Punctuated<T>& list, ParseItem parse_item) {
  // Since each `>` is a token of its own, the inner list of `Vec<Vec<T>>` takes the first and the
  // outer list the second, with no splitting of `>>`. An empty `<>` is accepted. If the stream
  // ends before the `>`, the item parser reports it.
  while (!s.peek_punct('>')) {
    list.items.push_back(parse_item(s));
    if (s.peek_punct(',')) {
      list.puncts.push_back(take_tok(s));
    } else if (!s.peek_punct('>')) {
      fail_expected(s, "`,` or `>`");
    }
  }
  return s.expect_punct('>');
}

// ---------------------------------------------------------------------------
// Forward declarations

Type parse_type_impl(ParseStream& s, bool allow_plus);
// Gives the list helpers an item parser with a single argument; commas delimit the item, so `+` is
// allowed in it.
Type parse_any_type(ParseStream& s) { return parse_type_impl(s, true); }
Expr parse_assign(ParseStream& s);
Expr parse_unary(ParseStream& s);
AngleBracketedArgs parse_angle_args(ParseStream& s, std::optional<Colon2> colon2);
void parse_path_segments(ParseStream& s, bool expr_style, Path& path);
Punctuated<TypeParamBound> parse_bounds(ParseStream& s, bool allow_plus);
BoundLifetimes parse_bound_lifetimes(ParseStream& s);

// Looks without consuming, so callers can treat a bound as optional. It is what lets `T: A +, U`
// end the bounds at the comma instead of failing there.
bool can_start_bound(const ParseStream& s) {
  const TokenTree* t = s.peek_tree();
  if (!t) return false;
  if (s.peek_lifetime() || s.peek_group(Delimiter::Parenthesis) || s.peek_punct('?') || s.peek_punct('~') ||
      s.peek_op("::")) {
    return true;
  }
  if (s.peek_keyword("for") || s.peek_keyword("const") || s.peek_keyword("async") || s.peek_keyword("use")) return true;
  return is_path_segment_tree(t);
}

// ---------------------------------------------------------------------------
// Paths

Ident expect_path_segment(ParseStream& s) {
  if (!is_path_segment_tree(s.peek_tree())) fail_expected(s, "identifier");
  return ident_of(s.next_tree());
}

// Reads at least one segment and appends to `path`, which may already hold the trait part of a `<T
// as Trait>::` path. With expr_style, a `<` directly after a name is left alone, because in `a <
// b` it is a comparison; generics then need the `::<` form. Parentheses are likewise left for the
// call parser.
void parse_path_segments(ParseStream& s, bool expr_style, Path& path) {
  for (;;) {
    PathSegment seg;
    seg.ident = expect_path_segment(s);
    // The `::` takes offsets 0 and 1, so the `<` is at offset 2. This test stands before the one
    // for a plain `<` and applies in both styles.
    if (s.peek_op("::") && s.peek_punct('<', 2)) {
      seg.arguments.v = parse_angle_args(s, s.expect_op<2>("::"));
    } else if (!expr_style && s.peek_punct('<')) {
      seg.arguments.v = parse_angle_args(s, std::nullopt);
    } else if (!expr_style && s.peek_group(Delimiter::Parenthesis)) {
      ParenthesizedArgs args;
      auto [span, inner] = s.expect_group(Delimiter::Parenthesis);
      args.paren = span;
      parse_comma_list(inner, args.inputs, parse_any_type);
      if (s.peek_op("->")) {
        args.output.arrow = s.expect_op<2>("->");
        // Without `+`, so that in `Fn() -> A + Send` the `+ Send` is left for the bound list
        // around this path.
        args.output.ty = Box<Type>(parse_type_impl(s, false));
      }
      seg.arguments.v = std::move(args);
    }
    path.segments.items.push_back(std::move(seg));
    // The `::` is consumed only if a segment follows. Otherwise it stays unread and the caller
    // decides what it means.
    if (s.peek_op("::") && is_path_segment_tree(s.peek_tree(2))) {
      path.segments.puncts.push_back(s.expect_op<2>("::"));
      continue;
    }
    return;
  }
}

Path parse_path_impl(ParseStream& s, bool expr_style) {
  Path path;
  if (s.peek_op("::")) path.leading_colon = s.expect_op<2>("::");
  parse_path_segments(s, expr_style, path);
  return path;
}

// `<T>::rest`, `<T as Trait>::rest` or a plain path.
std::pair<std::optional<QSelf>, Path> parse_qpath(ParseStream& s, bool expr_style) {
  // The trait's segments and the rest share one path, and `position` says how many came from the
  // trait. `<T as a::Tr>::X` gives the path `a::Tr::X` with position 2.
  if (!s.peek_punct('<')) return {std::nullopt, parse_path_impl(s, expr_style)};
  QSelf qself;
  Path path;
  qself.lt = s.expect_punct('<');
  qself.ty = Box<Type>(parse_type_impl(s, true));
  if (s.peek_keyword("as")) {
    qself.as_token = s.expect_keyword("as");
    Path trait = parse_path_impl(s, false);
    qself.position = trait.segments.size();
    path = std::move(trait);
  }
  qself.gt = s.expect_punct('>');
  Colon2 colons = s.expect_op<2>("::");
  // A parsed trait path has at least one segment, so 0 means there was no `as`. The `::` after `>`
  // then has no segment before it and is stored as the leading colon: `<T>::X` gives the path
  // `::X`.
  if (qself.position == 0) {
    path.leading_colon = colons;
  } else {
    path.segments.puncts.push_back(colons);
  }
  parse_path_segments(s, expr_style, path);
  return {std::move(qself), std::move(path)};
}

// ---------------------------------------------------------------------------
// Generic arguments

bool peek_const_arg(const ParseStream& s) {
  // A bare name such as `N` is not recognised here: its tokens look the same as a type's, and
  // parse_generic_arg reads it as one. A minus counts only directly before a literal.
  return s.peek_literal() || (s.peek_punct('-') && s.peek_tree(1) && s.peek_tree(1)->is_literal()) ||
         s.peek_group(Delimiter::Brace) || s.peek_keyword("true") || s.peek_keyword("false");
}

Lit lit_of(const TokenTree& t) { return Lit{std::string(t.text()), t.span()}; }

// A literal, a negated literal or a block.
Expr parse_const_arg(ParseStream& s) {
  if (s.peek_group(Delimiter::Brace)) {
    s.next_tree();
    // The cursor is already past the block, so the block is the one token just behind it. Its
    // contents are not parsed.
    return Expr{ExprVerbatim{slice(s.tokens(), s.position() - 1, s.position())}};
  }
  if (s.peek_punct('-')) {
    Tok minus = take_tok(s);
    return Expr{ExprUnary{'-', minus, Box<Expr>(Expr{ExprLit{s.expect_literal()}})}};
  }
  if (s.peek_keyword("true") || s.peek_keyword("false")) return Expr{ExprLit{lit_of(s.next_tree())}};
  return Expr{ExprLit{s.expect_literal()}};
}

// Whether the identifier at the cursor, with the argument list that may
// follow it, is followed by a single `=` or `:`: an associated item binding
// or constraint rather than a type. Looks at tokens only, so nested argument
// lists are parsed once.
bool peek_binding(const ParseStream& s) {
  // Offset 0 is the name. In `Item<A<B>> = T` the depth goes 1, 2, 1, 0, the scan stops at the
  // second `>` and the token after it is examined.
  size_t i = 1;
  if (s.peek_punct('<', i)) {
    int depth = 0;
    for (; s.peek_tree(i); ++i) {
      const TokenTree* t = s.peek_tree(i);
      if (t->is_punct('<')) ++depth;
      // The `>` of `->` closes nothing.
      const TokenTree* before = s.peek_tree(i - 1);
      bool arrow = before->is_punct('-') && before->spacing() == Spacing::Joint;
      if (t->is_punct('>') && !arrow && --depth == 0) break;
    }
    // An unclosed list is no binding; the type parser then reads the same tokens and reports the
    // error.
    if (!s.peek_tree(i)) return false;
    ++i;
  }
  const TokenTree* t = s.peek_tree(i);
  if (!t || !t->is_punct()) return false;
  // The same test as peek_single, made at offset `i`, which that function cannot reach.
  if (t->is_punct('=') || t->is_punct(':')) {
    const TokenTree* next = s.peek_tree(i + 1);
    if (t->spacing() != Spacing::Joint || !next || !next->is_punct()) return true;
    return t->is_punct('=') ? !next->is_punct('=') && !next->is_punct('>') : !next->is_punct(':');
  }
  return false;
}

// The order of the tests matters. Lifetimes and constants show at their first tokens, a binding
// needs look-ahead, and a type is the fallback, since a plain name could begin either. Keywords
// skip the binding test, so `Self` or `dyn Tr` goes straight to the type parser.
GenericArgument parse_generic_arg(ParseStream& s) {
  if (s.peek_lifetime()) return GenericArgument{s.expect_lifetime()};
  if (peek_const_arg(s)) return GenericArgument{Box<Expr>(parse_const_arg(s))};
  if (s.peek_ident() && !is_keyword_tree(s.peek_tree()) && peek_binding(s)) {
    // `Item = T`, `N = 3`, `Item: Bound`, with optional generics on the name.
    Ident ident = s.expect_ident();
    std::optional<Box<AngleBracketedArgs>> generics;
    if (s.peek_punct('<')) generics = Box<AngleBracketedArgs>(parse_angle_args(s, std::nullopt));
    if (peek_single(s, '=')) {
      Tok eq = s.expect_punct('=');
      // What follows the `=` picks the node: `N = 3` becomes an AssocConst and `Item = T` an
      // AssocType. A constant given by name, as in `N = M`, is therefore stored as a type.
      if (peek_const_arg(s)) {
        return GenericArgument{AssocConst{std::move(ident), std::move(generics), eq, Box<Expr>(parse_const_arg(s))}};
      }
      return GenericArgument{AssocType{std::move(ident), std::move(generics), eq, Box<Type>(parse_type_impl(s, true))}};
    }
    if (peek_single(s, ':')) {
      Tok colon = s.expect_punct(':');
      return GenericArgument{Constraint{std::move(ident), std::move(generics), colon, parse_bounds(s, true)}};
    }
  }
  return GenericArgument{Box<Type>(parse_type_impl(s, true))};
}

AngleBracketedArgs parse_angle_args(ParseStream& s, std::optional<Colon2> colon2) {
  // Arguments nest through types and through bounds (`A<B: C<D: E>>`).
  ParseStream::DepthGuard guard(s);
  AngleBracketedArgs args;
  args.colon2 = colon2;
  args.lt = s.expect_punct('<');
  args.gt = parse_until_gt(s, args.args, parse_generic_arg);
  return args;
}

// ---------------------------------------------------------------------------
// Bounds

LifetimeParam parse_lifetime_param(ParseStream& s);

BoundLifetimes parse_bound_lifetimes(ParseStream& s) {
  BoundLifetimes b;
  b.for_token = s.expect_keyword("for");
  b.lt = s.expect_punct('<');
  b.gt = parse_until_gt(s, b.lifetimes, parse_lifetime_param);
  return b;
}

// The modifiers are read in a fixed order, `?` before `for<...>`, then the path. Either may be
// absent.
TraitBound parse_trait_bound(ParseStream& s) {
  TraitBound bound;
  if (s.peek_punct('?')) bound.maybe = s.expect_punct('?');
  if (s.peek_keyword("for")) bound.lifetimes = parse_bound_lifetimes(s);
  bound.path = parse_path_impl(s, false);
  return bound;
}

TypeParamBound parse_bound(ParseStream& s) {
  if (s.peek_lifetime()) return TypeParamBound{s.expect_lifetime()};
  if (s.peek_group(Delimiter::Parenthesis)) {
    auto [span, inner] = s.expect_group(Delimiter::Parenthesis);
    TraitBound bound = parse_trait_bound(inner);
    // The parentheses hold exactly one bound, so `(A + B)` is refused here.
    inner.expect_end();
    bound.paren = span;
    return TypeParamBound{std::move(bound)};
  }
  // Modified bounds (`~const Trait`, `const Trait`, `async Fn()`) and
  // precise capturing (`use<'a, T>`) are kept as written.
  size_t start = s.position();
  if (s.peek_keyword("use") && s.peek_punct('<', 1)) {
    s.next_tree();
    // Parsed only to check the list and to move the cursor past it; the tokens are what is kept.
    parse_angle_args(s, std::nullopt);
    return TypeParamBound{slice(s.tokens(), start, s.position())};
  }
  if (s.peek_punct('~') || s.peek_keyword("const") || s.peek_keyword("async")) {
    if (s.peek_punct('~')) s.next_tree();
    if (s.peek_keyword("const") || s.peek_keyword("async")) s.next_tree();
    // As with `use<...>`, the parsed bound is dropped and the slice from `start` keeps the
    // modifiers together with the path.
    parse_trait_bound(s);
    return TypeParamBound{slice(s.tokens(), start, s.position())};
  }
  return TypeParamBound{parse_trait_bound(s)};
}

// `+ Bound` after the bounds read so far; a trailing `+` is accepted.
void parse_more_bounds(ParseStream& s, Punctuated<TypeParamBound>& bounds) {
  while (s.peek_punct('+')) {
    bounds.puncts.push_back(take_tok(s));
    // With nothing after the `+` that can start a bound, the list ends with as many puncts as
    // items.
    if (!can_start_bound(s)) break;
    bounds.items.push_back(parse_bound(s));
  }
}

// Bounds separated by `+`.
Punctuated<TypeParamBound> parse_bounds(ParseStream& s, bool allow_plus) {
  Punctuated<TypeParamBound> bounds;
  bounds.items.push_back(parse_bound(s));
  // Without allow_plus a single bound is read and a following `+` is left unread, so `&dyn A + B`
  // does not take in `B` as part of the referenced type.
  if (allow_plus) parse_more_bounds(s, bounds);
  return bounds;
}

Punctuated<TypeParamBound> parse_optional_bounds(ParseStream& s) {
  // `T:` with nothing after it is accepted and gives an empty list.
  if (!can_start_bound(s)) return {};
  return parse_bounds(s, true);
}

void parse_lifetime_bounds(ParseStream& s, Punctuated<Lifetime>& bounds) {
  // Accepts no bounds at all, as in `'a:`, and a trailing `+`, because each round begins by
  // checking for another lifetime.
  while (s.peek_lifetime()) {
    bounds.items.push_back(s.expect_lifetime());
    if (!s.peek_punct('+')) break;
    bounds.puncts.push_back(take_tok(s));
  }
}

// ---------------------------------------------------------------------------
// Types

TypeBareFn parse_bare_fn(ParseStream& s) {
  // Everything up to and including `fn`, such as `for<'a> unsafe extern "C" fn`, is checked here
  // but stored as tokens in `prefix`. The `for` lifetimes are parsed just to find where they end.
  TypeBareFn fn;
  size_t start = s.position();
  if (s.peek_keyword("for")) parse_bound_lifetimes(s);
  if (s.peek_keyword("unsafe")) s.next_tree();
  if (s.peek_keyword("extern")) {
    s.next_tree();
    if (s.peek_literal()) s.next_tree();
  }
  s.expect_keyword("fn");
  fn.prefix = slice(s.tokens(), start, s.position());
  auto [span, inner] = s.expect_group(Delimiter::Parenthesis);
  fn.paren = span;
  while (!inner.is_empty()) {
    size_t arg_start = inner.position();
    BareFnArg arg;
    arg.attrs = parse_outer_attributes(inner);
    if ((inner.peek_ident() || inner.peek_keyword("_")) && inner.peek_punct(':', 1) && !inner.peek_op("::")) {
      // `name:` — but `a::B` is a type.
      const TokenTree* colon = inner.peek_tree(1);
      const TokenTree* after = inner.peek_tree(2);
      // Offset 1 alone cannot tell `name: T` from `name::T`. A joint colon with another after it
      // means a path, and then nothing is consumed, so the type parser sees the whole of it.
      bool double_colon = colon->spacing() == Spacing::Joint && after && after->is_punct(':');
      if (!double_colon) {
        Ident name = ident_of(inner.next_tree());
        arg.name = std::make_pair(std::move(name), take_tok(inner));
      }
    }
    if (inner.peek_op("...")) {
      inner.expect_op<3>("...");
      if (inner.peek_punct(',')) inner.next_tree();
      inner.expect_end();
      // The slice starts at arg_start, so attributes or a name before the `...` are part of it, as
      // is a trailing comma. expect_end above makes this the last argument.
      fn.variadic = slice(inner.tokens(), arg_start, inner.position());
      break;
    }
    arg.ty = Box<Type>(parse_type_impl(inner, true));
    fn.inputs.items.push_back(std::move(arg));
    if (inner.is_empty()) break;
    fn.inputs.puncts.push_back(inner.expect_punct(','));
  }
  if (s.peek_op("->")) {
    fn.output.arrow = s.expect_op<2>("->");
    // No `+` here, so a `+` after the return type stays for whatever encloses the function
    // pointer.
    fn.output.ty = Box<Type>(parse_type_impl(s, false));
  }
  return fn;
}

// After `for<...>`: a function pointer type or a higher-ranked bound?
bool for_starts_bare_fn(const ParseStream& s) {
  // Offset 0 is `for`. In `for<'a> fn(T)` the `<` is at 1, the scan stops at the `>` at 4, and
  // offset 5 is `fn`. Nothing is consumed, so either parser can begin at the `for` again.
  size_t i = 1;
  if (!s.peek_punct('<', i)) return false;
  for (++i; s.peek_tree(i) && !s.peek_punct('>', i); ++i) {
  }
  ++i;
  return s.peek_keyword("fn", i) || s.peek_keyword("unsafe", i) || s.peek_keyword("extern", i);
}

// `!` and a group after a path: a macro invocation.
bool peek_macro_bang(const ParseStream& s) { return s.peek_punct('!') && s.peek_tree(1) && s.peek_tree(1)->is_group(); }

// Call it only after peek_macro_bang returned true: `!` and the group are taken without another
// check. The group's tokens are kept unparsed, since their grammar is up to the macro.
Macro parse_macro_after_path(ParseStream& s, Path path) {
  Macro mac;
  mac.path = std::move(path);
  mac.bang = take_tok(s);
  const TokenTree& group = s.next_tree();
  mac.delimiter = group.delimiter();
  mac.group = GroupSpan{group.span()};
  mac.tokens = group.stream();
  return mac;
}

Type parse_trait_object(ParseStream& s, std::optional<Keyword> dyn, bool allow_plus) {
  // With `dyn` absent this serves types that begin with `?` or `for<...>`, which can only be
  // bounds.
  TypeTraitObject obj;
  obj.dyn_token = dyn;
  obj.bounds = parse_bounds(s, allow_plus);
  return Type{std::move(obj)};
}

// A trait object without `dyn` whose first bound was read as a type, with
// the cursor at the `+` after it: `Trait + Send`, `(Trait) + Send`.
Type parse_bare_trait_object(ParseStream& s, TraitBound first) {
  TypeTraitObject obj;
  obj.bounds.items.push_back(TypeParamBound{std::move(first)});
  parse_more_bounds(s, obj.bounds);
  return Type{std::move(obj)};
}

// The trait bound a parenthesized type stands for in `(Trait) + Send`: a
// plain path, or a lone bound such as `?Sized` or `for<'a> Tr<'a>`.
std::optional<TraitBound> parenthesized_bound(Type& inner, GroupSpan paren) {
  // Parts are moved out of `inner` only when a bound is returned. On nullopt `inner` is untouched,
  // and parse_type_impl relies on that to go on using it as an ordinary parenthesized type.
  std::optional<TraitBound> bound;
  if (auto* path = inner.as<TypePath>(); path && !path->qself) {
    bound.emplace();
    bound->path = std::move(path->path);
  } else if (auto* obj = inner.as<TypeTraitObject>();
             obj && !obj->dyn_token && obj->bounds.size() == 1 && obj->bounds.puncts.empty()) {
    TraitBound* trait = obj->bounds.items[0].trait();
    if (trait && !trait->paren) bound = std::move(*trait);
  }
  if (bound) bound->paren = paren;
  return bound;
}

// The first token selects the form. Groups, most punctuation and most keywords are finished in
// their own branch; names, `<` and `::` fall through to the path code at the bottom. allow_plus
// says whether a `+` may extend the type to a list of bounds: it is false after `&`, `*`, `->` and
// `as`, where the `+` belongs to something further out.
Type parse_type_impl(ParseStream& s, bool allow_plus) {
  ParseStream::DepthGuard guard(s);
  const TokenTree* t = s.peek_tree();
  if (!t) fail_expected(s, "type");

  if (t->is_group()) {
    Delimiter d = t->delimiter();
    if (d == Delimiter::Brace) fail_expected(s, "type");
    auto [span, inner] = s.expect_group(d);
    // An invisible group keeps what a macro substituted together as one unit. `+` is allowed
    // inside whatever the caller said, because the group itself marks the end.
    if (d == Delimiter::None) {
      Type elem = parse_type_impl(inner, true);
      inner.expect_end();
      return Type{TypeGroup{span, Box<Type>(std::move(elem))}};
    }
    if (d == Delimiter::Bracket) {
      Type elem = parse_type_impl(inner, true);
      // Nothing after the element makes `[T]` a slice; otherwise a `;` and a length expression
      // must follow, as in `[T; 4]`.
      if (inner.is_empty()) return Type{TypeSlice{span, Box<Type>(std::move(elem))}};
      Tok semi = inner.expect_punct(';');
      Expr len = parse_expr(inner);
      inner.expect_end();
      return Type{TypeArray{span, Box<Type>(std::move(elem)), semi, Box<Expr>(std::move(len))}};
    }
    // Parentheses: `()`, `(T)`, `(T,)`, `(A, B)`.
    TypeTuple tuple;
    tuple.paren = span;
    if (inner.is_empty()) return Type{std::move(tuple)};
    Type first = parse_type_impl(inner, true);
    // Without a comma this is `(T)`, the same type in parentheses. The one-element tuple needs
    // `(T,)`.
    if (inner.is_empty()) {
      // If the contents can stand for a trait, as in `(Tr) + Send`, the whole is a trait object.
      // If not, say `(u8) + x`, the `+` stays unread and the caller deals with it.
      if (allow_plus && s.peek_punct('+')) {
        if (std::optional<TraitBound> bound = parenthesized_bound(first, span)) {
          return parse_bare_trait_object(s, std::move(*bound));
        }
      }
      return Type{TypeParen{span, Box<Type>(std::move(first))}};
    }
    tuple.elems.items.push_back(std::move(first));
    // The first element and its comma are stored before the shared list parser takes the rest,
    // which may be empty, as in `(T,)`.
    tuple.elems.puncts.push_back(inner.expect_punct(','));
    parse_comma_list(inner, tuple.elems, parse_any_type);
    return Type{std::move(tuple)};
  }

  if (t->is_punct()) {
    switch (t->punct_char()) {
      case '!':
        return Type{TypeNever{take_tok(s)}};
      case '*': {
        TypePtr ptr;
        ptr.star = take_tok(s);
        if (s.peek_keyword("mut")) {
          ptr.is_mut = true;
          ptr.const_or_mut = s.expect_keyword("mut");
        } else if (s.peek_keyword("const")) {
          ptr.const_or_mut = s.expect_keyword("const");
        } else {
          // `*T` is not a type: a raw pointer has to say which kind it is.
          fail_expected(s, "`mut` or `const`");
        }
        ptr.elem = Box<Type>(parse_type_impl(s, false));
        return Type{std::move(ptr)};
      }
      case '&': {
        TypeReference ref;
        // Takes one `&`. In `&&T` the second is a token of its own and is read by the recursive
        // call, giving a reference to a reference.
        ref.and_token = take_tok(s);
        if (s.peek_lifetime()) ref.lifetime = s.expect_lifetime();
        if (s.peek_keyword("mut")) ref.mut_token = s.expect_keyword("mut");
        ref.elem = Box<Type>(parse_type_impl(s, false));
        return Type{std::move(ref)};
      }
      case '<':
      case ':':
        // A single colon cannot start a type; only the two joint colons of a path such as `::a::B`
        // go on to the path code.
        if (t->punct_char() == ':' && !s.peek_op("::")) fail_expected(s, "type");
        break;  // a path, below
      case '?':
        if (allow_plus) return parse_trait_object(s, std::nullopt, true);
        fail_expected(s, "type");
      default:
        fail_expected(s, "type");
    }
  } else if (t->is_ident() && !t->is_raw()) {
    std::string_view word = t->text();
    if (word == "_") return Type{TypeInfer{Tok(s.next_tree().span())}};
    if (word == "fn" || word == "unsafe" || word == "extern") return Type{parse_bare_fn(s)};
    if (word == "for") {
      // Both forms begin with `for<...>`: `for<'a> fn(&'a T)` is a function pointer, `for<'a>
      // Tr<'a>` a bound.
      if (for_starts_bare_fn(s)) return Type{parse_bare_fn(s)};
      return parse_trait_object(s, std::nullopt, allow_plus);
    }
    if (word == "impl") {
      TypeImplTrait impl;
      impl.impl_token = s.expect_keyword("impl");
      impl.bounds = parse_bounds(s, allow_plus);
      return Type{std::move(impl)};
    }
    if (word == "dyn" && !s.peek_op("::")) {
      Keyword dyn = s.expect_keyword("dyn");
      if (!can_start_bound(s)) fail_expected(s, "trait bound");
      return parse_trait_object(s, dyn, allow_plus);
    }
    if (!is_path_segment_tree(t)) fail_expected(s, "type");
  } else if (t->is_literal()) {
    fail_expected(s, "type");
  }

  // A path, a macro invocation, or a bare trait object `Trait + Send`.
  auto [qself, path] = parse_qpath(s, false);
  if (!qself && peek_macro_bang(s)) return Type{TypeMacro{parse_macro_after_path(s, std::move(path))}};
  // A path with a `<T as Trait>` part names a type and not a trait, so it cannot be the first
  // bound of a list. Its `+` is left unread.
  if (!qself && allow_plus && s.peek_punct('+')) {
    TraitBound first;
    first.path = std::move(path);
    return parse_bare_trait_object(s, std::move(first));
  }
  return Type{TypePath{std::move(qself), std::move(path)}};
}

// ---------------------------------------------------------------------------
// Expressions

struct BinaryOp {
  std::string_view text;
  int precedence;  // 0: not a binary operator here
};

// Longest operator made of joint punctuation at the cursor.
std::string_view peek_operator(const ParseStream& s) {
  // The first match wins, so longer operators come before their own prefixes: `..=` before `..`,
  // `<<=` before `<<` and `<`. `=>` and `->` are listed so that no `=` or `-` is read out of them.
  // The returned view points at static text and stays valid after the cursor moves, which
  // parse_binary depends on.
  static constexpr std::array<std::string_view, 37> kOps = {
      "<<=", ">>=", "...", "..=", "||", "&&", "==", "!=", "<=", ">=", "<<", ">>", "+=", "-=", "*=", "/=", "%=", "^=", "&=",
      "|=",  "..",  "=>",  "->",  "::", "=",  "<",  ">",  "|",  "^",  "&",  "+",  "-",  "*",  "/",  "%",  "!",  "."};
  char chars[3];
  size_t n = 0;
  for (size_t i = 0; i < 3; ++i) {
    const TokenTree* t = s.peek_tree(i);
    if (!t || !t->is_punct()) break;
    chars[n++] = t->punct_char();
    // A token that is not joint is the last that can belong to the operator, so `< <` is seen as
    // `<` and not as a shift.
    if (t->spacing() != Spacing::Joint) break;
  }
  for (std::string_view op : kOps) {
    // Compares a prefix of the characters gathered: `&&&` matches `&&`, and the third `&` is left
    // to start the right operand.
    if (op.size() <= n && std::equal(op.begin(), op.end(), chars)) return op;
  }
  return {};
}

// A higher number binds tighter. 0 ends the loop in parse_binary; assignments and ranges fall
// there too and are handled by parse_assign and parse_range. The lowest real level is 3, which is
// also the starting level parse_range passes in.
int binary_precedence(std::string_view op) {
  if (op == "||") return 3;
  if (op == "&&") return 4;
  if (op == "==" || op == "!=" || op == "<" || op == ">" || op == "<=" || op == ">=") return 5;
  if (op == "|") return 6;
  if (op == "^") return 7;
  if (op == "&") return 8;
  if (op == "<<" || op == ">>") return 9;
  if (op == "+" || op == "-") return 10;
  if (op == "*" || op == "/" || op == "%") return 11;
  return 0;
}

bool is_assign_op(std::string_view op) {
  return op == "=" || op == "+=" || op == "-=" || op == "*=" || op == "/=" || op == "%=" || op == "^=" || op == "&=" ||
         op == "|=" || op == "<<=" || op == ">>=";
}

// Consumes an operator of `op.size()` punctuation tokens.
void take_operator(ParseStream& s, std::string_view op, std::vector<Span>& spans, Spacing& last) {
  // Records one span per character, and the spacing of the last one, so the operator can be
  // written out again as it stood.
  for (size_t i = 0; i < op.size(); ++i) {
    const TokenTree& t = s.next_tree();
    spans.push_back(t.span());
    last = t.spacing();
  }
}

// Decides whether an optional operand is present, as after `..`, `return` or `break`. Any token
// that is not punctuation counts, and the expression parser reports it if it does not fit. The
// apostrophe is for labelled loops and blocks.
bool can_start_expr(const ParseStream& s) {
  const TokenTree* t = s.peek_tree();
  if (!t) return false;
  if (!t->is_punct()) return true;
  switch (t->punct_char()) {
    case '-': case '!': case '*': case '&': case '|': case '<': case '\'':
      return true;
    case ':':
      return s.peek_op("::");
    case '.':
      return s.peek_op("..");
    default:
      return false;
  }
}

// Also builds assignments, so an ExprBinary may hold `=` or `+=` as well as an arithmetic
// operator.
Expr binary(Expr left, std::string_view op, std::vector<Span> spans, Spacing last, Expr right) {
  ExprBinary b;
  b.left = Box<Expr>(std::move(left));
  b.op = std::string(op);
  b.op_spans = std::move(spans);
  b.op_spacing = last;
  b.right = Box<Expr>(std::move(right));
  return Expr{std::move(b)};
}

// Casts sit between unary and binary operators: `-a as i64 * b` groups as `((-a) as i64) * b`. The
// type is read without `+`, so `a as u8 + 1` remains an addition.
Expr parse_cast(ParseStream& s) {
  Expr e = parse_unary(s);
  while (s.peek_keyword("as")) {
    // A loop like this builds a deep left-nested tree without recursion, so DepthGuard does not
    // notice it; the link count bounds it instead.
    s.link_chain();
    ExprCast cast;
    cast.expr = Box<Expr>(std::move(e));
    cast.as_token = s.expect_keyword("as");
    cast.ty = Box<Type>(parse_type_impl(s, false));
    e = Expr{std::move(cast)};
  }
  return e;
}

// Precedence climbing. In `a - b * c - d` the right side of the first `-` (level 10) is parsed
// with minimum 11, so it takes `b * c` and stops at the second `-`. The loop then continues with
// `a - (b * c)` as the left side, which makes operators of equal level group to the left.
Expr parse_binary(ParseStream& s, int min_precedence) {
  Expr left = parse_cast(s);
  for (;;) {
    std::string_view op = peek_operator(s);
    int precedence = binary_precedence(op);
    if (precedence == 0 || precedence < min_precedence) return left;
    s.link_chain();
    std::vector<Span> spans;
    Spacing last = Spacing::Alone;
    take_operator(s, op, spans, last);
    Expr right = parse_binary(s, precedence + 1);
    left = binary(std::move(left), op, std::move(spans), last, std::move(right));
  }
}

Expr parse_range(ParseStream& s) {
  std::optional<Expr> start;
  std::string_view op = peek_operator(s);
  // A range may lack its start, as in `..5`. Otherwise the start is read as a full binary
  // expression, and if no range operator follows, that expression is the whole result.
  if (op != ".." && op != "..=") {
    start = parse_binary(s, 3);
    op = peek_operator(s);
    if (op != ".." && op != "..=") return std::move(*start);
  }
  ExprRange range;
  if (start) range.start = Box<Expr>(std::move(*start));
  range.op = std::string(op);
  take_operator(s, op, range.op_spans, range.op_spacing);
  // `..=` must have an end, so its parser runs in any case and reports a missing one. After `..`
  // the end is read only if something there can begin an expression.
  if (op == "..=" || can_start_expr(s)) range.end = Box<Expr>(parse_binary(s, 3));
  return Expr{std::move(range)};
}

Expr parse_assign(ParseStream& s) {
  // The two guards count different things: the first limits how deep calls nest, the second marks
  // that an expression is in progress, so the link count resets only when the outermost one is
  // finished.
  ParseStream::DepthGuard guard(s);
  ParseStream::ExprGuard expression(s);
  Expr left = parse_range(s);
  std::string_view op = peek_operator(s);
  if (!is_assign_op(op)) return left;
  std::vector<Span> spans;
  Spacing last = Spacing::Alone;
  take_operator(s, op, spans, last);
  // Recursing for the right side makes assignment group to the right: `a = b = c` is `a = (b =
  // c)`.
  Expr right = parse_assign(s);
  return binary(std::move(left), op, std::move(spans), last, std::move(right));
}

Punctuated<Expr> parse_expr_list(ParseStream& inner) {
  Punctuated<Expr> list;
  parse_comma_list(inner, list, parse_assign);
  return list;
}

// Skips the head of `if`/`while`/`match`/`for` up to its body: the first
// brace group after at least one token.
void skip_to_body(ParseStream& s) {
  // `any` forces at least one head token, so that in `match {x} {}` the first brace group is the
  // matched value and the second the body. The head is not parsed, just stepped over token by
  // token; a group counts as one token.
  bool any = false;
  while (!(any && s.peek_group(Delimiter::Brace))) {
    if (s.is_empty()) fail_expected(s, "`{`");
    s.next_tree();
    any = true;
  }
  s.next_tree();
}

// Block-like expressions and closures, consumed and kept as their tokens.
// Returns false when the cursor does not start one.
bool skip_block_like(ParseStream& s) {
  // Kept so the cursor can go back if none of the forms below applies.
  size_t start = s.position();
  // A lifetime is two tokens, the apostrophe and the name, so the colon of a label is at offset 2.
  if (s.peek_lifetime() && s.peek_punct(':', 2)) {  // a label
    s.expect_lifetime();
    s.next_tree();
    if (!(s.peek_keyword("loop") || s.peek_keyword("while") || s.peek_keyword("for") ||
          s.peek_group(Delimiter::Brace))) {
      fail_expected(s, "a loop or block after the label");
    }
  }
  if (s.peek_keyword("if")) {
    // One round for each `if` in an `else if` chain. A final `else` needs a brace group directly
    // after it.
    for (;;) {
      s.expect_keyword("if");
      skip_to_body(s);
      if (!s.peek_keyword("else")) break;
      s.next_tree();
      if (s.peek_keyword("if")) continue;
      s.expect_group(Delimiter::Brace);
      break;
    }
    return true;
  }
  if (s.peek_keyword("match") || s.peek_keyword("while") || s.peek_keyword("for")) {
    s.next_tree();
    skip_to_body(s);
    return true;
  }
  if (s.peek_keyword("loop") || s.peek_keyword("unsafe") || (s.peek_keyword("const") && s.peek_tree(1) && s.peek_tree(1)->is_group() &&
                                                                 s.peek_tree(1)->delimiter() == Delimiter::Brace)) {
    s.next_tree();
    s.expect_group(Delimiter::Brace);
    return true;
  }
  if (s.peek_group(Delimiter::Brace)) {
    s.next_tree();
    return true;
  }
  // `async {}`, `async move {}`, closures `|x| body`, `move || body`.
  while (s.peek_keyword("static") || s.peek_keyword("async") || s.peek_keyword("move")) s.next_tree();
  // A plain block has returned above, so this is a block after a prefix such as `async` or `async
  // move`.
  if (s.peek_group(Delimiter::Brace) && s.position() > start) {
    s.next_tree();
    return true;
  }
  if (s.peek_punct('|')) {
    // A closure without parameters begins with two joint bars and has nothing between them to
    // skip.
    if (s.peek_op("||")) {
      s.next_tree();
      s.next_tree();
    } else {
      s.next_tree();
      // Parameters are stepped over without parsing. A `|` inside a parenthesized pattern is
      // hidden in its group and does not end the list.
      while (!s.peek_punct('|')) {
        if (s.is_empty()) fail_expected(s, "`|`");
        s.next_tree();
      }
      s.next_tree();
    }
    if (s.peek_op("->")) {
      s.expect_op<2>("->");
      // A closure with a declared return type must have a block as its body, while one without may
      // have any expression. Both parses serve only to move the cursor to the end of the closure.
      parse_type_impl(s, false);
      s.expect_group(Delimiter::Brace);
    } else {
      parse_assign(s);
    }
    return true;
  }
  // The prefix loop may have passed words like `static` or `move` without finding a block or
  // closure, so the cursor goes back and the caller can try other forms from the same token.
  s.set_position(start);
  return false;
}

// `return value`, `break 'label value`, `continue 'label`, `yield value`,
// consumed and kept as their tokens; the value reaches as far as an
// assignment does. Returns false when the cursor does not start one.
bool skip_jump(ParseStream& s) {
  bool is_break = s.peek_keyword("break");
  bool is_continue = s.peek_keyword("continue");
  if (!is_break && !is_continue && !s.peek_keyword("return") && !s.peek_keyword("yield")) return false;
  s.next_tree();
  if ((is_break || is_continue) && s.peek_lifetime()) s.expect_lifetime();
  // The value is optional: in `(return, 1)` no expression can start at the end of the operand, so
  // none is read. `continue` takes a label but no value.
  if (!is_continue && can_start_expr(s)) parse_assign(s);
  return true;
}

// Produces the operand that parse_postfix extends. Literals, tuples, arrays, paths and macros get
// nodes of their own; blocks, control flow, closures, jumps and struct literals are stepped over
// and kept as tokens in an ExprVerbatim. `start` is taken first so those slices begin at the
// operand's first token.
Expr parse_primary(ParseStream& s) {
  const TokenTree* t = s.peek_tree();
  if (!t) fail_expected(s, "expression");
  size_t start = s.position();
  if (t->is_literal()) return Expr{ExprLit{s.expect_literal()}};
  if (s.peek_keyword("true") || s.peek_keyword("false")) return Expr{ExprLit{lit_of(s.next_tree())}};
  if (s.peek_keyword("_")) {
    s.next_tree();
    return Expr{ExprVerbatim{slice(s.tokens(), start, start + 1)}};
  }
  if (t->is_group()) {
    Delimiter d = t->delimiter();
    if (d == Delimiter::Brace) {
      s.next_tree();
      return Expr{ExprVerbatim{slice(s.tokens(), start, start + 1)}};
    }
    auto [span, inner] = s.expect_group(d);
    // The contents of an invisible group must be one whole expression. It stays a unit, so an
    // operator outside cannot regroup what is inside.
    if (d == Delimiter::None) {
      Expr e = parse_assign(inner);
      inner.expect_end();
      return Expr{ExprGroup{span, Box<Expr>(std::move(e))}};
    }
    if (d == Delimiter::Parenthesis) {
      if (inner.is_empty()) return Expr{ExprTuple{span, {}}};
      Expr first = parse_assign(inner);
      // As with types, `(a)` is a parenthesized expression and `(a,)` a tuple.
      if (inner.is_empty()) return Expr{ExprParen{span, Box<Expr>(std::move(first))}};
      ExprTuple tuple;
      tuple.paren = span;
      tuple.elems.items.push_back(std::move(first));
      tuple.elems.puncts.push_back(inner.expect_punct(','));
      Punctuated<Expr> rest = parse_expr_list(inner);
      // The rest was read into a list of its own. Appending items and commas after the first pair
      // keeps them in step.
      for (auto& e : rest.items) tuple.elems.items.push_back(std::move(e));
      for (auto& p : rest.puncts) tuple.elems.puncts.push_back(p);
      return Expr{std::move(tuple)};
    }
    // Brackets: `[]`, `[a, b]`, `[x; N]`.
    if (inner.is_empty()) return Expr{ExprArray{span, {}}};
    Expr first = parse_assign(inner);
    // What follows the first element decides between `[x; N]` and a list.
    if (inner.peek_punct(';')) {
      ExprRepeat repeat;
      repeat.bracket = span;
      repeat.expr = Box<Expr>(std::move(first));
      repeat.semi = inner.expect_punct(';');
      repeat.len = Box<Expr>(parse_assign(inner));
      inner.expect_end();
      return Expr{std::move(repeat)};
    }
    ExprArray array;
    array.bracket = span;
    array.elems.items.push_back(std::move(first));
    if (!inner.is_empty()) {
      array.elems.puncts.push_back(inner.expect_punct(','));
      Punctuated<Expr> rest = parse_expr_list(inner);
      for (auto& e : rest.items) array.elems.items.push_back(std::move(e));
      for (auto& p : rest.puncts) array.elems.puncts.push_back(p);
    }
    return Expr{std::move(array)};
  }
  // skip_block_like puts the cursor back when it returns false, so skip_jump looks at the same
  // first token.
  if (skip_block_like(s) || skip_jump(s)) return Expr{ExprVerbatim{slice(s.tokens(), start, s.position())}};
  if (s.peek_punct('<') || s.peek_op("::") || is_path_segment_tree(t)) {
    auto [qself, path] = parse_qpath(s, true);
    if (!qself && peek_macro_bang(s)) return Expr{ExprMacro{parse_macro_after_path(s, std::move(path))}};
    if (s.peek_group(Delimiter::Brace)) {  // a struct literal
      s.next_tree();
      return Expr{ExprVerbatim{slice(s.tokens(), start, s.position())}};
    }
    return Expr{ExprPath{std::move(qself), std::move(path)}};
  }
  fail_expected(s, "expression");
}

// `.0`, and `.0.1` which the lexer reads as one float literal `0.1`.
bool is_digits(std::string_view text) {
  // Digits alone: a literal with a suffix or an underscore, such as `0u8`, is no tuple index.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

Expr field(Expr base, Tok dot, std::variant<Ident, Lit> member) {
  return Expr{ExprField{Box<Expr>(std::move(base)), dot, std::move(member)}};
}

// Each round wraps the expression so far as the inner part of a new node. For `a.b(c)?[0]` that
// gives the method call, then the try around it, then the index around both.
Expr parse_postfix(ParseStream& s) {
  Expr e = parse_primary(s);
  for (;;) {
    // peek_operator returns the longest operator, so the first dot of `a..b` is not taken for a
    // field access.
    bool dot = s.peek_punct('.') && peek_operator(s) == ".";
    if (!dot && !s.peek_punct('?') && !s.peek_group(Delimiter::Parenthesis) && !s.peek_group(Delimiter::Bracket)) {
      return e;
    }
    s.link_chain();
    if (s.peek_punct('?')) {
      Tok question = take_tok(s);
      e = Expr{ExprTry{Box<Expr>(std::move(e)), question}};
    } else if (s.peek_group(Delimiter::Parenthesis)) {
      auto [span, inner] = s.expect_group(Delimiter::Parenthesis);
      e = Expr{ExprCall{Box<Expr>(std::move(e)), span, parse_expr_list(inner)}};
    } else if (s.peek_group(Delimiter::Bracket)) {
      auto [span, inner] = s.expect_group(Delimiter::Bracket);
      // An index holds exactly one expression; `a[b, c]` is refused by the expect_end that
      // follows.
      Expr index = parse_assign(inner);
      inner.expect_end();
      e = Expr{ExprIndex{Box<Expr>(std::move(e)), span, Box<Expr>(std::move(index))}};
    } else {
      Tok dot = take_tok(s);
      if (s.peek_ident()) {
        // Keywords are accepted, so `x.await` comes out as a field named `await`.
        Ident name = s.expect_any_ident();
        std::optional<AngleBracketedArgs> turbofish;
        if (s.peek_op("::") && s.peek_punct('<', 2)) turbofish = parse_angle_args(s, s.expect_op<2>("::"));
        // After a turbofish the call parentheses are required. A plain name without parentheses is
        // a field.
        if (turbofish || s.peek_group(Delimiter::Parenthesis)) {
          ExprMethodCall call;
          call.receiver = Box<Expr>(std::move(e));
          call.dot = dot;
          call.method = std::move(name);
          call.turbofish = std::move(turbofish);
          auto [span, inner] = s.expect_group(Delimiter::Parenthesis);
          call.paren = span;
          call.args = parse_expr_list(inner);
          e = Expr{std::move(call)};
        } else {
          e = field(std::move(e), dot, std::move(name));
        }
      } else if (s.peek_literal()) {
        const TokenTree& lit = *s.peek_tree();
        std::string_view text = lit.text();
        size_t point = text.find('.');
        if (is_digits(text)) {
          e = field(std::move(e), dot, lit_of(s.next_tree()));
        } else if (point != std::string_view::npos && is_digits(text.substr(0, point)) &&
                   is_digits(text.substr(point + 1))) {
          // For `t.0.1` the text is `0.1` and `point` is 1, which gives field `0` and then field
          // `1` around it. One token stands for both numbers and the second dot, so all three get
          // its span.
          Span span = s.next_tree().span();
          e = field(std::move(e), dot, Lit{std::string(text.substr(0, point)), span});
          e = field(std::move(e), Tok(span), Lit{std::string(text.substr(point + 1)), span});
        } else {
          fail_expected(s, "field name or tuple index");
        }
      } else {
        fail_expected(s, "field name or method");
      }
    }
  }
}

// Every recursion of the parser passes through parse_type_impl, parse_assign
// or a prefix operator here; those three count the nesting depth.
Expr parse_unary(ParseStream& s) {
  // Prefix operators apply to the operand after its postfix parts: `-a.b()` is `-(a.b())`. Each
  // one recurses, so each takes a level of depth.
  if (s.peek_punct('-') || s.peek_punct('!') || s.peek_punct('*')) {
    ParseStream::DepthGuard guard(s);
    ExprUnary unary;
    unary.op = s.peek_tree()->punct_char();
    unary.op_token = take_tok(s);
    unary.expr = Box<Expr>(parse_unary(s));
    return Expr{std::move(unary)};
  }
  if (s.peek_punct('&')) {
    // As in types, `&&a` is two separate tokens and becomes two nested references, each with its
    // own guard.
    ParseStream::DepthGuard guard(s);
    size_t start = s.position();
    ExprReference ref;
    ref.and_token = take_tok(s);
    // `&raw const place` and `&raw mut place` make raw pointers; kept as written.
    if (s.peek_keyword("raw") && (s.peek_keyword("const", 1) || s.peek_keyword("mut", 1))) {
      // `raw` is special only with `const` or `mut` after it; `&raw` alone borrows a variable of
      // that name.
      s.next_tree();
      s.next_tree();
      parse_unary(s);
      return Expr{ExprVerbatim{slice(s.tokens(), start, s.position())}};
    }
    if (s.peek_keyword("mut")) ref.mut_token = s.expect_keyword("mut");
    ref.expr = Box<Expr>(parse_unary(s));
    return Expr{std::move(ref)};
  }
  return parse_postfix(s);
}

// ---------------------------------------------------------------------------
// Attributes, generics, items

// `a::b` with keywords allowed, as attribute paths and attribute keys are.
Path parse_mod_style_path(ParseStream& s) {
  Path path;
  if (s.peek_op("::")) path.leading_colon = s.expect_op<2>("::");
  path.segments.items.push_back(PathSegment{s.expect_any_ident(), {}});
  // A `::` without an identifier after it is left unread. Generic arguments are not part of this
  // path form.
  while (s.peek_op("::") && s.peek_tree(2) && s.peek_tree(2)->is_ident()) {
    path.segments.puncts.push_back(s.expect_op<2>("::"));
    path.segments.items.push_back(PathSegment{s.expect_any_ident(), {}});
  }
  return path;
}

// Sorts an attribute's contents into a bare path, a list or `path = value`. Contents that fit none
// of these do not fail the item: errors are caught here, including the one for too deep nesting,
// and the attribute becomes Unparsed with its tokens still in `attr.tokens`. The child stream
// shares the outer depth count.
void parse_meta(const ParseStream& outer, const TokenStream& tokens, Span bracket, Attribute& attr) {
  ParseStream s = outer.child(tokens, bracket);
  try {
    attr.path_ = parse_mod_style_path(s);
  } catch (const Error&) {
    attr.meta_kind = Attribute::MetaKind::Unparsed;
    return;
  }
  try {
    if (s.is_empty()) {
      attr.meta_kind = Attribute::MetaKind::Path;
    } else if (s.peek_tree()->is_group() && s.peek_tree()->delimiter() != Delimiter::None && !s.peek_tree(1)) {
      // The group has to be the last token: `a(b) c` ends up Unparsed.
      const TokenTree& group = s.next_tree();
      attr.meta_kind = Attribute::MetaKind::List;
      attr.list_delimiter = group.delimiter();
      attr.list_group = GroupSpan{group.span()};
      attr.list_tokens = group.stream();
    } else if (peek_single(s, '=')) {
      attr.eq = s.expect_punct('=');
      // May throw after `eq` has been stored, so `eq` can be set on an Unparsed attribute. Test
      // meta_kind before using the other fields; NameValue is set only once the value has been
      // read to its end.
      attr.value = parse_expr(s);
      s.expect_end();
      attr.meta_kind = Attribute::MetaKind::NameValue;
    } else {
      attr.meta_kind = Attribute::MetaKind::Unparsed;
    }
  } catch (const Error&) {
    attr.meta_kind = Attribute::MetaKind::Unparsed;
  }
}

// Separate from parse_lifetime_param because parse_generic_param has read the attributes before it
// knows which kind of parameter follows.
LifetimeParam parse_lifetime_param_after_attrs(ParseStream& s, std::vector<Attribute> attrs) {
  LifetimeParam param;
  param.attrs = std::move(attrs);
  param.lifetime = s.expect_lifetime();
  if (peek_single(s, ':')) {
    param.colon = s.expect_punct(':');
    parse_lifetime_bounds(s, param.bounds);
  }
  return param;
}

LifetimeParam parse_lifetime_param(ParseStream& s) {
  return parse_lifetime_param_after_attrs(s, parse_outer_attributes(s));
}

GenericParam parse_generic_param(ParseStream& s) {
  std::vector<Attribute> attrs = parse_outer_attributes(s);
  if (s.peek_lifetime()) return GenericParam{parse_lifetime_param_after_attrs(s, std::move(attrs))};
  if (s.peek_keyword("const")) {
    ConstParam param;
    param.attrs = std::move(attrs);
    param.const_token = s.expect_keyword("const");
    param.ident = s.expect_ident();
    param.colon = s.expect_punct(':');
    param.ty = parse_type_impl(s, true);
    if (peek_single(s, '=')) {
      param.eq = s.expect_punct('=');
      // A default may be a literal, a negated literal, a block, or a named constant such as `MAX`,
      // which is read as a path. A larger expression has to be put into braces.
      if (peek_const_arg(s)) {
        param.default_value = parse_const_arg(s);
      } else {
        auto [qself, path] = parse_qpath(s, true);
        param.default_value = Expr{ExprPath{std::move(qself), std::move(path)}};
      }
    }
    return GenericParam{std::move(param)};
  }
  TypeParam param;
  param.attrs = std::move(attrs);
  // expect_ident would refuse these tokens as well, but with the message for an identifier rather
  // than for a generic parameter.
  if (!s.peek_ident() || is_keyword_tree(s.peek_tree())) fail_expected(s, "generic parameter");
  param.ident = s.expect_ident();
  if (peek_single(s, ':')) {
    param.colon = s.expect_punct(':');
    // Bounds may be missing after the colon, so `T: = u8` still reaches the default below.
    param.bounds = parse_optional_bounds(s);
  }
  if (peek_single(s, '=')) {
    param.eq = s.expect_punct('=');
    param.default_type = parse_type_impl(s, true);
  }
  return GenericParam{std::move(param)};
}

// `{ name: Type, ... }` or `( Type, ... )`.
Fields parse_fields(ParseStream& s, Fields::Kind kind) {
  Fields fields;
  fields.kind = kind;
  // Named and tuple fields differ only in the delimiter and in `name:` before the type. Attributes
  // and visibility come first in both.
  bool named = kind == Fields::Kind::Named;
  auto [span, inner] = s.expect_group(named ? Delimiter::Brace : Delimiter::Parenthesis);
  fields.group = span;
  parse_comma_list(inner, fields.fields, [named](ParseStream& in) {
    Field field;
    field.attrs = parse_outer_attributes(in);
    field.vis = parse_visibility(in);
    if (named) {
      field.ident = in.expect_ident();
      field.colon = in.expect_punct(':');
    }
    field.ty = parse_type_impl(in, true);
    return field;
  });
  return fields;
}

Fields parse_named_fields(ParseStream& s) { return parse_fields(s, Fields::Kind::Named); }
Fields parse_unnamed_fields(ParseStream& s) { return parse_fields(s, Fields::Kind::Unnamed); }

Variant parse_variant(ParseStream& s) {
  Variant variant;
  variant.attrs = parse_outer_attributes(s);
  variant.ident = s.expect_ident();
  // With neither group the variant's `fields` stay as they were constructed, which is the unit
  // form. A `= value` may follow any of the three forms.
  if (s.peek_group(Delimiter::Brace)) {
    variant.fields = parse_named_fields(s);
  } else if (s.peek_group(Delimiter::Parenthesis)) {
    variant.fields = parse_unnamed_fields(s);
  }
  if (peek_single(s, '=')) {
    Tok eq = s.expect_punct('=');
    variant.discriminant = std::make_pair(eq, parse_expr(s));
  }
  return variant;
}

// Turns the throwing parsers into a Result for the entry points below. The whole input has to be
// used: a token left after the value is an error, so `u8 u8` does not parse as a type.
template <class T, class F>
Result<T> parse_all(const TokenStream& tokens, F parse) {
  try {
    ParseStream s(tokens);
    T value = parse(s);
    s.expect_end();
    return value;
  } catch (Error& error) {
    return std::move(error);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// ParseStream

ParseStream::ParseStream(const TokenStream& tokens, Span end_span)
    : tokens_(&tokens), end_span_(end_span), nesting_(&own_nesting_) {}

// Used by `child`: the new stream counts into the given Nesting instead of its own, so going into
// a group does not reset the limits. The stream that owns the Nesting must outlive this one.
ParseStream::ParseStream(const TokenStream& tokens, Span end_span, Nesting* nesting)
    : tokens_(&tokens), end_span_(end_span), nesting_(nesting) {}

// A stream that counts into its own Nesting must not hand out a pointer to it: the copy points at
// its own copied counters, or it would dangle once the original is gone. A child stream's copy
// goes on sharing the counters of its root.
ParseStream::ParseStream(const ParseStream& other)
    : tokens_(other.tokens_),
      pos_(other.pos_),
      end_span_(other.end_span_),
      nesting_(other.nesting_ == &other.own_nesting_ ? &own_nesting_ : other.nesting_),
      own_nesting_(other.own_nesting_) {}

ParseStream& ParseStream::operator=(const ParseStream& other) {
  if (this == &other) return *this;
  tokens_ = other.tokens_;
  pos_ = other.pos_;
  end_span_ = other.end_span_;
  own_nesting_ = other.own_nesting_;
  // The same rule as in the copy constructor: a root stays a root with its own counters, a child
  // keeps pointing at its root's.
  nesting_ = other.nesting_ == &other.own_nesting_ ? &own_nesting_ : other.nesting_;
  return *this;
}

ParseStream ParseStream::child(const TokenStream& tokens, Span end_span) const {
  return ParseStream(tokens, end_span, nesting_);
}

const TokenTree* ParseStream::peek_tree(size_t n) const {
  // Nullptr past the end, so callers can look ahead any distance without checking the size. The
  // pointer leads into the token storage and not the cursor, so it stays good after next_tree.
  return pos_ + n < tokens_->size() ? &(*tokens_)[pos_ + n] : nullptr;
}

bool ParseStream::peek_punct(char ch, size_t n) const {
  const TokenTree* t = peek_tree(n);
  return t && t->is_punct(ch);
}

// All tokens but the last must be joint to the next. The spacing of the last is not examined, so
// `..` also matches the start of `..=`; where that matters, callers use peek_operator or
// peek_single.
bool ParseStream::peek_op(std::string_view op) const {
  for (size_t i = 0; i < op.size(); ++i) {
    const TokenTree* t = peek_tree(i);
    if (!t || !t->is_punct(op[i])) return false;
    if (i + 1 < op.size() && t->spacing() != Spacing::Joint) return false;
  }
  return true;
}

bool ParseStream::peek_keyword(std::string_view word, size_t n) const {
  const TokenTree* t = peek_tree(n);
  return t && t->is_keyword(word);
}

bool ParseStream::peek_ident(size_t n) const {
  const TokenTree* t = peek_tree(n);
  return t && t->is_ident();
}

bool ParseStream::peek_lifetime() const {
  // A lifetime arrives as two tokens, an apostrophe and an identifier, and both must be there.
  const TokenTree* t = peek_tree(1);
  return peek_punct('\'') && t && t->is_ident();
}

bool ParseStream::peek_literal() const {
  const TokenTree* t = peek_tree();
  return t && t->is_literal();
}

bool ParseStream::peek_group(Delimiter d) const {
  const TokenTree* t = peek_tree();
  return t && t->is_group() && t->delimiter() == d;
}

const TokenTree& ParseStream::next_tree() {
  // Checked before the cursor moves, so a failed call leaves the position as it was.
  if (is_empty()) throw Error(end_span_, "unexpected end of input");
  return (*tokens_)[pos_++];
}

Tok ParseStream::expect_punct(char ch) {
  if (!peek_punct(ch)) fail_expected(*this, quoted(std::string_view(&ch, 1)));
  return take_tok(*this);
}

template <size_t N>
PunctSpans<N> ParseStream::expect_op(std::string_view op) {
  // `op` must have exactly N characters; a mismatch is reported as if the operator were missing.
  if (op.size() != N || !peek_op(op)) fail_expected(*this, quoted(op));
  PunctSpans<N> p;
  for (size_t i = 0; i < N; ++i) {
    const TokenTree& t = next_tree();
    p.spans[i] = t.span();
    p.spacing = t.spacing();
  }
  return p;
}

// The template is defined in this file, so the sizes other files may call have to be instantiated
// here. A new length needs its own line.
template PunctSpans<1> ParseStream::expect_op<1>(std::string_view);
template PunctSpans<2> ParseStream::expect_op<2>(std::string_view);
template PunctSpans<3> ParseStream::expect_op<3>(std::string_view);

Keyword ParseStream::expect_keyword(std::string_view word) {
  if (!peek_keyword(word)) fail_expected(*this, quoted(word));
  return Keyword{next_tree().span()};
}

Ident ParseStream::expect_ident() {
  const TokenTree* t = peek_tree();
  // `r#type` passes, since a raw identifier does not count as a keyword.
  if (!t || !t->is_ident() || is_keyword_tree(t)) fail_expected(*this, "identifier");
  return ident_of(next_tree());
}

Ident ParseStream::expect_any_ident() {
  if (!peek_ident()) fail_expected(*this, "identifier");
  return ident_of(next_tree());
}

Lifetime ParseStream::expect_lifetime() {
  if (!peek_lifetime()) fail_expected(*this, "lifetime");
  Lifetime lt;
  lt.apostrophe = next_tree().span();
  lt.ident = ident_of(next_tree());
  return lt;
}

Lit ParseStream::expect_literal() {
  if (!peek_literal()) fail_expected(*this, "literal");
  return lit_of(next_tree());
}

std::pair<GroupSpan, ParseStream> ParseStream::expect_group(Delimiter d) {
  if (!peek_group(d)) {
    // fail_expected does not return, so no case falls into the next.
    switch (d) {
      case Delimiter::Parenthesis: fail_expected(*this, "`(`");
      case Delimiter::Brace: fail_expected(*this, "`{`");
      case Delimiter::Bracket: fail_expected(*this, "`[`");
      case Delimiter::None: fail_expected(*this, "invisible group");
    }
  }
  const TokenTree& group = next_tree();
  // The group's span serves as the end span of its contents, so a premature end inside `(...)` is
  // reported at that group.
  return {GroupSpan{group.span()}, child(group.stream(), group.span())};
}

Error ParseStream::error(std::string message) const {
  const TokenTree* t = peek_tree();
  return Error(t ? t->span() : end_span_, std::move(message));
}

void ParseStream::expect_end() const {
  if (!is_empty()) throw error("unexpected token");
}

TokenStream ParseStream::remaining() const { return slice(*tokens_, pos_, tokens_->size()); }

TokenStream ParseStream::take_rest() {
  // remaining copies the tokens and leaves the cursor alone; moving it to the end makes a later
  // expect_end succeed.
  TokenStream rest = remaining();
  pos_ = tokens_->size();
  return rest;
}

ParseStream::DepthGuard::DepthGuard(ParseStream& stream) : s(&stream) {
  // Throws before the increment. An object whose constructor threw gets no destructor call, so the
  // count stays balanced.
  if (s->nesting_->depth >= kMaxDepth) throw s->error("nesting too deep");
  ++s->nesting_->depth;
}

ParseStream::DepthGuard::~DepthGuard() { --s->nesting_->depth; }

ParseStream::ExprGuard::ExprGuard(ParseStream& stream) : s(&stream) { ++s->nesting_->expressions; }

ParseStream::ExprGuard::~ExprGuard() {
  // Links add up over an outermost expression and all expressions nested in it. Clearing them here
  // lets the next field, variant or attribute value start from zero.
  if (--s->nesting_->expressions == 0) s->nesting_->links = 0;
}

void ParseStream::link_chain() {
  // Called once per cast, binary operator or postfix step. The 1025th link of one outermost
  // expression throws.
  if (nesting_->links >= kMaxChainLinks) throw error("nesting too deep");
  ++nesting_->links;
}

// ---------------------------------------------------------------------------
// Node parsers

Path parse_path(ParseStream& s, bool expr_style) { return parse_path_impl(s, expr_style); }
Type parse_type(ParseStream& s) { return parse_type_impl(s, true); }
Type parse_type_no_plus(ParseStream& s) { return parse_type_impl(s, false); }
Expr parse_expr(ParseStream& s) { return parse_assign(s); }
Lifetime parse_lifetime(ParseStream& s) { return s.expect_lifetime(); }
TypeParamBound parse_type_param_bound(ParseStream& s) { return parse_bound(s); }

Generics parse_generics(ParseStream& s) {
  Generics generics;
  // No `<` means no parameters, which is not an error. The where clause is not read here; in a
  // tuple struct it comes only after the fields, so parse_derive_input fetches it.
  if (!s.peek_punct('<')) return generics;
  generics.lt = s.expect_punct('<');
  generics.gt = parse_until_gt(s, generics.params, parse_generic_param);
  return generics;
}

WherePredicate parse_where_predicate(ParseStream& s) {
  if (s.peek_lifetime()) {
    PredicateLifetime p;
    p.lifetime = s.expect_lifetime();
    p.colon = s.expect_punct(':');
    parse_lifetime_bounds(s, p.bounds);
    return WherePredicate{std::move(p)};
  }
  PredicateType p;
  // In `for<'a> F: Tr<'a>` the lifetimes belong to the whole predicate, so they are taken before
  // the type parser could read them as part of a bound.
  if (s.peek_keyword("for")) p.lifetimes = parse_bound_lifetimes(s);
  p.bounded_ty = parse_type_impl(s, true);
  p.colon = s.expect_punct(':');
  p.bounds = parse_optional_bounds(s);
  return WherePredicate{std::move(p)};
}

std::optional<WhereClause> parse_where_clause(ParseStream& s) {
  if (!s.peek_keyword("where")) return std::nullopt;
  WhereClause clause;
  clause.where_token = s.expect_keyword("where");
  // Checked before each predicate, so both an empty `where` and a trailing comma are accepted: in
  // `where T: A, {` the loop ends at the brace.
  while (!s.is_empty() && !s.peek_group(Delimiter::Brace) && !s.peek_punct(';') && !peek_single(s, '=')) {
    clause.predicates.items.push_back(parse_where_predicate(s));
    if (!s.peek_punct(',')) break;
    clause.predicates.puncts.push_back(take_tok(s));
  }
  return clause;
}

std::vector<Attribute> parse_outer_attributes(ParseStream& s) {
  std::vector<Attribute> attrs;
  // Inner attributes `#![...]` do not match, because a `!` stands where the bracket group is
  // expected.
  while (s.peek_punct('#') && s.peek_tree(1) && s.peek_tree(1)->is_group() &&
         s.peek_tree(1)->delimiter() == Delimiter::Bracket) {
    Attribute attr;
    attr.pound = take_tok(s);
    const TokenTree& group = s.next_tree();
    attr.bracket = GroupSpan{group.span()};
    attr.tokens = group.stream();
    parse_meta(s, group.stream(), group.span(), attr);
    attrs.push_back(std::move(attr));
  }
  return attrs;
}

// A visibility that a macro passed through `$vis:vis` arrives inside an
// invisible group: empty, or holding exactly one visibility.
static bool is_grouped_visibility(ParseStream& s) {
  // Such a group may just as well hold a macro's type in a tuple field. It therefore counts as a
  // visibility only if it is empty or parses completely as one starting with `pub`. The trial runs
  // on a child stream, so the cursor of `s` does not move.
  if (!s.peek_group(Delimiter::None)) return false;
  const TokenTree* group = s.peek_tree();
  const TokenStream& inner = group->stream();
  if (inner.empty()) return true;
  if (!inner[0].is_keyword("pub")) return false;
  ParseStream in = s.child(inner, group->span());
  try {
    parse_visibility(in);
  } catch (const Error&) {
    return false;
  }
  return in.is_empty();
}

Visibility parse_visibility(ParseStream& s) {
  Visibility vis;
  if (is_grouped_visibility(s)) {
    // The whole group is stored as a single token, so the invisible delimiters are kept.
    vis.tokens.push(s.next_tree());
    return vis;
  }
  if (!s.peek_keyword("pub")) return vis;
  size_t start = s.position();
  s.next_tree();
  // `pub(crate)`, `pub(self)`, `pub(super)`, `pub(in path)`; other
  // parentheses after `pub` are a tuple field's type.
  if (s.peek_group(Delimiter::Parenthesis)) {
    const TokenStream& inner = s.peek_tree()->stream();
    bool restricted = false;
    // A single token is required: in `pub (crate::A, B)` the group also starts with `crate`, yet
    // it is the field's tuple type and must stay unread.
    if (inner.size() == 1 && (inner[0].is_keyword("crate") || inner[0].is_keyword("self") || inner[0].is_keyword("super"))) {
      restricted = true;
    } else if (!inner.empty() && inner[0].is_keyword("in")) {
      ParseStream in = s.child(inner, s.peek_tree()->span());
      in.next_tree();
      // The path is parsed to check it and then dropped. Errors are thrown and not treated as
      // another reading, since no type starts with `in`.
      parse_path_impl(in, false);
      in.expect_end();
      restricted = true;
    }
    if (restricted) s.next_tree();
  }
  vis.tokens = slice(s.tokens(), start, s.position());
  return vis;
}

DeriveInput parse_derive_input(ParseStream& s) {
  // Attributes and visibility come before the keyword, so the kind of item is known only after
  // both are read.
  DeriveInput input;
  input.attrs = parse_outer_attributes(s);
  input.vis = parse_visibility(s);
  if (s.peek_keyword("struct")) {
    DataStruct data;
    data.struct_token = s.expect_keyword("struct");
    input.ident = s.expect_ident();
    input.generics = parse_generics(s);
    input.generics.where_clause = parse_where_clause(s);
    if (s.peek_group(Delimiter::Brace)) {
      data.fields = parse_named_fields(s);
    } else if (s.peek_group(Delimiter::Parenthesis) && !input.generics.where_clause) {
      data.fields = parse_unnamed_fields(s);
      // In a tuple struct the where clause follows the fields, as in `struct S<T>(T) where T: A;`,
      // so it is looked for again here. The call above found none, or this branch would not have
      // been taken.
      input.generics.where_clause = parse_where_clause(s);
      data.semi = s.expect_punct(';');
    } else if (s.peek_punct(';')) {
      data.semi = s.expect_punct(';');
    } else {
      fail_expected(s, input.generics.where_clause ? "`{` or `;`" : "`{`, `(` or `;`");
    }
    input.data = std::move(data);
  } else if (s.peek_keyword("enum")) {
    DataEnum data;
    data.enum_token = s.expect_keyword("enum");
    input.ident = s.expect_ident();
    input.generics = parse_generics(s);
    input.generics.where_clause = parse_where_clause(s);
    auto [span, inner] = s.expect_group(Delimiter::Brace);
    data.brace = span;
    parse_comma_list(inner, data.variants, parse_variant);
    input.data = std::move(data);
  } else if (s.peek_keyword("union") && s.peek_ident(1)) {
    // `union` is not a reserved word, so it counts only with an identifier after it.
    DataUnion data;
    data.union_token = Keyword{s.next_tree().span()};
    input.ident = s.expect_ident();
    input.generics = parse_generics(s);
    input.generics.where_clause = parse_where_clause(s);
    data.fields = parse_named_fields(s);
    input.data = std::move(data);
  } else {
    fail_expected(s, "`struct`, `enum` or `union`");
  }
  return input;
}

// ---------------------------------------------------------------------------
// Entry points

Result<DeriveInput> parse_derive_input(const TokenStream& tokens) {
  // The lambda is needed because the name is overloaded: passed directly, it would not tell
  // parse_all which function is meant.
  return parse_all<DeriveInput>(tokens, [](ParseStream& s) { return parse_derive_input(s); });
}

Result<Type> parse_type(const TokenStream& tokens) {
  return parse_all<Type>(tokens, [](ParseStream& s) { return parse_type_impl(s, true); });
}

Result<Path> parse_path(const TokenStream& tokens) {
  // Reads a path in type style, where `Vec<T>` needs no `::`. parse_expr_path uses expression
  // style, where the arguments must be written `Vec::<T>`, and also accepts a leading `<T as
  // Trait>`.
  return parse_all<Path>(tokens, [](ParseStream& s) { return parse_path_impl(s, false); });
}

Result<ExprPath> parse_expr_path(const TokenStream& tokens) {
  return parse_all<ExprPath>(tokens, [](ParseStream& s) {
    auto [qself, path] = parse_qpath(s, true);
    return ExprPath{std::move(qself), std::move(path)};
  });
}

Result<Expr> parse_expr(const TokenStream& tokens) {
  return parse_all<Expr>(tokens, [](ParseStream& s) { return parse_assign(s); });
}

Result<Punctuated<WherePredicate>> parse_where_predicates(const TokenStream& tokens) {
  return parse_all<Punctuated<WherePredicate>>(tokens, [](ParseStream& s) {
    Punctuated<WherePredicate> predicates;
    // An empty stream gives an empty list, and a trailing comma is accepted.
    parse_comma_list(s, predicates, [](ParseStream& in) { return parse_where_predicate(in); });
    return predicates;
  });
}

std::optional<Error> parse_nested_meta(const TokenStream& list, Span end_span,
                                       const std::function<void(const Path& key, ParseStream& input)>& on_key) {
  ParseStream s(list, end_span);
  try {
    // The body runs before the first test, so an empty list fails with `expected identifier`. A
    // trailing comma is fine, because the loop condition then sees the end.
    do {
      if (!s.peek_op("::") && !s.peek_ident()) fail_expected(s, "identifier");
      Path key = parse_mod_style_path(s);
      // The callback has to consume whatever belongs to the key, such as `= value` or a group, and
      // leave the cursor at the comma or the end; anything else is reported as a missing comma. An
      // Error it throws is caught below and returned like one from the parser.
      on_key(key, s);
      if (s.is_empty()) break;
      s.expect_punct(',');
    } while (!s.is_empty());
  } catch (Error& error) {
    return std::move(error);
  }
  return std::nullopt;
}

}  // namespace vkd::syntax
