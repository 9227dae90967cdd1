#include "internals/receiver.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "internals/respan.h"
#include "internals/ungroup.h"
#include "syntax/lexer.h"
#include "syntax/parse.h"

namespace vkd::internals {
namespace {

using syntax::Span;
using syntax::TokenStream;

// Token text with every space removed, so that joint and alone spacing of
// the same characters compare equal.
std::string squeeze(const TokenStream& tokens) {
  std::string out;
  for (char c : tokens.to_string()) {
    if (c != ' ') out.push_back(c);
  }
  return out;
}
std::string squeeze(std::string text) {
  std::erase(text, ' ');
  return text;
}

struct Item {
  syntax::SourceMap map;
  syntax::DeriveInput input;
};

Item parse_item(const std::string& source) {
  Item item;
  syntax::Result<TokenStream> tokens = syntax::lex(source, item.map);
  EXPECT_TRUE(tokens.ok()) << source;
  syntax::Result<syntax::DeriveInput> input = syntax::parse_derive_input(*tokens);
  EXPECT_TRUE(input.ok()) << source << ": " << (input.ok() ? "" : input.error().messages()[0].text);
  if (input.ok()) item.input = std::move(input).value();
  return item;
}

// The field types of a struct, enum or union, in order, printed.
std::vector<std::string> field_types(const syntax::DeriveInput& input) {
  std::vector<std::string> out;
  auto add = [&](const syntax::Fields& fields) {
    for (const syntax::Field& field : fields.fields) out.push_back(squeeze(syntax::tokens_of(field.ty)));
  };
  if (const auto* s = std::get_if<syntax::DataStruct>(&input.data)) add(s->fields);
  if (const auto* e = std::get_if<syntax::DataEnum>(&input.data)) {
    for (const syntax::Variant& v : e->variants) add(v.fields);
  }
  if (const auto* u = std::get_if<syntax::DataUnion>(&input.data)) add(u->fields);
  return out;
}

struct FieldCase {
  const char* item;
  std::vector<std::string> expected;  // one type per field
};

TEST(ReplaceReceiverTest, RewritesSelfInFieldTypes) {
  const FieldCase cases[] = {
      {"struct S<T> { a: Self, b: Box<Self>, c: Vec<Option<Self>> }", {"S<T>", "Box<S<T>>", "Vec<Option<S<T>>>"}},
      {"struct S<'a, T> { a: Option<&'a Self>, b: &'a mut [Self] }", {"Option<&'a S<'a, T>>", "&'a mut [S<'a, T>]"}},
      // Lifetimes first, then type and const parameters; no bounds or defaults.
      {"struct S<T: Clone, 'a, const N: usize = 3> { a: Self }", {"S<'a, T, N>"}},
      {"struct S { a: Self, b: Self::Item }", {"S", "<S>::Item"}},
      // Qualified paths.
      {"struct S<T> { a: Self::Item, b: Self::A::B, c: <Self as Trait>::Item, d: <Vec<Self> as Trait<Self>>::X }",
       {"<S<T>>::Item", "<S<T>>::A::B", "<S<T> as Trait>::Item", "<Vec<S<T>> as Trait<S<T>>>::X"}},
      // `Self` carrying arguments takes the item's own, as a turbofish.
      {"struct S<T> { a: Self<u8> }", {"S::<T>"}},
      // A leading `::` means some other `Self`.
      {"struct S<T> { a: ::Self::X }", {"::Self::X"}},
      // Every kind of compound type.
      {"struct S<T> { a: (Self, u8), b: *const Self, c: fn(Self) -> Self, d: Box<dyn Fn(Self) -> Self>, "
       "e: Box<dyn Tr<Self> + Send>, f: (Self) }",
       {"(S<T>, u8)", "*const S<T>", "fn(S<T>) -> S<T>", "Box<dyn Fn(S<T>) -> S<T>>", "Box<dyn Tr<S<T>> + Send>",
        "(S<T>)"}},
      // Associated-type bindings are rewritten, other arguments are not.
      {"struct S<'a, T> { a: Box<dyn Iterator<Item = Self>>, b: Foo<'a, 3, Self> }",
       {"Box<dyn Iterator<Item = S<'a, T>>>", "Foo<'a, 3, S<'a, T>>"}},
      // Array lengths: paths, operators, calls and casts are looked into.
      {"struct S<T> { a: [u8; Self::LEN], b: [u8; 2 * Self::LEN], c: [u8; f::<Self>(x)], d: [u8; Self::N as usize], "
       "e: [u8; (Self::N + 1)], f: [u8; Self(3).0], g: [Self; 4] }",
       {"[u8; <S<T>>::LEN]", "[u8; 2 * <S<T>>::LEN]", "[u8; f::<S<T>>(x)]", "[u8; <S<T>>::N as usize]",
        "[u8; (<S<T>>::N + 1)]", "[u8; S::<T>(3).0]", "[S<T>; 4]"}},
      // Blocks and macros are opaque.
      {"struct S<T> { a: [u8; { Self::N }], b: mac!(Self), c: [u8; m!(Self)] }",
       {"[u8; { Self::N }]", "mac!(Self)", "[u8; m!(Self)]"}},
      // Enums: every variant's fields; discriminants are left alone.
      {"enum E<T> { A(Self), B { x: Box<Self> }, C = Self::X }", {"E<T>", "Box<E<T>>"}},
      // A union is refused later and left as written.
      {"union U<T> { a: Self, b: Box<Self> }", {"Self", "Box<Self>"}},
  };
  for (const FieldCase& c : cases) {
    Item item = parse_item(c.item);
    replace_receiver(item.input);
    std::vector<std::string> expected;
    for (const std::string& e : c.expected) expected.push_back(squeeze(e));
    EXPECT_EQ(field_types(item.input), expected) << c.item;
  }
}

TEST(ReplaceReceiverTest, RewritesBoundsAndWherePredicates) {
  struct Case {
    const char* item;
    const char* generics;  // parameters as declared
    const char* where;     // the where clause's predicates
  };
  const Case cases[] = {
      {"struct S<T: PartialEq<Self>> where Self: Clone { a: T }", "<T: PartialEq<S<T>>>", "S<T>: Clone"},
      {"struct S<T: Iterator<Item = Self>> { a: T }", "<T: Iterator<Item = S<T>>>", ""},
      {"struct S<T: Iterator<Item: Into<Self>>> { a: T }", "<T: Iterator<Item: Into<Self>>>", ""},
      {"struct S<T> where T: Fn(Self) -> Self, Vec<Self>: Into<Self>, for<'x> &'x T: Tr<Self> { a: T }", "<T>",
       "T: Fn(S<T>) -> S<T>, Vec<S<T>>: Into<S<T>>, for<'x> &'x T: Tr<S<T>>"},
      // Parameter defaults, const parameter types and lifetime predicates stay.
      {"struct S<'a, T = Self, const N: usize = 1> where 'a: 'a { a: &'a T }", "<'a, T = Self, const N: usize = 1>",
       "'a: 'a"},
  };
  for (const Case& c : cases) {
    Item item = parse_item(c.item);
    replace_receiver(item.input);
    EXPECT_EQ(squeeze(syntax::tokens_of(item.input.generics)), squeeze(c.generics)) << c.item;
    TokenStream where;
    if (item.input.generics.where_clause) {
      const auto& predicates = item.input.generics.where_clause->predicates;
      for (size_t i = 0; i < predicates.size(); ++i) {
        if (i > 0) where.push(syntax::TokenTree::punct(',', syntax::Spacing::Alone, Span{}));
        predicates.items[i].to_tokens(where);
      }
    }
    EXPECT_EQ(squeeze(where), squeeze(c.where)) << c.item;
  }
}

TEST(ReplaceReceiverTest, InsertedTypeCarriesTheSpanOfSelf) {
  Item item = parse_item("struct S<'a, T> { a: Vec<Self>, b: Self::Item }");
  const auto& fields = std::get<syntax::DataStruct>(item.input.data).fields.fields;
  auto self_span = [](const syntax::Type& ty) {
    // `Vec<Self>`: the `Self` inside the angle brackets; `Self::Item`: the first token.
    TokenStream tokens = syntax::tokens_of(ty);
    for (const syntax::TokenTree& t : tokens) {
      if (t.is_keyword("Self")) return t.span();
    }
    return Span{};
  };
  const Span first_self = self_span(fields.items[0].ty);
  const Span second_self = self_span(fields.items[1].ty);
  ASSERT_FALSE(first_self.is_call_site());
  ASSERT_FALSE(second_self.is_call_site());

  replace_receiver(item.input);

  TokenStream a = syntax::tokens_of(fields.items[0].ty);  // Vec < S < 'a , T > >
  ASSERT_EQ(a.size(), 10u);
  for (size_t i = 2; i < 9; ++i) EXPECT_EQ(a[i].span(), first_self) << i << " in " << a.to_string();

  // `<S<'a, T>>::Item`: the brackets and the type carry the span of `Self`,
  // the `::` keeps its own.
  TokenStream b = syntax::tokens_of(fields.items[1].ty);
  ASSERT_EQ(squeeze(b), "<S<'a,T>>::Item");
  for (size_t i = 0; i < 9; ++i) EXPECT_EQ(b[i].span(), second_self) << i << " in " << b.to_string();
  EXPECT_NE(b[9].span(), second_self);
}

TEST(ReplaceReceiverTest, ExpressionSelfGetsACallSiteTurbofish) {
  Item item = parse_item("struct S<T> { a: [u8; Self(1).0] }");
  replace_receiver(item.input);
  const auto& ty = std::get<syntax::DataStruct>(item.input.data).fields.fields.items[0].ty;
  const auto* array = ty.as<syntax::TypeArray>();
  ASSERT_NE(array, nullptr);
  TokenStream len = syntax::tokens_of(*array->len);
  ASSERT_EQ(squeeze(len), "S::<T>(1).0");
  // `S` carries the span of `Self`; the inserted `::` is at the call site.
  EXPECT_FALSE(len[0].span().is_call_site());
  EXPECT_TRUE(len[1].span().is_call_site());
  EXPECT_TRUE(len[2].span().is_call_site());
}

TEST(RespanTest, GivesEveryTokenAndGroupTheSpan) {
  syntax::SourceMap map;
  TokenStream tokens = *syntax::lex("a [b, (c)] 'x \"s\"", map);
  const Span span{42};
  TokenStream out = respan(tokens, span);
  EXPECT_EQ(out.to_string(), tokens.to_string());
  std::function<void(const TokenStream&)> all_spanned = [&](const TokenStream& s) {
    for (const syntax::TokenTree& t : s) {
      EXPECT_EQ(t.span(), span) << t.text();
      if (t.is_group()) all_spanned(t.stream());
    }
  };
  all_spanned(out);
  ASSERT_TRUE(out[1].is_group());
  EXPECT_EQ(out[1].delimiter(), syntax::Delimiter::Bracket);
}

TEST(UngroupTest, LooksThroughInvisibleGroupsOnly) {
  syntax::Type inner = *syntax::parse_type(*syntax::lex_with_span("u8", Span{}));
  syntax::Type once{syntax::TypeGroup{syntax::GroupSpan{}, inner}};
  syntax::Type twice{syntax::TypeGroup{syntax::GroupSpan{}, once}};
  EXPECT_NE(ungroup(twice).as<syntax::TypePath>(), nullptr);
  EXPECT_EQ(&ungroup(inner), &inner);

  syntax::Type paren = *syntax::parse_type(*syntax::lex_with_span("(u8)", Span{}));
  EXPECT_EQ(&ungroup(paren), &paren);
}

}  // namespace
}  // namespace vkd::internals
