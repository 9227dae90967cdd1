// Token shapes of the Serialize generator that a compile-and-run test cannot
// see: spans of generated calls, suffixed indices, positions that count
// skipped fields, and the exact length expressions.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "lib.h"
#include "syntax/lexer.h"
#include "syntax/token.h"

namespace vkd {
namespace {

using syntax::SourceMap;
using syntax::Span;
using syntax::TokenStream;
using syntax::TokenTree;

// Result of one derive run, kept together with the source map that lexed its input. Spans are only
// ids until that map resolves them, so tokens from one expansion must not be looked up in
// another's map.
struct Expansion {
  SourceMap map;
  TokenStream tokens;

  // The tokens as text with every space removed, so that expectations do
  // not depend on how the printer spaces punctuation.
  std::string squashed() const {
    std::string out;
    for (char c : tokens.to_string())
      if (c != ' ') out.push_back(c);
    return out;
  }

  // Line and column of a span; {0, 0} for the call site.
  std::pair<uint32_t, uint32_t> where(Span span) const {
    // The map has no range for a call-site span, and real positions count from 1, so {0, 0} can't
    // be confused with a place in the source.
    const SourceMap::Range* range = map.find(span);
    if (range == nullptr) return {0, 0};
    return {range->start.line, range->start.column};
  }
};

// Lexes the source into the result's own map and runs the Serialize derive on it. If lexing fails,
// the failure is recorded without stopping the test and the tokens stay empty, so the caller's
// later checks fail as well. Errors found by the derive itself come back as ordinary tokens, which
// the error tests rely on.
Expansion expand(std::string_view source) {
  Expansion e;
  syntax::Result<TokenStream> input = syntax::lex(source, e.map);
  EXPECT_TRUE(input.ok()) << source;
  if (input.ok()) e.tokens = derive_serialize(*input);
  return e;
}

// Prepares expected text for comparison with `squashed`, so both must drop the same characters.
// Spaces inside string literals vanish too, on both sides: a message such as `cannot be
// serialized` is compared as `cannotbeserialized`. A difference in spacing alone therefore goes
// unnoticed.
std::string squash(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\n') out.push_back(c);
  return out;
}

// Every token tree in order, groups before their contents.
void flatten(const TokenStream& tokens, std::vector<const TokenTree*>& out) {
  // The collected pointers refer into the stream passed in, so that expansion has to outlive the
  // list and stay unmodified. A group is followed directly by its contents, which makes `flat[i +
  // 1]` after a function name the argument group itself, and lets neighbouring tokens be checked
  // by index.
  for (const TokenTree& tree : tokens) {
    out.push_back(&tree);
    if (tree.is_group()) flatten(tree.stream(), out);
  }
}

// Searches for the snippet as a substring of the whole squashed expansion and prints the full
// expansion when it is absent. It is a macro so that a failure is reported at the line that uses
// it.
#define EXPECT_CONTAINS(expansion, snippet) \
  EXPECT_NE((expansion).squashed().find(squash(snippet)), std::string::npos) << (expansion).tokens.to_string()

// One derive input with fragments its expansion must contain. `name` becomes part of the test's
// name, so it has to be unique in the suite and made of characters gtest accepts there.
struct ShapeCase {
  const char* name;
  const char* source;
  std::vector<const char*> snippets;
};

class SerShape : public testing::TestWithParam<ShapeCase> {};

// Each snippet is looked up on its own, so the order of the list and whatever lies between two
// matches are not checked. Where adjacency matters, as for `let __vekta_state` directly followed
// by `end`, the tokens have to stand in one snippet.
TEST_P(SerShape, ContainsEveryExpectedPiece) {
  Expansion e = expand(GetParam().source);
  for (const char* snippet : GetParam().snippets) EXPECT_CONTAINS(e, snippet);
}

// Lengths are emitted as sums. In `T`, the first field adds 1, the skipped one adds nothing, and
// the third adds 0 or 1 depending on `z`, yet it is still read as `self.2`. A struct tag starts
// the sum at `true as usize`: with `f` false the total is 1 + 1 + 1 = 3, otherwise 2. Skipped
// variants likewise keep their index, so `D` after `B` and `C` is `3u32`. `mut` is left out when
// nothing is written between creating the state and ending it, since Rust would warn about it.
INSTANTIATE_TEST_SUITE_P(
    SerBodies, SerShape,
    testing::Values(
        ShapeCase{"UnitStruct",
                  "struct U;",
                  {"#[automatically_derived] impl _vekta::Serialize for U {",
                   "fn serialize<__S>(&self, __serializer: __S) -> _vekta::__private::Result<__S::Ok, __S::Error> "
                   "where __S: _vekta::Serializer, { _vekta::Serializer::serialize_unit_struct(__serializer, \"U\") } }"}},
        ShapeCase{"TuplePositionsCountSkippedFields",
                  "struct T(u8, #[vekta(skip_serializing)] u8, #[vekta(skip_serializing_if = \"z\")] u8);",
                  {"serialize_tuple_struct(__serializer, \"T\", 0 + 1 + if z(&self.2) { 0 } else { 1 })?;",
                   "_vekta::ser::SerializeTupleStruct::serialize_field(&mut __vekta_state, &self.0)?;",
                   "if !z(&self.2) { _vekta::ser::SerializeTupleStruct::serialize_field(&mut __vekta_state, "
                   "&self.2)?; }"}},
        ShapeCase{"AllFieldsSkippedNeedNoMut",
                  "struct S { #[vekta(skip)] a: u8 }",
                  {"let __vekta_state = _vekta::Serializer::serialize_struct(__serializer, \"S\", false as usize)?; "
                   "_vekta::ser::SerializeStruct::end(__vekta_state)"}},
        ShapeCase{"StructTagCountsFromTrue",
                  "#[vekta(tag = \"t\")] struct S { #[vekta(skip_serializing_if = \"f\")] a: u8, b: u8 }",
                  {"let mut __vekta_state = _vekta::Serializer::serialize_struct(__serializer, \"S\", "
                   "true as usize + if f(&self.a) { 0 } else { 1 } + 1)?;",
                   "_vekta::ser::SerializeStruct::serialize_field(&mut __vekta_state, \"t\", \"S\")?;",
                   "if !f(&self.a) { _vekta::ser::SerializeStruct::serialize_field(&mut __vekta_state, \"a\", "
                   "&self.a)?; } else { _vekta::ser::SerializeStruct::skip_field(&mut __vekta_state, \"a\")?; }"}},
        ShapeCase{"FlattenUsesTheMapWithoutSkipField",
                  "struct S { #[vekta(flatten)] a: A, #[vekta(skip_serializing_if = \"f\")] b: u8 }",
                  {"serialize_map(__serializer, _vekta::__private::None)?;",
                   "_vekta::Serialize::serialize(&&self.a, "
                   "_vekta::__private::ser::FlatMapSerializer(&mut __vekta_state))?;",
                   "if !f(&self.b) { _vekta::ser::SerializeMap::serialize_entry(&mut __vekta_state, \"b\", "
                   "&self.b)?; } _vekta::ser::SerializeMap::end"}},
        ShapeCase{"PackedFieldsAreCopiedOut",
                  "#[repr(packed)] struct P(u8);",
                  {"serialize_newtype_struct(__serializer, \"P\", &{self.0})"}},
        ShapeCase{"VariantIndicesCountSkippedVariants",
                  "enum E { A, #[vekta(skip_serializing)] B(u8, u8), #[vekta(skip_serializing)] C { x: u8 }, D }",
                  {"match *self {",
                   "E::A => _vekta::Serializer::serialize_unit_variant(__serializer, \"E\", 0u32, \"A\",),",
                   "E::B(..) => _vekta::__private::Err(_vekta::ser::Error::custom("
                   "\"the enum variant E::B cannot be serialized\")),",
                   "E::C { .. } => _vekta::__private::Err(",
                   "E::D => _vekta::Serializer::serialize_unit_variant(__serializer, \"E\", 3u32, \"D\",),"}},
        ShapeCase{"TupleVariantBindingsCountSkippedFields",
                  "enum E { V(u8, #[vekta(skip_serializing)] u8, #[vekta(skip_serializing_if = \"z\")] u8) }",
                  {"E::V(ref __field0, ref __field1, ref __field2) => {",
                   "serialize_tuple_variant(__serializer, \"E\", 0u32, \"V\", 0 + 1 + if z(__field2) { 0 } else { 1 })?;",
                   "if !z(__field2) { _vekta::ser::SerializeTupleVariant::serialize_field(&mut __vekta_state, "
                   "__field2)?; }"}},
        ShapeCase{"InternallyTaggedStructVariantAddsTheTag",
                  "#[vekta(tag = \"k\")] enum E { V { #[vekta(skip)] a: u8 } }",
                  {"let mut __vekta_state = _vekta::Serializer::serialize_struct(__serializer, \"E\", 0 + 1,)?; "
                   "_vekta::ser::SerializeStruct::serialize_field(&mut __vekta_state, \"k\", \"V\",)?; "
                   "_vekta::ser::SerializeStruct::end(__vekta_state)"}},
        ShapeCase{"InternallyTaggedMapVariantWithNothingWritten",
                  "#[vekta(tag = \"k\")] enum E { V { #[vekta(flatten, skip)] a: A } }",
                  {"E::V { ref a } => { let mut __vekta_state = _vekta::Serializer::serialize_map(__serializer, "
                   "_vekta::__private::None)?; _vekta::ser::SerializeMap::serialize_entry(&mut __vekta_state, \"k\", "
                   "\"V\",)?; _vekta::ser::SerializeMap::end(__vekta_state) }"}},
        ShapeCase{"NewtypeVariantWithSkippedFieldIsWrittenAsUnit",
                  "enum E { V(#[vekta(skip)] u8) }",
                  {"E::V(ref __field0) => _vekta::Serializer::serialize_unit_variant(__serializer, \"E\", 0u32, "
                   "\"V\",),"}},
        ShapeCase{"InternallyTaggedNewtypeWithSkippedFieldIsTheTagAlone",
                  "#[vekta(tag = \"k\")] enum I { V(#[vekta(skip)] u8) }",
                  {"I::V(ref __field0) => { let mut __struct = _vekta::Serializer::serialize_struct(__serializer, "
                   "\"I\", 1)?; _vekta::ser::SerializeStruct::serialize_field(&mut __struct, \"k\", \"V\")?; "
                   "_vekta::ser::SerializeStruct::end(__struct) }"}},
        ShapeCase{"AdjacentStructContentIsNamedByTheVariant",
                  "#[vekta(tag = \"t\", content = \"c\")] enum E { #[vekta(rename = \"v\")] V { a: u8 } }",
                  {"let mut __vekta_state = _vekta::Serializer::serialize_struct(__serializer, \"v\", 0 + 1,)?;",
                   "let mut __struct = _vekta::Serializer::serialize_struct(__serializer, \"E\", 2)?;",
                   "_vekta::ser::SerializeStruct::serialize_field(&mut __struct, \"c\", &__AdjacentlyTagged { "
                   "data: (a,), phantom: _vekta::__private::PhantomData::<E>, })?;"}},
        ShapeCase{"AdjacentUnitVariantWithFunctionWrapsNothing",
                  "#[vekta(tag = \"t\", content = \"c\")] enum E { #[vekta(serialize_with = \"f\")] V }",
                  {"struct __AdjacentlyTagged { data: (), phantom: _vekta::__private::PhantomData<E>, }",
                   "#[allow(unused_variables)] let () = self.data;",
                   "fn serialize<__S>(&self, __s: __S) -> _vekta::__private::Result<__S::Ok, __S::Error> "
                   "where __S: _vekta::Serializer, { f(__s) } }",
                   "&__SerializeWith { values: (), phantom: _vekta::__private::PhantomData::<E>, }"}},
        ShapeCase{"StructVariantFunctionGetsEveryField",
                  "enum E<T> { #[vekta(serialize_with = \"f\")] V { a: T, b: u8 } }",
                  {"struct __SerializeWith<'__a, T: '__a> { values: (&'__a T, &'__a u8,), "
                   "phantom: _vekta::__private::PhantomData<E<T>>, }",
                   "f(self.values.0, self.values.1, __s)",
                   "&__SerializeWith { values: (a, b,), phantom: _vekta::__private::PhantomData::<E<T>>, }"}},
        ShapeCase{"ExternalFlattenVariantWrapsEveryField",
                  "enum E { V { #[vekta(flatten)] a: A, #[vekta(skip)] b: u8 } }",
                  {"struct __EnumFlatten<'__a> { data: (&'__a A, &'__a u8,), "
                   "phantom: _vekta::__private::PhantomData<E>, }",
                   "#[allow(unused_variables)] let (a, b,) = self.data; "
                   "let mut __vekta_state = _vekta::Serializer::serialize_map(__serializer, _vekta::__private::None)?;",
                   "_vekta::Serializer::serialize_newtype_variant(__serializer, \"E\", 0u32, \"V\", "
                   "&__EnumFlatten { data: (a, b,), phantom: _vekta::__private::PhantomData::<E>, })"}},
        ShapeCase{"RemoteWrapperNamesTheRemoteType",
                  "#[vekta(remote = \"a::E\")] enum EDef<T> { #[vekta(serialize_with = \"f\")] V(T) }",
                  {"fn serialize<__S>(__self: &a::E<T>, __serializer: __S)",
                   "phantom: _vekta::__private::PhantomData<a::E<T>>,",
                   "a::E::V(ref __field0) => _vekta::Serializer::serialize_newtype_variant(__serializer, \"EDef\", "
                   "0u32, \"V\", {"}},
        ShapeCase{"RemoteReadsThroughConstrainAndGetters",
                  "#[vekta(remote = \"a::B\")] pub struct BDef { x: u8, #[vekta(getter = \"a::B::y\")] y: u8 }",
                  {"impl BDef { pub fn serialize<__S>(__self: &a::B, __serializer: __S)",
                   "_vekta::__private::ser::constrain::<u8>(&__self.x)",
                   "_vekta::__private::ser::constrain::<u8>(&a::B::y(__self))"}},
        ShapeCase{"RemoteEnumPatternsUseTheExpressionPath",
                  "#[vekta(remote = \"a::E<u8>\")] #[non_exhaustive] enum EDef { #[vekta(skip_serializing)] V(u8) }",
                  {"match *__self { a::E::<u8>::V(..) => _vekta::__private::Err(_vekta::ser::Error::custom("
                   "\"the enum variant E::V cannot be serialized\")), "
                   "ref unrecognized => _vekta::__private::Err(_vekta::ser::Error::custom("
                   "_vekta::__private::ser::CannotSerializeVariant(unrecognized))), }"}},
        ShapeCase{"CustomCratePath",
                  "#[vekta(crate = \"p\")] struct U;",
                  {"use p as _vekta;", "impl p::Serialize for U {",
                   "-> p::__private::Result<__S::Ok, __S::Error> where __S: p::Serializer,"}},
        ShapeCase{"InferredBoundsSkipUnwrittenFields",
                  "struct S<T, U, V> { a: U, #[vekta(skip)] b: V, c: T }",
                  {"impl<T, U, V> _vekta::Serialize for S<T, U, V> where T: _vekta::Serialize, "
                   "U: _vekta::Serialize"}}),
    [](const testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

// The calls that serialize a field carry the span of the field's first
// token (its first attribute, else its visibility, else its name); their
// argument lists stay at the call site.
TEST(SerSpans, FieldCallsCarryTheFieldSpan) {
  // The source is spread over lines so that each field has its own position. Its line breaks and
  // indentation are part of the expected values below.
  Expansion e = expand(
      "struct S {\n"
      "    /// doc\n"
      "    a: u8,\n"
      "    pub b: u8,\n"
      "    c: u8,\n"
      "}\n");
  std::vector<const TokenTree*> flat;
  flatten(e.tokens, flat);
  std::vector<std::pair<uint32_t, uint32_t>> starts;
  for (size_t i = 0; i + 7 < flat.size(); ++i) {
    // The called path `_vekta::ser::SerializeStruct::serialize_field` makes ten trees, with each
    // `::` counting as two, so it starts nine places before the function name. The fixed offset
    // holds because every `serialize_field` in this expansion is called through that same path;
    // another path length would compare unrelated tokens.
    if (!flat[i]->is_keyword("serialize_field")) continue;
    // `_vekta :: ser :: SerializeStruct :: serialize_field (` : every token
    // of the path at the field, the parentheses at the call site.
    for (size_t k = i - 9; k <= i; ++k) EXPECT_EQ(e.where(flat[k]->span()), e.where(flat[i]->span()));
    EXPECT_TRUE(flat[i + 1]->is_group());
    EXPECT_TRUE(flat[i + 1]->span().is_call_site());
    starts.push_back(e.where(flat[i]->span()));
  }
  std::vector<std::pair<uint32_t, uint32_t>> expected = {{2, 5}, {4, 5}, {5, 5}};
  EXPECT_EQ(starts, expected) << e.tokens.to_string();
}

// Every call whose argument types come from one field names its function
// with every path token at that field's first token; calls that serialize a
// whole variant through its own function, and the tag entries, stay at the
// call site. `{0, 0}` stands for the call site.
struct CallSpanCase {
  // Used as the test's name suffix, so it must be unique within the suite.
  const char* name;
  const char* source;
  const char* function;  // the last segment of the called path
  // The list is compared as a whole, so an extra, missing or reordered call fails just as a wrong
  // position does.
  std::vector<std::pair<uint32_t, uint32_t>> spans;  // one per call, in order
};

class SerCallSpan : public testing::TestWithParam<CallSpanCase> {};

// Finds every call of the named function in the expansion, walks back over its path to check that
// the tokens share one span, and collects where each call points. The collected positions are then
// compared with the case's list.
TEST_P(SerCallSpan, PathTokensShareOneSpanAndArgumentsStayAtTheCallSite) {
  const CallSpanCase& c = GetParam();
  Expansion e = expand(c.source);
  std::vector<const TokenTree*> flat;
  flatten(e.tokens, flat);
  std::vector<std::pair<uint32_t, uint32_t>> spans;
  // Both neighbours of a token are inspected, so the scan leaves out the first and the last one.
  for (size_t i = 1; i + 1 < flat.size(); ++i) {
    // A call: `... :: function (`, not a definition `fn function <`.
    if (!flat[i]->is_keyword(c.function) || !flat[i - 1]->is_punct(':') || !flat[i + 1]->is_group()) continue;
    Span span = flat[i]->span();
    size_t k = i;
    // Steps back over colons freely, but onto an identifier only when a colon follows it. From
    // `serialize_field` this passes `::`, `SerializeStruct`, `::`, `ser`, `::` and stops at
    // `_vekta`, whatever the length of the path. An identifier standing directly before the path
    // isn't taken in, because no colon separates the two.
    while (k > 0 && (flat[k - 1]->is_punct(':') || (flat[k - 1]->is_ident() && flat[k]->is_punct(':')))) {
      --k;
      // Ids are compared here rather than resolved positions, which is stricter: two different
      // spans that both resolve to {0, 0} would otherwise look equal.
      EXPECT_EQ(flat[k]->span().id, span.id) << "token " << flat[k]->text() << " of " << c.function;
    }
    // Confirms that the walk reached the root of the path; stopping early would leave some path
    // tokens unchecked.
    EXPECT_TRUE(flat[k]->is_keyword("_vekta")) << c.function;
    EXPECT_TRUE(flat[i + 1]->span().is_call_site()) << c.function;
    spans.push_back(e.where(span));
  }
  EXPECT_EQ(spans, c.spans) << e.tokens.to_string();
}

INSTANTIATE_TEST_SUITE_P(
    SerBodies, SerCallSpan,
    testing::Values(
        CallSpanCase{"Transparent", "#[vekta(transparent)]\nstruct S {\n  a: u8,\n}", "serialize", {{3, 3}}},
        CallSpanCase{"NewtypeStruct", "struct N(\n  pub u8);", "serialize_newtype_struct", {{2, 3}}},
        CallSpanCase{"TupleStructElements", "struct T(\n  u8,\n  #[vekta(skip)] u8,\n  u8);", "serialize_field",
                     {{2, 3}, {4, 3}}},
        CallSpanCase{"StructTagAtTheCallSite", "#[vekta(tag = \"t\")]\nstruct S {\n  a: u8,\n}", "serialize_field",
                     {{0, 0}, {3, 3}}},
        CallSpanCase{"SkipField", "struct S {\n  #[vekta(skip_serializing_if = \"f\")] a: u8,\n}", "skip_field",
                     {{2, 3}}},
        CallSpanCase{"FlattenedField", "struct S {\n  #[vekta(flatten)] a: A,\n  b: u8,\n}", "serialize", {{2, 3}}},
        CallSpanCase{"MapEntry", "struct S {\n  #[vekta(flatten)] a: A,\n  b: u8,\n}", "serialize_entry", {{3, 3}}},
        CallSpanCase{"ExternalNewtypeVariant", "enum E {\n  V(\n    u8),\n}", "serialize_newtype_variant", {{3, 5}}},
        CallSpanCase{"ExternalVariantFunction", "enum E {\n  #[vekta(serialize_with = \"f\")] V(\n    u8),\n}",
                     "serialize_newtype_variant", {{0, 0}}},
        CallSpanCase{"InternalNewtypeVariant", "#[vekta(tag = \"t\")]\nenum E {\n  V(\n    u8),\n}",
                     "serialize_tagged_newtype", {{4, 5}}},
        CallSpanCase{"InternalVariantFunction",
                     "#[vekta(tag = \"t\")]\nenum E {\n  #[vekta(serialize_with = \"f\")] V(\n    u8),\n}",
                     "serialize_tagged_newtype", {{0, 0}}},
        CallSpanCase{"AdjacentNewtypeContent", "#[vekta(tag = \"t\", content = \"c\")]\nenum E {\n  V(\n    u8),\n}",
                     "serialize_field", {{0, 0}, {4, 5}}},
        CallSpanCase{"UntaggedNewtypeVariant", "#[vekta(untagged)]\nenum E {\n  V(\n    u8),\n}", "serialize",
                     {{4, 5}}},
        CallSpanCase{"TupleVariantFields", "enum E {\n  V(\n    u8,\n    u8),\n}", "serialize_field", {{3, 5}, {4, 5}}},
        CallSpanCase{"UntaggedTupleVariantElements", "#[vekta(untagged)]\nenum E {\n  V(\n    u8,\n    u8),\n}",
                     "serialize_element", {{4, 5}, {5, 5}}},
        CallSpanCase{"StructVariantFields", "enum E {\n  V {\n    a: u8,\n  },\n}", "serialize_field", {{3, 5}}}),
    [](const testing::TestParamInfo<CallSpanCase>& info) { return std::string(info.param.name); });

TEST(SerSpans, NamesCarryTheSpanOfTheirIdentifier) {
  Expansion e = expand("enum Shape {\n  Dot,\n}\n");
  std::vector<const TokenTree*> flat;
  flatten(e.tokens, flat);
  std::vector<std::pair<uint32_t, uint32_t>> literals;
  for (const TokenTree* tree : flat) {
    // A literal's text includes its quotes, so they are part of the comparison. This also keeps
    // the plain identifiers `Shape` and `Dot` out of the list.
    if (tree->is_literal() && (tree->text() == "\"Shape\"" || tree->text() == "\"Dot\""))
      literals.push_back(e.where(tree->span()));
  }
  // Two entries mean that each name is written as a string exactly once in this expansion; a
  // further literal with the same text would fail the test even if its span were right.
  std::vector<std::pair<uint32_t, uint32_t>> expected = {{1, 6}, {2, 3}};
  EXPECT_EQ(literals, expected) << e.tokens.to_string();
}

TEST(SerSpans, SerializeWithCallPunctuationCarriesThePathSpan) {
  Expansion e = expand("struct S {\n  #[vekta(serialize_with = \"m::f\")]\n  a: u8,\n}\n");
  std::vector<const TokenTree*> flat;
  flatten(e.tokens, flat);
  // Without this flag the test would pass when no `self.values` access is generated at all, since
  // the checks sit inside the loop.
  bool found = false;
  // The wrapper's definition and its construction also contain `values`, but only the access
  // inside the call has `self` two trees earlier, with the dot between them. Two trees after
  // `values` comes the tuple index, past the second dot. Both offsets rely on the access being
  // written as `self.values.0`.
  for (size_t i = 0; i + 1 < flat.size(); ++i) {
    // `values` inside the call: `self.values.0`.
    if (!flat[i]->is_keyword("values") || !flat[i - 2]->is_keyword("self")) continue;
    found = true;
    EXPECT_EQ(e.where(flat[i]->span()).first, 2u);  // the attribute's string literal
    EXPECT_TRUE(flat[i - 2]->span().is_call_site());
    EXPECT_TRUE(flat[i + 2]->span().is_call_site());  // the index
  }
  EXPECT_TRUE(found) << e.tokens.to_string();
}

// Both identifier kinds are rejected with their own message. The comparison is against the entire
// output and not a part of it, so an `impl` emitted next to the error would fail the test.
TEST(SerErrors, IdentifierContainersAreRefused) {
  struct Case {
    const char* source;
    const char* message;
  };
  for (const Case& c : {Case{"#[vekta(field_identifier)] enum F { A }", "field identifiers cannot be serialized"},
                        Case{"#[vekta(variant_identifier)] enum V { A }", "variant identifiers cannot be serialized"}}) {
    Expansion e = expand(c.source);
    // The error is a `compile_error!` invocation with braces, which needs no trailing semicolon in
    // item position. Squashing removes the spaces from the message on both sides.
    EXPECT_EQ(e.squashed(), squash(std::string("::core::compile_error!{\"") + c.message + "\"}")) << c.source;
    // The error covers the whole item: from `#` to the variant braces.
    EXPECT_EQ(e.where(e.tokens.front().span()), (std::pair<uint32_t, uint32_t>{1, 1}));
  }
}

// The refusal must reach the user as a compile error in the generated code. Only the presence of
// the message is checked here, not the span or the absence of other output.
TEST(SerErrors, UnionIsRefused) {
  Expansion e = expand("union U { a: u8 }");
  EXPECT_CONTAINS(e, "::core::compile_error!{\"Vekta does not support derive for unions\"}");
}

}  // namespace
}  // namespace vkd
