// Printing syntax nodes back to tokens. Every printer writes exactly the
// tokens its node was parsed from, with their spans; pieces added by editing
// a node (an appended bound, an inserted separator) get call-site tokens.
#include "syntax/tree.h"

namespace vkd::syntax {

namespace {

// The token supplies only spacing and span; the character comes from the caller, who must pass the
// one the token stands for.
void print_punct(TokenStream& out, char ch, const Tok& tok) { out.push(TokenTree::punct(ch, tok.spacing, tok.span())); }

// A multi-character operator: its characters, joint but the last.
template <size_t N>
void print_op(TokenStream& out, std::string_view op, const PunctSpans<N>& p) {
  // The count comes from the span array, so `op` must have at least N characters. For `::` the
  // first colon is joint and the second takes the spacing stored in `p`, which keeps how it met
  // the token after it.
  for (size_t i = 0; i < N; ++i) {
    out.push(TokenTree::punct(op[i], i + 1 < N ? Spacing::Joint : p.spacing, p.spans[i]));
  }
}

// The form for operators whose length is known only at run time. Spans may run short: `<<=` with
// two spans gives its `=` the call-site span.
void print_op(TokenStream& out, std::string_view op, const std::vector<Span>& spans, Spacing last) {
  for (size_t i = 0; i < op.size(); ++i) {
    Span span = i < spans.size() ? spans[i] : Span::call_site();
    out.push(TokenTree::punct(op[i], i + 1 < op.size() ? Spacing::Joint : last, span));
  }
}

// The two overloads let `print_punctuated` take lists of plain nodes and lists of boxed ones
// alike; for a `Box` the second is the more specialised and is chosen.
template <class T>
void print_node(TokenStream& out, const T& node) {
  node.to_tokens(out);
}
template <class T>
void print_node(TokenStream& out, const Box<T>& node) {
  node->to_tokens(out);
}

// Items with their separators; an item appended without one gets a
// call-site separator before the next item.
template <class T, class P>
void print_punctuated(TokenStream& out, const Punctuated<T, P>& list, std::string_view sep) {
  // `puncts[i]` is the separator after item i. With three items and one stored comma, the first
  // gap gets the stored comma, the second a call-site one, and nothing follows the last item. With
  // as many separators as items, the trailing one is printed too.
  for (size_t i = 0; i < list.items.size(); ++i) {
    print_node(out, list.items[i]);
    if (i < list.puncts.size()) {
      print_op(out, sep, list.puncts[i]);
    } else if (i + 1 < list.items.size()) {
      print_op(out, sep, P(Span::call_site()));
    }
  }
}

void print_attrs(TokenStream& out, const std::vector<Attribute>& attrs) {
  for (const Attribute& attr : attrs) attr.to_tokens(out);
}

void print_group(TokenStream& out, Delimiter delim, const GroupSpan& group, TokenStream inner) {
  out.push_group(delim, std::move(inner), group.span);
}

// `:` before bounds: the parsed colon, or a call-site one when bounds were
// added to a parameter declared without any.
template <class B>
void print_colon_and_bounds(TokenStream& out, const std::optional<Tok>& colon, const Punctuated<B>& bounds) {
  // A parsed colon is printed even when no bounds follow it, so `T:` comes back as `T:`.
  if (colon) {
    print_punct(out, ':', *colon);
  } else if (!bounds.empty()) {
    print_punct(out, ':', Tok(Span::call_site()));
  }
  print_punctuated(out, bounds, "+");
}

// `(a, b)`, as tuple types and tuple expressions write it; a one-element
// tuple needs its comma.
template <class T>
void print_tuple(TokenStream& out, const GroupSpan& paren, const Punctuated<T>& elems) {
  TokenStream inner;
  print_punctuated(inner, elems, ",");
  // Without a comma, `(T)` would read as T in parentheses. An empty tuple needs none and prints
  // `()`, and a comma already stored after the single element is not doubled.
  if (elems.size() == 1 && !elems.trailing()) print_punct(inner, ',', Tok(Span::call_site()));
  print_group(out, Delimiter::Parenthesis, paren, std::move(inner));
}

// `[elem; len]`, as array types and repeat expressions write it.
template <class Elem>
void print_repeat(TokenStream& out, const GroupSpan& bracket, const Elem& elem, const Tok& semi, const Expr& len) {
  TokenStream inner;
  elem.to_tokens(inner);
  print_punct(inner, ';', semi);
  len.to_tokens(inner);
  print_group(out, Delimiter::Bracket, bracket, std::move(inner));
}

void print_generic_args_opt(TokenStream& out, const std::optional<Box<AngleBracketedArgs>>& generics) {
  if (generics) (*generics)->to_tokens(out);
}

}  // namespace

// ---------------------------------------------------------------------------
// Leaves

void Ident::to_tokens(TokenStream& out) const { out.push_ident(text, span, raw); }

// Pass `a` for the lifetime 'a: the apostrophe is a token of its own, and here both parts get the
// same span.
Lifetime::Lifetime(std::string_view name_without_apostrophe, Span span)
    : apostrophe(span), ident(std::string(name_without_apostrophe), span) {}

// A lifetime is two tokens in a stream. The apostrophe must be joint so that it belongs to the
// identifier after it; the text printer then also writes 'a without a gap.
void Lifetime::to_tokens(TokenStream& out) const {
  out.push(TokenTree::punct('\'', Spacing::Joint, apostrophe));
  ident.to_tokens(out);
}

void Lit::to_tokens(TokenStream& out) const {
  // `true` and `false` are identifiers in a token stream.
  if (repr == "true" || repr == "false") {
    out.push_ident(repr, span);
  } else {
    out.push(TokenTree::literal(repr, span));
  }
}

// ---------------------------------------------------------------------------
// Attributes

bool Attribute::path_is(std::string_view word) const { return path_->is_ident(word); }

// The bracket's contents come from the stored `tokens`, not from `path_`, so changing only the
// parsed path would not change what is printed.
void Attribute::to_tokens(TokenStream& out) const {
  print_punct(out, '#', pound);
  if (bang) print_punct(out, '!', *bang);
  out.push_group(Delimiter::Bracket, tokens, bracket.span);
}

// ---------------------------------------------------------------------------
// Paths

void BoundLifetimes::to_tokens(TokenStream& out) const {
  print_keyword(out, "for", for_token);
  print_punct(out, '<', lt);
  print_punctuated(out, lifetimes, ",");
  print_punct(out, '>', gt);
}

// Each alternative of the variant needs an overload that accepts it, or `std::visit` does not
// compile. The last three print the named forms: `Item = T`, `N = 3` and `Item: Bound`, each with
// optional generic arguments between the name and the sign.
void GenericArgument::to_tokens(TokenStream& out) const {
  struct Printer {
    TokenStream& out;
    void operator()(const Lifetime& lt) const { lt.to_tokens(out); }
    void operator()(const Box<Type>& ty) const { ty->to_tokens(out); }
    void operator()(const Box<Expr>& expr) const { expr->to_tokens(out); }
    void operator()(const AssocType& a) const {
      a.ident.to_tokens(out);
      print_generic_args_opt(out, a.generics);
      print_punct(out, '=', a.eq);
      a.ty->to_tokens(out);
    }
    void operator()(const AssocConst& a) const {
      a.ident.to_tokens(out);
      print_generic_args_opt(out, a.generics);
      print_punct(out, '=', a.eq);
      a.value->to_tokens(out);
    }
    void operator()(const Constraint& c) const {
      c.ident.to_tokens(out);
      print_generic_args_opt(out, c.generics);
      print_punct(out, ':', c.colon);
      print_punctuated(out, c.bounds, "+");
    }
  };
  std::visit(Printer{out}, v);
}

void AngleBracketedArgs::to_tokens(TokenStream& out) const {
  // The leading `::` is the one of the turbofish form `::<T>`. The angle brackets are printed even
  // around an empty argument list.
  if (colon2) print_op(out, "::", *colon2);
  print_punct(out, '<', lt);
  print_punctuated(out, args, ",");
  print_punct(out, '>', gt);
}

void ReturnType::to_tokens(TokenStream& out) const {
  // The arrow decides: without it nothing is printed, whatever `ty` holds.
  if (!arrow) return;
  print_op(out, "->", *arrow);
  if (ty) (*ty)->to_tokens(out);
}

void ParenthesizedArgs::to_tokens(TokenStream& out) const {
  TokenStream inner;
  print_punctuated(inner, inputs, ",");
  print_group(out, Delimiter::Parenthesis, paren, std::move(inner));
  output.to_tokens(out);
}

// Each pointer is tested on its own, so a segment for which both are null prints as its bare
// identifier.
void PathArguments::to_tokens(TokenStream& out) const {
  if (const auto* a = angle()) a->to_tokens(out);
  if (const auto* p = paren()) p->to_tokens(out);
}

void PathSegment::to_tokens(TokenStream& out) const {
  ident.to_tokens(out);
  arguments.to_tokens(out);
}

Path Path::from_ident(Ident ident) {
  Path path;
  path.segments.push(PathSegment{std::move(ident), {}});
  return path;
}

// Null for `::a`, `a::b` and `Vec<T>`; only a lone segment without arguments counts. The pointer
// leads into this path's own segment list, so it must not be kept past a change to the segments or
// the end of the path.
const Ident* Path::get_ident() const {
  if (leading_colon || segments.size() != 1 || !segments.items[0].arguments.none()) return nullptr;
  return &segments.items[0].ident;
}

// A raw identifier does not match: `r#type` is not `type`.
bool Path::is_ident(std::string_view word) const {
  const Ident* ident = get_ident();
  return ident != nullptr && !ident->raw && ident->text == word;
}

void Path::to_tokens(TokenStream& out) const {
  if (leading_colon) print_op(out, "::", *leading_colon);
  print_punctuated(out, segments, "::");
}

// `path` holds the trait's segments and the rest in one list, and `position` says how many of them
// stand inside the angle brackets. For `<T as a::Tr>::Item` the list is a, Tr, Item and the
// position is 2: the first loop prints `a::Tr`, then come `>` and the separator stored after Tr,
// and the last loop prints `Item`.
void print_qpath(TokenStream& out, const std::optional<QSelf>& qself, const Path& path) {
  if (!qself) {
    path.to_tokens(out);
    return;
  }
  print_punct(out, '<', qself->lt);
  qself->ty->to_tokens(out);
  const auto& segs = path.segments;
  // Clamped so that neither loop can index past the segments, even if segments were removed after
  // the position was set.
  size_t position = std::min(qself->position, segs.size());
  if (position > 0) {
    print_keyword(out, "as", qself->as_token.value_or(Keyword{Span::call_site()}));
    if (path.leading_colon) print_op(out, "::", *path.leading_colon);
    for (size_t i = 0; i < position; ++i) {
      segs.items[i].to_tokens(out);
      // The separator after the last inner segment is held back here, because it belongs behind
      // the `>` and is printed there.
      if (i + 1 < position) print_op(out, "::", i < segs.puncts.size() ? segs.puncts[i] : Colon2(Span::call_site()));
    }
  }
  print_punct(out, '>', qself->gt);
  // With every segment inside the brackets nothing follows the `>`, so a `::` here would dangle.
  if (position == segs.size()) return;
  // The `::` after `>`: the leading colon when nothing sits inside after
  // `as`, else the separator between the trait's segments and the rest.
  if (position == 0) {
    // In `<T>::Item` there is no trait, so the path's leading colon was not printed above and is
    // used here.
    print_op(out, "::", path.leading_colon.value_or(Colon2(Span::call_site())));
  } else {
    print_op(out, "::", position - 1 < segs.puncts.size() ? segs.puncts[position - 1] : Colon2(Span::call_site()));
  }
  // Starts at the first segment outside the brackets. A separator stored after the last segment is
  // printed as well, as in `print_punctuated`.
  for (size_t i = position; i < segs.size(); ++i) {
    segs.items[i].to_tokens(out);
    if (i < segs.puncts.size()) {
      print_op(out, "::", segs.puncts[i]);
    } else if (i + 1 < segs.size()) {
      print_op(out, "::", Colon2(Span::call_site()));
    }
  }
}

// ---------------------------------------------------------------------------
// Bounds

void TraitBound::to_tokens(TokenStream& out) const {
  TokenStream inner;
  // One set of print calls serves both forms: `target` is the caller's stream for `?Sized`, and
  // the temporary one for `(?Sized)`, which is wrapped and added only at the end.
  TokenStream& target = paren ? inner : out;
  if (maybe) print_punct(target, '?', *maybe);
  if (lifetimes) lifetimes->to_tokens(target);
  path.to_tokens(target);
  if (paren) print_group(out, Delimiter::Parenthesis, *paren, std::move(inner));
}

// The variant holds one alternative at a time, so at most one of these tests succeeds. The third
// is a bound kept as plain tokens and copied through unchanged.
void TypeParamBound::to_tokens(TokenStream& out) const {
  if (const auto* t = std::get_if<TraitBound>(&v)) t->to_tokens(out);
  if (const auto* l = std::get_if<Lifetime>(&v)) l->to_tokens(out);
  if (const auto* tokens = std::get_if<TokenStream>(&v)) out.append(*tokens);
}

// ---------------------------------------------------------------------------
// Types

void Macro::to_tokens(TokenStream& out) const {
  path.to_tokens(out);
  print_punct(out, '!', bang);
  out.push_group(delimiter, tokens, group.span);
}

void Type::to_tokens(TokenStream& out) const {
  struct Printer {
    TokenStream& out;
    void operator()(const TypePath& t) const { print_qpath(out, t.qself, t.path); }
    void operator()(const TypeReference& t) const {
      // The order is fixed by the grammar: `&'a mut T`, lifetime before `mut`.
      print_punct(out, '&', t.and_token);
      if (t.lifetime) t.lifetime->to_tokens(out);
      if (t.mut_token) print_keyword(out, "mut", *t.mut_token);
      t.elem->to_tokens(out);
    }
    void operator()(const TypeTuple& t) const { print_tuple(out, t.paren, t.elems); }
    void operator()(const TypeArray& t) const { print_repeat(out, t.bracket, *t.elem, t.semi, *t.len); }
    void operator()(const TypeSlice& t) const {
      print_group(out, Delimiter::Bracket, t.bracket, tokens_of(*t.elem));
    }
    void operator()(const TypePtr& t) const {
      print_punct(out, '*', t.star);
      // `is_mut` alone picks the word, while `const_or_mut` only lends its span. Flipping the flag
      // is therefore enough to change the pointer kind.
      print_keyword(out, t.is_mut ? "mut" : "const", t.const_or_mut);
      t.elem->to_tokens(out);
    }
    void operator()(const TypeBareFn& t) const {
      // No `fn` keyword is printed by this overload, so `prefix` must carry it along with whatever
      // precedes the parenthesis.
      out.append(t.prefix);
      TokenStream inner;
      for (size_t i = 0; i < t.inputs.items.size(); ++i) {
        const BareFnArg& arg = t.inputs.items[i];
        print_attrs(inner, arg.attrs);
        if (arg.name) {
          arg.name->first.to_tokens(inner);
          print_punct(inner, ':', arg.name->second);
        }
        arg.ty->to_tokens(inner);
        // The loop is written out because a variadic part may follow the last argument, which
        // `print_punctuated` knows nothing of. One argument `i32` without a stored comma, followed
        // by `...`, gets a call-site comma and prints `(i32, ...)`; without the variadic part it
        // stays `(i32)`.
        if (i < t.inputs.puncts.size()) {
          print_punct(inner, ',', t.inputs.puncts[i]);
        } else if (i + 1 < t.inputs.items.size() || !t.variadic.empty()) {
          print_punct(inner, ',', Tok(Span::call_site()));
        }
      }
      inner.append(t.variadic);
      print_group(out, Delimiter::Parenthesis, t.paren, std::move(inner));
      t.output.to_tokens(out);
    }
    // The undelimited group is kept rather than flattened, so that its contents still reach the
    // reader of the stream as one unit.
    void operator()(const TypeGroup& t) const { print_group(out, Delimiter::None, t.group, tokens_of(*t.elem)); }
    void operator()(const TypeParen& t) const {
      print_group(out, Delimiter::Parenthesis, t.paren, tokens_of(*t.elem));
    }
    void operator()(const TypeImplTrait& t) const {
      print_keyword(out, "impl", t.impl_token);
      print_punctuated(out, t.bounds, "+");
    }
    void operator()(const TypeTraitObject& t) const {
      if (t.dyn_token) print_keyword(out, "dyn", *t.dyn_token);
      print_punctuated(out, t.bounds, "+");
    }
    void operator()(const TypeNever& t) const { print_punct(out, '!', t.bang); }
    // In a Rust token stream `_` is an identifier, not a punct.
    void operator()(const TypeInfer& t) const { out.push_ident("_", t.underscore.span()); }
    void operator()(const TypeMacro& t) const { t.mac.to_tokens(out); }
    void operator()(const TypeVerbatim& t) const { out.append(t.tokens); }
  };
  std::visit(Printer{out}, v);
}

// ---------------------------------------------------------------------------
// Expressions

void Expr::to_tokens(TokenStream& out) const {
  struct Printer {
    TokenStream& out;
    void operator()(const ExprLit& e) const { e.lit.to_tokens(out); }
    void operator()(const ExprPath& e) const { e.to_tokens(out); }
    // Operands are printed as they are, with no parentheses added by precedence. A tree built by
    // hand must carry its own ExprParen or ExprGroup: a product whose left side is the bare sum a
    // + b would print `a + b * c`.
    void operator()(const ExprBinary& e) const {
      e.left->to_tokens(out);
      print_op(out, e.op, e.op_spans, e.op_spacing);
      e.right->to_tokens(out);
    }
    void operator()(const ExprUnary& e) const {
      print_punct(out, e.op, e.op_token);
      e.expr->to_tokens(out);
    }
    void operator()(const ExprCast& e) const {
      e.expr->to_tokens(out);
      print_keyword(out, "as", e.as_token);
      e.ty->to_tokens(out);
    }
    void operator()(const ExprCall& e) const {
      e.func->to_tokens(out);
      print_arguments(e.paren, e.args);
    }
    void operator()(const ExprMethodCall& e) const {
      e.receiver->to_tokens(out);
      print_punct(out, '.', e.dot);
      e.method.to_tokens(out);
      // The `::` of `x.m::<T>()` is not added here; it is printed by the arguments themselves and
      // only if their `colon2` is set.
      if (e.turbofish) e.turbofish->to_tokens(out);
      print_arguments(e.paren, e.args);
    }
    // Shared by function and method calls. It has a name of its own, so it is not among the
    // overloads that `std::visit` chooses from.
    void print_arguments(const GroupSpan& paren, const Punctuated<Expr>& args) const {
      TokenStream inner;
      print_punctuated(inner, args, ",");
      print_group(out, Delimiter::Parenthesis, paren, std::move(inner));
    }
    void operator()(const ExprField& e) const {
      e.base->to_tokens(out);
      print_punct(out, '.', e.dot);
      // The member is a name or a number: `s.len` holds an Ident, `t.0` a Lit.
      if (const auto* ident = std::get_if<Ident>(&e.member)) ident->to_tokens(out);
      if (const auto* index = std::get_if<Lit>(&e.member)) index->to_tokens(out);
    }
    void operator()(const ExprIndex& e) const {
      e.expr->to_tokens(out);
      print_group(out, Delimiter::Bracket, e.bracket, tokens_of(*e.index));
    }
    // Either end may be absent, so `a..b`, `a..`, `..b` and a bare `..` all pass through here;
    // `op` carries the exact operator text.
    void operator()(const ExprRange& e) const {
      if (e.start) (*e.start)->to_tokens(out);
      print_op(out, e.op, e.op_spans, e.op_spacing);
      if (e.end) (*e.end)->to_tokens(out);
    }
    void operator()(const ExprReference& e) const {
      print_punct(out, '&', e.and_token);
      if (e.mut_token) print_keyword(out, "mut", *e.mut_token);
      e.expr->to_tokens(out);
    }
    void operator()(const ExprParen& e) const {
      print_group(out, Delimiter::Parenthesis, e.paren, tokens_of(*e.expr));
    }
    void operator()(const ExprGroup& e) const { print_group(out, Delimiter::None, e.group, tokens_of(*e.expr)); }
    void operator()(const ExprTuple& e) const { print_tuple(out, e.paren, e.elems); }
    void operator()(const ExprArray& e) const {
      TokenStream inner;
      print_punctuated(inner, e.elems, ",");
      print_group(out, Delimiter::Bracket, e.bracket, std::move(inner));
    }
    void operator()(const ExprRepeat& e) const { print_repeat(out, e.bracket, *e.expr, e.semi, *e.len); }
    void operator()(const ExprTry& e) const {
      e.expr->to_tokens(out);
      print_punct(out, '?', e.question);
    }
    void operator()(const ExprMacro& e) const { e.mac.to_tokens(out); }
    void operator()(const ExprVerbatim& e) const { out.append(e.tokens); }
  };
  std::visit(Printer{out}, v);
}

// ---------------------------------------------------------------------------
// Generics

void LifetimeParam::to_tokens(TokenStream& out) const {
  print_attrs(out, attrs);
  lifetime.to_tokens(out);
  print_colon_and_bounds(out, colon, bounds);
}

void TypeParam::to_tokens(TokenStream& out) const {
  print_attrs(out, attrs);
  ident.to_tokens(out);
  print_colon_and_bounds(out, colon, bounds);
  if (default_type) {
    // A default added to a parameter that had none gets a call-site `=`. Because the sign is
    // printed only together with a default, clearing `default_type` is enough to drop both.
    print_punct(out, '=', eq.value_or(Tok(Span::call_site())));
    default_type->to_tokens(out);
  }
}

void ConstParam::to_tokens(TokenStream& out) const {
  print_attrs(out, attrs);
  print_keyword(out, "const", const_token);
  ident.to_tokens(out);
  print_punct(out, ':', colon);
  ty.to_tokens(out);
  // Same rule as for type parameters: the `=` appears only with a value, and a stored one is
  // preferred to a call-site one.
  if (default_value) {
    print_punct(out, '=', eq.value_or(Tok(Span::call_site())));
    default_value->to_tokens(out);
  }
}

// The generic lambda fits every kind of parameter that has `to_tokens`, so a further kind needs no
// change here.
void GenericParam::to_tokens(TokenStream& out) const {
  std::visit([&](const auto& param) { param.to_tokens(out); }, v);
}

void WherePredicate::to_tokens(TokenStream& out) const {
  if (const auto* p = std::get_if<PredicateType>(&v)) {
    if (p->lifetimes) p->lifetimes->to_tokens(out);
    p->bounded_ty.to_tokens(out);
    print_punct(out, ':', p->colon);
    print_punctuated(out, p->bounds, "+");
  } else if (const auto* l = std::get_if<PredicateLifetime>(&v)) {
    l->lifetime.to_tokens(out);
    print_punct(out, ':', l->colon);
    print_punctuated(out, l->bounds, "+");
  }
}

void WhereClause::to_tokens(TokenStream& out) const {
  // A `where` with no predicates is dropped, so a clause that was created but never filled leaves
  // no trace.
  if (predicates.empty()) return;
  print_keyword(out, "where", where_token);
  print_punctuated(out, predicates, ",");
}

// Calling this again returns the same clause, so predicates pile up in one place. The reference
// points into the optional member and is no longer valid once `where_clause` is reset.
WhereClause& Generics::make_where_clause() {
  if (!where_clause) where_clause = WhereClause{Keyword{Span::call_site()}, {}};
  return *where_clause;
}

void Generics::to_tokens(TokenStream& out) const {
  // `struct S<>` keeps its brackets; parameters added to a list that had
  // none get call-site ones.
  if (params.empty() && !lt) return;
  // Only the parameter list is printed by this method. The where clause is left to
  // `WhereClausePrinter`, since its place depends on the kind of item.
  print_punct(out, '<', lt.value_or(Tok(Span::call_site())));
  print_punctuated(out, params, ",");
  print_punct(out, '>', gt.value_or(Tok(Span::call_site())));
}

namespace {

// The impl-header forms list lifetimes first, then type and const parameters,
// each group in declaration order, as the language requires. Separators are
// the ones that followed each parameter where there was one.
template <class PrintParam>
void print_split_params(TokenStream& out, const Generics& g, PrintParam print_param) {
  // Unlike `Generics::to_tokens`, this prints nothing for an empty list even if it was written as
  // `<>`.
  if (g.params.empty()) return;
  // The brackets go into new surroundings; a joint `>` could glue to them.
  auto alone = [](std::optional<Tok> t) { return Tok(t ? t->span() : Span::call_site()); };
  print_punct(out, '<', alone(g.lt));
  bool first = true;
  Tok previous_sep(Span::call_site());
  // The separator is printed before a parameter, not after it, so the list never ends in a comma.
  // For `<T, 'a, const N: usize>` with commas c1 and c2, the order is 'a, c2, T, c1, N: each comma
  // still follows the parameter it followed in the declaration.
  auto emit = [&](size_t i) {
    if (!first) print_punct(out, ',', previous_sep);
    print_param(out, g.params.items[i]);
    previous_sep = i < g.params.puncts.size() ? g.params.puncts[i] : Tok(Span::call_site());
    // The stored spacing described the token that came next in the declaration, and after
    // reordering another one may stand there.
    previous_sep.spacing = Spacing::Alone;
    first = false;
  };
  // Two passes over the same list, lifetimes and then the rest, give the order without moving
  // anything; within each pass the index keeps declaration order.
  for (size_t i = 0; i < g.params.size(); ++i) {
    if (g.params.items[i].lifetime()) emit(i);
  }
  for (size_t i = 0; i < g.params.size(); ++i) {
    if (!g.params.items[i].lifetime()) emit(i);
  }
  print_punct(out, '>', alone(g.gt));
}

}  // namespace

// Attributes and bounds are kept, but defaults are left out because an impl header does not allow
// them: `T: Clone = u8` becomes `T: Clone`, and `const N: usize = 3` becomes `const N: usize`.
// That is why type and const parameters are spelled out here instead of calling their own
// `to_tokens`; a lifetime has no default and can be printed whole.
void Generics::ImplGenerics::to_tokens(TokenStream& out) const {
  print_split_params(out, *g, [](TokenStream& o, const GenericParam& param) {
    if (const auto* lt = param.lifetime()) {
      lt->to_tokens(o);
    } else if (const auto* ty = param.type()) {
      print_attrs(o, ty->attrs);
      ty->ident.to_tokens(o);
      print_colon_and_bounds(o, ty->colon, ty->bounds);
    } else if (const auto* c = param.const_param()) {
      print_attrs(o, c->attrs);
      print_keyword(o, "const", c->const_token);
      c->ident.to_tokens(o);
      print_punct(o, ':', c->colon);
      c->ty.to_tokens(o);
    }
  });
}

// Only names are written, as needed where the type is used: `<'a, T: Clone, const N: usize>`
// becomes `<'a, T, N>`. The reordering is shared with `ImplGenerics`, so arguments and header
// parameters line up.
void Generics::TypeGenerics::to_tokens(TokenStream& out) const {
  print_split_params(out, *g, [](TokenStream& o, const GenericParam& param) {
    if (const auto* lt = param.lifetime()) {
      lt->lifetime.to_tokens(o);
    } else if (const auto* ty = param.type()) {
      ty->ident.to_tokens(o);
    } else if (const auto* c = param.const_param()) {
      c->ident.to_tokens(o);
    }
  });
}

void Generics::TypeGenerics::Turbofish::to_tokens(TokenStream& out) const {
  // Tested before the `::` is written, since `TypeGenerics` prints nothing for an empty list and
  // the colons would be left alone.
  if (g->params.empty()) return;
  print_op(out, "::", Colon2(Span::call_site()));
  TypeGenerics{g}.to_tokens(out);
}

void Generics::WhereClausePrinter::to_tokens(TokenStream& out) const {
  if (g->where_clause) g->where_clause->to_tokens(out);
}

// ---------------------------------------------------------------------------
// The derive input

void Field::to_tokens(TokenStream& out) const {
  print_attrs(out, attrs);
  vis.to_tokens(out);
  // A tuple field has no name and then no colon either, even if one is stored. A named field
  // lacking a colon gets a call-site one.
  if (ident) {
    ident->to_tokens(out);
    print_punct(out, ':', colon.value_or(Tok(Span::call_site())));
  }
  ty.to_tokens(out);
}

void Fields::to_tokens(TokenStream& out) const {
  // A unit struct or variant has no delimiters at all, so nothing may be pushed, not even an empty
  // group.
  if (kind == Kind::Unit) return;
  TokenStream inner;
  print_punctuated(inner, fields, ",");
  print_group(out, kind == Kind::Named ? Delimiter::Brace : Delimiter::Parenthesis, group, std::move(inner));
}

void Variant::to_tokens(TokenStream& out) const {
  print_attrs(out, attrs);
  ident.to_tokens(out);
  fields.to_tokens(out);
  // The discriminant comes after the fields, as in `A = 1`; the pair holds the `=` token first and
  // the value second.
  if (discriminant) {
    print_punct(out, '=', discriminant->first);
    discriminant->second.to_tokens(out);
  }
}

void DeriveInput::to_tokens(TokenStream& out) const {
  print_attrs(out, attrs);
  vis.to_tokens(out);
  // Made once for all three kinds of item. It refers to `generics` instead of copying it, and
  // prints nothing when there is no where clause.
  Generics::WhereClausePrinter where{&generics};
  if (const auto* s = std::get_if<DataStruct>(&data)) {
    print_keyword(out, "struct", s->struct_token);
    ident.to_tokens(out);
    generics.to_tokens(out);
    // A tuple struct has its where clause after the fields.
    switch (s->fields.kind) {
      // Named fields put the clause before the braces, as in `struct S<T> where T: X { a: T }`.
      case Fields::Kind::Named:
        where.to_tokens(out);
        s->fields.to_tokens(out);
        break;
      case Fields::Kind::Unnamed:
        // Here the clause sits between the parenthesis and the semicolon: `struct S<T>(T) where T:
        // X;`.
        s->fields.to_tokens(out);
        where.to_tokens(out);
        break;
      case Fields::Kind::Unit:
        where.to_tokens(out);
        break;
    }
    if (s->semi) {
      // A stored semicolon is printed whatever the kind of fields. Without one, tuple and unit
      // structs get a call-site semicolon because their declaration must end in it, while a struct
      // with braces needs none.
      print_punct(out, ';', *s->semi);
    } else if (s->fields.kind != Fields::Kind::Named) {
      print_punct(out, ';', Tok(Span::call_site()));
    }
  } else if (const auto* e = std::get_if<DataEnum>(&data)) {
    print_keyword(out, "enum", e->enum_token);
    ident.to_tokens(out);
    generics.to_tokens(out);
    where.to_tokens(out);
    TokenStream inner;
    print_punctuated(inner, e->variants, ",");
    // The braces are printed even for an enum without variants, which gives `enum E {}`.
    print_group(out, Delimiter::Brace, e->brace, std::move(inner));
  } else if (const auto* u = std::get_if<DataUnion>(&data)) {
    print_keyword(out, "union", u->union_token);
    ident.to_tokens(out);
    generics.to_tokens(out);
    where.to_tokens(out);
    // The delimiter comes from the kind stored in `fields`, so a union needs `Named` there to get
    // its braces; no semicolon is added.
    u->fields.to_tokens(out);
  }
}

}  // namespace vkd::syntax
