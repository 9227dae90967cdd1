/*
 * Tests that compute the generics of an impl: which predicates land in its where clause, in what
 * order, and how parameters are printed. Apart from the FindTyParams test, which builds its field
 * by hand, each test parses an item with derive(), asserts that a model came out, passes the
 * item's generics through one or more bound functions and compares the printed result. Both sides
 * of a text comparison go through squeeze or squeeze_node, so the literals can be spaced for
 * reading. serialize_generics chains the bound functions and is shared by the parameterised cases,
 * the span test and the header test.
 */
#include "bound.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model_fixture.h"
#include "internals/attr.h"
#include "syntax/error.h"
#include "syntax/lexer.h"
#include "syntax/parse.h"
#include "syntax/quote.h"

namespace vkd::bound {
namespace {

namespace ast = internals::ast;
namespace attr = internals::attr;
using model_test::derive;
using model_test::squeeze;
using model_test::squeeze_node;
using syntax::Generics;
using syntax::Span;
using syntax::TokenStream;

// Every token gets the call-site span, so in PredicateSpans a predicate token with a position in
// the item must come from the item and not from this path.
syntax::Path path_at_call_site(std::string_view text) {
  auto tokens = syntax::lex_with_span(text, Span::call_site());
  auto path = syntax::parse_path(*tokens);
  EXPECT_TRUE(path.ok()) << text;
  return std::move(path).value();
}

// The filter the Serialize generator hands over: a field's parameters need
// the bound unless the field or its variant is skipped, has its own function
// or carries a hand-written bound.
bool needs_serialize(const attr::Field& field, const attr::Variant* variant) {
  // ser_bound() is tested for presence only: the written predicates are added by
  // with_where_predicates_from_fields, and inferring more here would put a second bound on the
  // same parameter.
  if (field.skip_serializing() || field.serialize_with() || field.ser_bound()) return false;
  // variant is null for a field of a struct, so the null test has to come before the three calls.
  return !variant || !(variant->skip_serializing() || variant->serialize_with() || variant->ser_bound());
}

// The chain a Serialize impl is declared with.
Generics serialize_generics(const ast::Container& cont) {
  // Each step takes the previous result, and predicates are appended, so the call order is the
  // printed order. The item's own where clause is already in the generics and comes first.
  Generics generics = without_defaults(*cont.generics);
  generics = with_where_predicates_from_fields(cont, generics, &attr::Field::ser_bound);
  generics = with_where_predicates_from_variants(cont, generics, &attr::Variant::ser_bound);
  // Returning here skips with_bound, so a container bound suppresses inference but keeps the
  // predicates already collected from fields and variants.
  if (const auto& bound = cont.attrs.ser_bound()) return with_where_predicates(generics, *bound);
  return with_bound(cont, generics, needs_serialize, path_at_call_site("_vekta::Serialize"));
}

std::string where_clause(const Generics& generics) { return squeeze_node(generics.where_clause_printer()); }

// Both members point at string literals, which live for the whole program, so the cases can be
// stored by the parameter generator without copying text.
struct BoundCase {
  const char* item;
  const char* where;  // the printed where clause, "" for none
};

class InferredSerializeBound : public ::testing::TestWithParam<BoundCase> {};

// The ASSERT leaves the test before model() is called on an item that gave no container. The item
// text is streamed on failure because it identifies the case better than a parameter index.
TEST_P(InferredSerializeBound, WhereClause) {
  auto item = derive(GetParam().item);
  ASSERT_TRUE(item->cont);
  EXPECT_EQ(where_clause(serialize_generics(item->model())), squeeze(GetParam().where)) << GetParam().item;
}

// Inference collects bare type parameters at any depth, but skips whatever is inside PhantomData
// or a macro call: Option<PhantomData<T>> yields nothing. An associated type counts only when it
// is the whole field type, so T::Item gets a predicate and Vec<T::Item> gets none. Associated
// types follow the parameters, even if their field comes first, and are not deduplicated: two
// T::Item fields give two equal predicates. Lifetimes and const parameters get no predicate.
INSTANTIATE_TEST_SUITE_P(
    Fields, InferredSerializeBound,
    ::testing::Values(
        BoundCase{"struct S<T> { a: T, b: PhantomData<T> }", "where T: _vekta::Serialize"},
        BoundCase{"struct S<T> { b: PhantomData<T> }", ""},
        BoundCase{"struct S<T> { b: core::marker::PhantomData<T> }", ""},
        BoundCase{"struct S<T> { a: Option<PhantomData<T>> }", ""},
        // Parameter order, not field order.
        BoundCase{"struct S<T, U> { a: U, b: T }", "where T: _vekta::Serialize, U: _vekta::Serialize"},
        BoundCase{"struct S<T> { a: Vec<Option<T>> }", "where T: _vekta::Serialize"},
        BoundCase{"struct S<'a, T> { a: &'a T }", "where T: _vekta::Serialize"},
        BoundCase{"struct S<T> { a: [T; 4] }", "where T: _vekta::Serialize"},
        BoundCase{"struct S<T, U> { a: (T, U) }", "where T: _vekta::Serialize, U: _vekta::Serialize"},
        BoundCase{"struct S<T, U> { a: fn(T) -> U }", "where T: _vekta::Serialize, U: _vekta::Serialize"},
        BoundCase{"struct S<T, U> { a: Box<dyn Fn(T) -> U> }", "where T: _vekta::Serialize, U: _vekta::Serialize"},
        BoundCase{"struct S<T> { a: Box<dyn Trait<T>> }", "where T: _vekta::Serialize"},
        BoundCase{"struct S<T> { a: Box<dyn Iterator<Item = T>> }", "where T: _vekta::Serialize"},
        BoundCase{"struct S<T> { a: *const T }", "where T: _vekta::Serialize"},
        BoundCase{"struct S<T> { a: [T] }", "where T: _vekta::Serialize"},
        BoundCase{"struct S<T> { a: <T as Trait>::Out }", "where T: _vekta::Serialize"},
        BoundCase{"struct S<T> { a: m!(T) }", ""},
        // A path that merely starts with a parameter's name is not the parameter.
        BoundCase{"struct S<T> { a: T::Item }", "where T::Item: _vekta::Serialize"},
        BoundCase{"struct S<T> { a: T::Item, b: T::Item }",
                  "where T::Item: _vekta::Serialize, T::Item: _vekta::Serialize"},
        BoundCase{"struct S<T> { a: T::Item, b: T }", "where T: _vekta::Serialize, T::Item: _vekta::Serialize"},
        BoundCase{"struct S<T> { a: Vec<T::Item> }", ""}, BoundCase{"struct S<T> { a: u8::Item }", ""},
        BoundCase{"struct S<'a> { a: &'a str }", ""}, BoundCase{"struct S { a: u8 }", ""},
        BoundCase{"struct S<T>(T);", "where T: _vekta::Serialize"}, BoundCase{"struct S<T>;", ""},
        BoundCase{"struct S<T, const N: usize> { a: [T; N] }", "where T: _vekta::Serialize"}));

// Attributes either remove a field from inference or add written predicates. With bound = "T:
// Clone" on variant A(T), T: Clone is added, needs_serialize rejects the field, and only U from
// B(U) is inferred. A container bound for deserialize alone leaves ser_bound() unset, so inference
// still runs. In the last case the steps add T: F and U: G from fields, T: V from the variant,
// then U: C, after the item's T: A.
INSTANTIATE_TEST_SUITE_P(
    Attributes, InferredSerializeBound,
    ::testing::Values(
        BoundCase{"struct S<T, U> { #[vekta(skip_serializing)] a: T, b: U }", "where U: _vekta::Serialize"},
        BoundCase{"struct S<T, U> { #[vekta(skip)] a: T, b: U }", "where U: _vekta::Serialize"},
        BoundCase{"struct S<T, U> { #[vekta(serialize_with = \"f\")] a: T, b: U }", "where U: _vekta::Serialize"},
        BoundCase{"struct S<T> { #[vekta(bound = \"T: Clone\")] a: T }", "where T: Clone"},
        BoundCase{"struct S<T> { #[vekta(bound = \"\")] a: T }", ""},
        BoundCase{"enum E<T, U> { #[vekta(skip_serializing)] A(T), B(U) }", "where U: _vekta::Serialize"},
        BoundCase{"enum E<T> { A { x: T }, B }", "where T: _vekta::Serialize"},
        BoundCase{"enum E<T, U> { #[vekta(bound = \"T: Clone\")] A(T), B(U) }", "where T: Clone, U: _vekta::Serialize"},
        BoundCase{"struct S<T> where T: Copy { a: T }", "where T: Copy, T: _vekta::Serialize"},
        // A container bound replaces the inferred ones.
        BoundCase{"#[vekta(bound = \"T: Foo\")] struct S<T> { a: T }", "where T: Foo"},
        BoundCase{"#[vekta(bound = \"\")] struct S<T> { a: T }", ""},
        BoundCase{"#[vekta(bound(deserialize = \"T: Foo\"))] struct S<T> { a: T }", "where T: _vekta::Serialize"},
        // The item's where clause, then fields', variants', the container's.
        BoundCase{"#[vekta(bound = \"U: C\")] enum E<T, U> where T: A {"
                  "  #[vekta(bound = \"T: V\")] X(#[vekta(bound = \"T: F\")] T, U),"
                  "  Y { #[vekta(bound = \"U: G\")] y: U } }",
                  "where T: A, T: F, U: G, T: V, U: C"}));

TEST(WithBound, PredicateSpans) {
  // `struct S<T> { a: T, b: T::Item }`: the parameter's predicate points at
  // its declaration, the associated type's at the field; `:` is new.
  auto item = derive("struct S<T> { a: T, b: T::Item }");
  ASSERT_TRUE(item->cont);
  Generics generics = serialize_generics(item->model());
  TokenStream where = syntax::tokens_of(generics.where_clause_printer());
  // This has to be an ASSERT, since the fixed indexes below rely on the exact token sequence. A
  // path separator counts as two tokens: where 0, T 1, colon 2, _vekta 3, colons 4 and 5,
  // Serialize 6, comma 7, T 8.
  ASSERT_EQ(squeeze(where), squeeze("where T: _vekta::Serialize, T::Item: _vekta::Serialize"));
  EXPECT_TRUE(where[0].span().is_call_site());                        // `where`
  // Columns count from 1: "struct S<" takes nine characters, so the declared T is at column 10.
  EXPECT_EQ(model_test::position(*item, where[1].span()), "1:10");  // `T` as declared
  EXPECT_TRUE(where[2].span().is_call_site());                        // `:`
  EXPECT_EQ(model_test::position(*item, where[8].span()), "1:24");  // `T` of the field's `T::Item`
}

TEST(WithBound, BoundPathIsWrittenAsGiven) {
  auto item = derive("struct S<'a, T> { a: &'a T }", internals::DeriveKind::Deserialize);
  ASSERT_TRUE(item->cont);
  // Accepting every field takes attributes out of the picture, leaving only the given path to
  // decide the output.
  auto accept_all = [](const attr::Field&, const attr::Variant*) { return true; };
  // The lifetime 'de is not declared by the item, yet it is expected in the predicate unchanged:
  // with_bound copies the path and does not add or check parameters.
  Generics generics =
      with_bound(item->model(), *item->model().generics, accept_all, path_at_call_site("_vekta::Deserialize<'de>"));
  EXPECT_EQ(where_clause(generics), squeeze("where T: _vekta::Deserialize<'de>"));
}

TEST(FindTyParams, LooksThroughInvisibleGroupsForAssociatedTypes) {
  // Types pasted by a macro arrive wrapped in invisible groups.
  syntax::Field field;
  // Two nested groups are used, so unwrapping a single layer would not be enough to find the path.
  syntax::TypeGroup group;
  group.elem = *syntax::parse_type(*syntax::lex_with_span("T::Item", Span::call_site()));
  syntax::TypeGroup outer;
  outer.elem = syntax::Type{group};
  field.ty = syntax::Type{outer};

  FindTyParams visitor;
  // The visitor must know the parameter names before visiting, because a name alone does not tell
  // a parameter from an ordinary type such as u8.
  visitor.all_params = {"T"};
  visitor.visit_field(field);
  ASSERT_EQ(visitor.associated_types.size(), 1u);
  EXPECT_EQ(squeeze_node(syntax::Type{visitor.associated_types[0]}), "T::Item");
  // A whole-field T::Item is recorded as an associated type only. If T were recorded too, the impl
  // would also demand the bound on T itself.
  EXPECT_TRUE(visitor.relevant_params.empty());

  syntax::TypeGroup lone;
  lone.elem = *syntax::parse_type(*syntax::lex_with_span("T", Span::call_site()));
  field.ty = syntax::Type{lone};
  // The same visitor is reused and its results accumulate, which is why relevant_params was
  // checked for being empty before this call.
  visitor.visit_field(field);
  EXPECT_EQ(visitor.relevant_params, std::set<std::string>{"T"});
}

TEST(WithBound, ImplHeader) {
  auto item = derive("struct S<'a, T: Clone = u8, U = u16> where U: Copy { a: &'a T, b: PhantomData<U> }");
  ASSERT_TRUE(item->cont);
  Generics generics = serialize_generics(item->model());
  // The three printers split one Generics value across the header: parameters with their bounds
  // after impl, bare names after S, and the predicates last. T keeps Clone but loses its default,
  // and U, used only in PhantomData, has just its own Copy predicate.
  TokenStream header =
      VKD_QUOTE(Span::call_site(), "impl #impl_generics _vekta::Serialize for S #ty_generics #where {}",
                {{"impl_generics", generics.impl_generics()},
                 {"ty_generics", generics.type_generics()},
                 {"where", generics.where_clause_printer()}});
  EXPECT_EQ(squeeze(header),
            squeeze("impl<'a, T: Clone, U> _vekta::Serialize for S<'a, T, U> where U: Copy, T: _vekta::Serialize {}"));
}

TEST(WithBound, DeserializeAccessorsReadTheirOwnSide) {
  auto item = derive(
      "enum E<T> { #[vekta(bound(serialize = \"T: VS\", deserialize = \"T: VD\"))]"
      "  A(#[vekta(bound(serialize = \"T: FS\", deserialize = \"T: FD\"))] T) }",
      internals::DeriveKind::Deserialize);
  ASSERT_TRUE(item->cont);
  const auto& cont = item->model();
  // The member pointer selects the side to read. The serialize predicates FS and VS sit in the
  // same attributes and must not leak in, and the field's FD still precedes the variant's VD.
  Generics generics = with_where_predicates_from_fields(cont, *cont.generics, &attr::Field::de_bound);
  generics = with_where_predicates_from_variants(cont, generics, &attr::Variant::de_bound);
  EXPECT_EQ(where_clause(generics), squeeze("where T: FD, T: VD"));
}

TEST(WithWherePredicates, StructHasNoVariantPredicates) {
  auto item = derive("struct S<T> { a: T }");
  ASSERT_TRUE(item->cont);
  Generics generics =
      with_where_predicates_from_variants(item->model(), *item->model().generics, &attr::Variant::ser_bound);
  // The optional itself must stay unset, which is stricter than comparing printed text.
  EXPECT_FALSE(generics.where_clause.has_value());
}

// A default on a const parameter survives, as = 3 does in the first case, and so does a bound such
// as T: Clone.
TEST(WithoutDefaults, RemovesTypeParameterDefaultsOnly) {
  struct Case {
    const char* item;
    const char* generics;
  } cases[] = {
      {"struct S<T = u8, const N: usize = 3>;", "<T, const N: usize = 3>"},
      {"struct S<'a, T: Clone = String, U>(&'a T, U);", "<'a, T: Clone, U>"},
  };
  for (const auto& c : cases) {
    auto item = derive(c.item);
    ASSERT_TRUE(item->cont);
    EXPECT_EQ(squeeze_node(without_defaults(*item->model().generics)), squeeze(c.generics)) << c.item;
  }
}

TEST(WithoutDefaults, LeavesWhereClauseAndInputAlone) {
  auto item = derive("struct S<T = u8> where T: Copy { a: T }");
  ASSERT_TRUE(item->cont);
  Generics generics = without_defaults(*item->model().generics);
  EXPECT_EQ(where_clause(generics), squeeze("where T: Copy"));
  // The input is printed after the call to show that without_defaults worked on a copy. The where
  // clause is not part of this printed form, hence only <T = u8>.
  EXPECT_EQ(squeeze_node(*item->model().generics), squeeze("<T = u8>"));
}

// The new lifetime goes first and is added after any bounds already written: 'a: 'b becomes 'a: 'b
// + '__a. Const parameters are left as they are, and an item without parameters still gains
// <'__a>.
TEST(WithLifetimeBound, BoundsEveryParameterByTheNewLifetime) {
  struct Case {
    const char* item;
    const char* generics;
  } cases[] = {
      {"struct S<'a, T: Clone, const N: usize>(&'a [T; N]);", "<'__a, 'a: '__a, T: Clone + '__a, const N: usize>"},
      {"struct S<T>(T);", "<'__a, T: '__a>"},
      {"struct S;", "<'__a>"},
      {"struct S<'a: 'b, 'b, T: 'a + ?Sized>(&'a &'b T);", "<'__a, 'a: 'b + '__a, 'b: '__a, T: 'a + ?Sized + '__a>"},
  };
  for (const auto& c : cases) {
    auto item = derive(c.item);
    ASSERT_TRUE(item->cont);
    Generics generics = with_lifetime_bound(*item->model().generics, "'__a");
    EXPECT_EQ(squeeze_node(generics.impl_generics()), squeeze(c.generics)) << c.item;
  }
}

TEST(WithLifetimeBound, KeepsTheWhereClause) {
  auto item = derive("struct S<T> where T: Copy { a: T }");
  ASSERT_TRUE(item->cont);
  Generics generics = with_lifetime_bound(*item->model().generics, "'__a");
  // The new lifetime is a real parameter of the result, so it also appears in the argument list,
  // while the where clause gains nothing.
  EXPECT_EQ(squeeze_node(generics.type_generics()), squeeze("<'__a, T>"));
  EXPECT_EQ(where_clause(generics), squeeze("where T: Copy"));
}

// Arguments keep the declared order, even with a lifetime after a type, and lose bounds and
// defaults. An item without parameters gets empty angle brackets, and a raw identifier keeps its
// r# prefix.
TEST(TypeOfItem, WritesEveryParameterAsAnArgument) {
  struct Case {
    const char* item;
    const char* type;
  } cases[] = {
      {"struct S<'a, T>(&'a T);", "S<'a, T>"},
      {"struct S;", "S<>"},
      {"struct S<T: Clone = u8, 'a> where T: Copy { a: &'a T }", "S<T, 'a>"},
      {"enum r#E<T> { A(T) }", "r#E<T>"},
  };
  for (const auto& c : cases) {
    auto item = derive(c.item);
    ASSERT_TRUE(item->cont);
    EXPECT_EQ(squeeze_node(type_of_item(item->model())), squeeze(c.type)) << c.item;
  }
}

TEST(TypeOfItem, ConstParameterAborts) {
  auto item = derive("struct S<'a, T, const N: usize>(&'a [T; N]);");
  ASSERT_TRUE(item->cont);
  try {
    type_of_item(item->model());
    // Reached only if type_of_item returns normally; without it a missing abort would let the test
    // pass.
    ADD_FAILURE() << "no abort";
  } catch (const syntax::Abort& abort) {
    EXPECT_EQ(abort.message, "Vekta does not support const generics yet");
  }
}

TEST(WithSelfBound, BoundsTheItemType) {
  auto item = derive("struct S<'a, T> where T: Copy { a: &'a T }", internals::DeriveKind::Deserialize);
  ASSERT_TRUE(item->cont);
  const auto& cont = item->model();
  // The bound is placed on the whole type S<'a, T>, not on T, and follows the item's own T: Copy.
  Generics generics =
      with_self_bound(cont, without_defaults(*cont.generics), path_at_call_site("_vekta::__private::Default"));
  EXPECT_EQ(where_clause(generics), squeeze("where T: Copy, S<'a, T>: _vekta::__private::Default"));

  auto plain = derive("struct S;", internals::DeriveKind::Deserialize);
  ASSERT_TRUE(plain->cont);
  // With no where clause to extend, with_self_bound has to create one.
  generics = with_self_bound(plain->model(), *plain->model().generics, path_at_call_site("_vekta::__private::Default"));
  EXPECT_EQ(where_clause(generics), squeeze("where S<>: _vekta::__private::Default"));
}

}  // namespace
}  // namespace vkd::bound
