// Printing of edited syntax nodes: what the generators and the Self rewrite
// build on when they add bounds, predicates, parameters and qualified selves.
#include <gtest/gtest.h>

#include "syntax/lexer.h"
#include "syntax/parse.h"

namespace vkd::syntax {
namespace {

// Lexes and parses one item for a test to edit. It uses EXPECT because gtest's ASSERT macros
// return without a value and so only compile in void functions. The caller supplies the map, so a
// test can lex further text into the same one.
DeriveInput parse_item(std::string_view source, SourceMap& map) {
  Result<TokenStream> tokens = lex(source, map);
  EXPECT_TRUE(tokens.ok());
  Result<DeriveInput> input = parse_derive_input(*tokens);
  EXPECT_TRUE(input.ok()) << source;
  return std::move(input).value();
}

// Builds a bound from a one-segment path, such as Clone, with a call-site span that sets it apart
// from parsed tokens.
TypeParamBound trait_bound(std::string_view name) {
  TraitBound bound;
  bound.path = Path::from_ident(Ident(std::string(name), Span::call_site()));
  return TypeParamBound{std::move(bound)};
}

TEST(EditedGenerics, AppendedBoundsGetAColonAndPlusSigns) {
  SourceMap map;
  DeriveInput input = parse_item("struct S<'a, T, U: A>(T, U);", map);
  // The three parameters cover the separate cases: 'a and T have no colon yet, so printing must
  // supply one, while U already has a colon and a bound and needs only a plus.
  auto& params = input.generics.params.items;
  params[0].lifetime()->bounds.push(Lifetime("__a", Span::call_site()));
  params[1].type()->bounds.push(trait_bound("Clone"));
  params[2].type()->bounds.push(trait_bound("Clone"));
  EXPECT_EQ(tokens_of(input.generics.impl_generics()).to_string(), "< 'a : '__a , T : Clone , U : A + Clone >");

  // The supplied `:` and `+` are call-site tokens; the parsed ones keep their spans.
  TokenStream printed = tokens_of(*params[2].type());
  // Index 1 is the colon from the source and index 3 the supplied plus.
  ASSERT_EQ(printed.size(), 5u);  // U : A + Clone
  EXPECT_FALSE(printed[1].span().is_call_site());
  EXPECT_TRUE(printed[3].span().is_call_site());
  TokenStream t = tokens_of(*params[1].type());
  EXPECT_TRUE(t[1].span().is_call_site());
}

TEST(EditedGenerics, WhereClauseAppearsWithItsFirstPredicate) {
  SourceMap map;
  DeriveInput input = parse_item("struct S<T>(T);", map);
  Generics& g = input.generics;
  EXPECT_FALSE(g.where_clause);
  WhereClause& clause = g.make_where_clause();
  // An empty clause prints nothing, not a bare where, so calling make_where_clause before knowing
  // whether any predicate will follow does not change the output.
  EXPECT_EQ(tokens_of(g.where_clause_printer()).to_string(), "");

  Result<TokenStream> text = lex("T: X, Vec<T> : Y", map);
  auto predicates = parse_where_predicates(*text);
  ASSERT_TRUE(predicates.ok());
  // The clause is a reference into g, so predicates pushed here show up when g's printer runs
  // below. They are pushed without separators, leaving the comma to be supplied.
  for (const WherePredicate& p : predicates->items) clause.predicates.push(p);
  EXPECT_EQ(tokens_of(g.where_clause_printer()).to_string(), "where T : X , Vec < T > : Y");
  TokenStream printed = tokens_of(g.where_clause_printer());
  EXPECT_TRUE(printed[0].span().is_call_site());   // the supplied `where`
  EXPECT_TRUE(printed[4].span().is_call_site());   // the `,` between appended predicates

  // Appending after a parsed trailing comma adds no second one.
  DeriveInput trailing = parse_item("struct S<T> where T: A, { a: T }", map);
  // The source already ends in "T: A,", so that comma serves as the separator before the new
  // predicate.
  trailing.generics.make_where_clause().predicates.push(predicates->items[0]);
  EXPECT_EQ(tokens_of(trailing.generics.where_clause_printer()).to_string(), "where T : A , T : X");
}

TEST(EditedGenerics, ParametersAddedToAnEmptyListGetBrackets) {
  SourceMap map;
  DeriveInput input = parse_item("struct S;", map);
  // The item was parsed without any generics, so it has no angle brackets of its own; printing
  // supplies them once the list has entries. The turbofish form below adds only a leading :: to
  // the same list.
  input.generics.params.push(GenericParam{LifetimeParam(Lifetime("de", Span::call_site()))});
  TypeParam t;
  t.ident = Ident("T", Span::call_site());
  input.generics.params.push(GenericParam{std::move(t)});
  EXPECT_EQ(tokens_of(input.generics).to_string(), "< 'de , T >");
  EXPECT_EQ(tokens_of(input.generics.type_generics().as_turbofish()).to_string(), ":: < 'de , T >");
}

TEST(EditedGenerics, RemovingADefaultRemovesItsEqualsSign) {
  SourceMap map;
  DeriveInput input = parse_item("struct S<T = u8, const N: usize = 3>;", map);
  TypeParam* t = input.generics.params.items[0].type();
  // The default and its equals sign are separate fields, so both are cleared. The const
  // parameter's own default stays as parsed.
  t->default_type.reset();
  t->eq.reset();
  EXPECT_EQ(tokens_of(input.generics).to_string(), "< T , const N : usize = 3 >");
}

TEST(EditedNodes, SeparatorsForItemsAddedWithoutOne) {
  Punctuated<Type> elems;
  Type u8_type{TypePath{std::nullopt, Path::from_ident(Ident("u8", Span{5}))}};
  // Adding to items directly records no separator in puncts, unlike push with a span, so the
  // printer has to fill in the commas.
  elems.items.push_back(u8_type);
  TypeTuple one{GroupSpan{Span{6}}, elems};
  // A one-element tuple keeps its comma even when built without one.
  EXPECT_EQ(tokens_of(Type{one}).to_string(), "(u8 ,)");

  // Now there are two items and still no puncts. One comma is printed between them and none after,
  // since the trailing comma is needed only for a single element.
  elems.items.push_back(u8_type);  // appended straight into `items`
  EXPECT_EQ(tokens_of(Type{TypeTuple{GroupSpan{Span{6}}, elems}}).to_string(), "(u8 , u8)");

  Punctuated<Type> pushed;
  pushed.push(u8_type);
  // The span belongs to the separator placed before this item. The first push had nothing to
  // separate, so two items leave one punct.
  pushed.push(u8_type, Span{9});
  ASSERT_EQ(pushed.puncts.size(), 1u);
  EXPECT_EQ(pushed.puncts[0].span(), Span{9});
}

TEST(EditedNodes, LifetimeFromTextAndPathFromIdent) {
  // The name is given without its quote; printing yields two tokens, a Joint quote and the
  // identifier, both carrying the lifetime's span.
  TokenStream lt = tokens_of(Lifetime("a", Span{3}));
  ASSERT_EQ(lt.size(), 2u);
  EXPECT_TRUE(lt[0].is_punct('\''));
  EXPECT_EQ(lt[0].spacing(), Spacing::Joint);
  EXPECT_EQ(lt[0].span(), Span{3});
  EXPECT_EQ(lt[1].text(), "a");
  EXPECT_EQ(lt[1].span(), Span{3});
  EXPECT_EQ(Lifetime("a", Span{3}).to_string(), "'a");

  Path path = Path::from_ident(Ident("x", Span{1}));
  EXPECT_TRUE(path.is_ident("x"));
  EXPECT_FALSE(Path::from_ident(Ident("x", Span{1}, true)).is_ident("x"));  // r#x is not the word x
  EXPECT_EQ(tokens_of(path).to_string(), "x");
}

// `Self::A` rewritten to `<S<T>>::A`: the qualified self goes in front and
// the `::` that followed `Self` becomes the path's leading colon.
TEST(EditedNodes, QualifiedSelfPrintsAroundThePath) {
  SourceMap map;
  Result<TokenStream> self_path = lex("Self::A::B", map);
  Result<Type> parsed = parse_type(*self_path);
  ASSERT_TRUE(parsed.ok());
  // A reference into parsed, so the edits made through tp appear when parsed is printed at the
  // end.
  TypePath& tp = *parsed->as<TypePath>();
  Result<TokenStream> self_type_tokens = lex("S<T>", map);
  Result<Type> self_type = parse_type(*self_type_tokens);
  ASSERT_TRUE(self_type.ok());

  QSelf qself;
  // The new brackets take the span of the Self segment, which must be read before that segment is
  // erased below.
  qself.lt = Tok(tp.path.segments.items[0].ident.span);
  qself.ty = Box<Type>(*self_type);
  qself.gt = Tok(tp.path.segments.items[0].ident.span);
  // Copies the first :: before it is erased from puncts. Items and puncts must then each lose
  // their first entry to stay paired: Self, A, B with two separators becomes A, B with one, plus
  // the leading colon.
  tp.path.leading_colon = tp.path.segments.puncts[0];
  tp.path.segments.items.erase(tp.path.segments.items.begin());
  tp.path.segments.puncts.erase(tp.path.segments.puncts.begin());
  tp.qself = std::move(qself);
  EXPECT_EQ(tokens_of(*parsed).to_string(), "< S < T > > :: A :: B");

  // With `as`, the first `position` segments sit inside the brackets.
  Result<TokenStream> qualified = lex("<T as a::Tr> ::X", map);
  Result<Type> q = parse_type(*qualified);
  ASSERT_TRUE(q.ok());
  // Here a and Tr, two segments, print before the closing bracket and X after it.
  EXPECT_EQ(tokens_of(*q).to_string(), "< T as a :: Tr > :: X");
}

}  // namespace
}  // namespace vkd::syntax
