/*
 * Checks how `vekta` attributes on Rust structs, enums and unions become container, variant and
 * field settings, and which diagnostics come out on the way. Most tests hand Rust text to
 * derive(), which parses it, builds the model through model_test::build and flattens the recorded
 * diagnostics into strings. They then compare that list, or read single settings through the
 * accessors of Derived. Small helpers turn token streams, nullable nodes and sets into plain
 * strings, so that a mismatch prints readably. A few tests go around derive() and work on token
 * streams or types directly, where source text cannot express the case.
 */
#include "internals/attr.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internals/ast.h"
#include "model_fixture.h"
#include "syntax/lexer.h"
#include "syntax/parse.h"

namespace vkd::internals {
namespace {

using syntax::SourceMap;
using syntax::Span;

// An item parsed from Rust text and its model, with every diagnostic the
// model builder recorded, each as "line:column-line:column message" (the
// call site prints as 0:0).
struct Derived : model_test::Item {
  // Filled by derive() in the order the builder recorded the diagnostics, which need not be the
  // order of their positions. Tests compare the whole list, so an extra, missing or moved message
  // fails them.
  std::vector<std::string> errors;

  // The accessors return references into the model, so the Derived object has to outlive them.
  const attr::Container& attrs() const { return cont->attrs; }
  // The result of as_struct() is dereferenced unchecked, so body() and field() may be called only
  // on input that is a struct. The two variant accessors below need an enum for the same reason.
  const ast::Data::Struct& body() const { return *cont->data.as_struct(); }
  const attr::Field& field(size_t i) const { return body().fields.at(i).attrs; }
  const attr::Variant& variant(size_t i) const { return cont->data.as_enum()->variants.at(i).attrs; }
  // Takes the variant index first and the field index second, both from 0: variant_field(1, 0) is
  // the first field of the second variant.
  const attr::Field& variant_field(size_t v, size_t f) const {
    return cont->data.as_enum()->variants.at(v).fields.at(f).attrs;
  }
};

// `end` picks the edge of the span to print. The end column lies one past the last character: the
// four letters of `typo` starting at column 9 give 1:9 and 1:13.
std::string position(const SourceMap& map, Span span, bool end) { return model_test::line_col(map, span, end, "0:0"); }

// The caller owns the result and must keep it while it uses references into it. A chained call
// such as derive(...)->attrs().identifier() works because the temporary lives until the end of the
// full expression. The calls in these tests all leave `kind` at Serialize.
std::unique_ptr<Derived> derive(std::string_view source, DeriveKind kind = DeriveKind::Serialize) {
  auto out = std::make_unique<Derived>();
  model_test::build(*out, source, kind, false);
  for (const syntax::ErrorMessage& m : out->diagnostics) {
    // A message carries two spans, its first and its last token, so the range takes the start of
    // one and the end of the other. The range must stay free of spaces:
    // ParserErrorsStopOnlyTheirOwnList cuts the string at the first space to separate the place
    // from the wording.
    out->errors.push_back(position(out->map, m.start, false) + "-" + position(out->map, m.end, true) + " " + m.text);
  }
  return out;
}

// Drops the blanks that printing puts between tokens, so expectations do not depend on the
// printer's spacing: the bound written `T: X` is compared as `T:X`. Blanks inside a string literal
// would go as well, so expected text has to be written without them.
std::string squeeze(const syntax::TokenStream& tokens) {
  std::string text = tokens.to_string();
  std::erase(text, ' ');
  return text;
}
template <class Node>
std::string printed(const Node* node) {
  return node == nullptr ? "<none>" : squeeze(syntax::tokens_of(*node));
}

// Keeps the order in which the set iterates and drops the spans, so tests that care about a span
// read it from the set itself.
std::vector<std::string> texts(const NameSet& names) {
  std::vector<std::string> out;
  for (const Name& name : names) out.push_back(name.value);
  return out;
}

// The expected lists follow the order of the set, not of the source: `borrow = "'b + 'a"` is
// expected as 'a, then 'b.
std::vector<std::string> texts(const attr::LifetimeSet& lifetimes) {
  std::vector<std::string> out;
  for (const syntax::Lifetime& lifetime : lifetimes) out.push_back(lifetime.to_string());
  return out;
}

// The common tail of each unknown rename rule message. The order and quoting of the names are part
// of the compared text, so this string has to change together with the builder's message.
const char* const kRuleList =
    "expected one of \"lowercase\", \"UPPERCASE\", \"PascalCase\", \"camelCase\", \"snake_case\", "
    "\"SCREAMING_SNAKE_CASE\", \"kebab-case\", \"SCREAMING-KEBAB-CASE\"";

// One input with the exact diagnostics it must give; an empty `expected` demands that nothing is
// reported. `name` becomes part of the test name, so GoogleTest needs it to be unique within its
// table and made of letters, digits or underscores.
struct DiagnosticCase {
  const char* name;
  const char* source;
  std::vector<std::string> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DiagnosticCase. Without it, a parameter would be printed as a dump of its bytes.
void PrintTo(const DiagnosticCase& c, std::ostream* os) { *os << c.name; }

// Holds no state; it exists so that both tables, for containers and for variants and fields, run
// through the same test body.
class Diagnostics : public ::testing::TestWithParam<DiagnosticCase> {};

TEST_P(Diagnostics, MessagesOrderAndSpans) {
  const DiagnosticCase& c = GetParam();
  std::unique_ptr<Derived> d = derive(c.source);
  // The order is by stage of the build, not by column. In WalkErrorsThenTagThenIdentifier the
  // unknown key at column 62 comes first, then the tag check at column 9, then the identifier
  // check at column 24. The ranges differ by check too: a misplaced `tag = "t"` on a struct is
  // reported over the whole setting, 1:9-1:18, while a conflict on an enum marks just the key
  // words and gives one message for each key involved.
  EXPECT_EQ(d->errors, c.expected) << c.source;
}

// Columns count from 1; an error runs from the start of its first token to
// the end of its last.
INSTANTIATE_TEST_SUITE_P(
    Container, Diagnostics,
    ::testing::Values(
        DiagnosticCase{"BadRuleDoesNotStopTheList",
                       R"(#[vekta(rename = "A", rename_all = "bogus", deny_unknown_fields)] struct S;)",
                       {std::string("1:36-1:43 unknown rename rule `rename_all = \"bogus\"`, ") + kRuleList}},
        DiagnosticCase{"BadRuleOnEachSideOfTheListForm",
                       R"(#[vekta(rename_all(serialize = "bogus", deserialize = "bogus"))] struct S;)",
                       {std::string("1:32-1:39 unknown rename rule `rename_all = \"bogus\"`, ") + kRuleList,
                        std::string("1:55-1:62 unknown rename rule `rename_all = \"bogus\"`, ") + kRuleList}},
        // A text too long to sit inside the string object: the message
        // must still hold it after the rule lookup.
        DiagnosticCase{"BadRuleOfALongText",
                       R"(enum E { #[vekta(rename_all = "SCREAMING_CAMEL_CASE_PLEASE")] A })",
                       {std::string("1:31-1:60 unknown rename rule `rename_all = \"SCREAMING_CAMEL_CASE_PLEASE\"`, ") +
                        kRuleList}},
        DiagnosticCase{"UnknownKeyStopsOnlyItsList",
                       R"(#[vekta(typo, rename = "A")] #[vekta(rename = "B")] struct S;)",
                       {"1:9-1:13 unknown vekta container attribute `typo`"}},
        DiagnosticCase{"UnknownKeyPrintedWithoutSpaces",
                       R"(#[vekta(a :: rename = "x")] struct S;)",
                       {"1:9-1:20 unknown vekta container attribute `a::rename`"}},
        DiagnosticCase{"RawKeyIsNotAWord",
                       R"(#[vekta(r#rename = "x")] struct S;)",
                       {"1:9-1:17 unknown vekta container attribute `r#rename`"}},
        DiagnosticCase{
            "DuplicateAcrossAttributes",
            R"(#[vekta(rename = "a")] #[vekta(rename = "b")] struct S;)",
            {"1:32-1:38 duplicate vekta attribute `rename`", "1:32-1:38 duplicate vekta attribute `rename`"}},
        DiagnosticCase{"SideRepeatedInOneList",
                       R"(#[vekta(rename(serialize = "a", serialize = "b"))] struct S;)",
                       {"1:33-1:42 duplicate vekta attribute `rename`"}},
        DiagnosticCase{"NotAString",
                       R"(#[vekta(rename = 5, transparent)] struct S(u8);)",
                       {"1:18-1:19 expected vekta rename attribute to be a string: `rename = \"...\"`"}},
        DiagnosticCase{"NotAStringOnOneSide",
                       R"(#[vekta(rename(serialize = 5))] struct S;)",
                       {"1:28-1:29 expected vekta rename attribute to be a string: `serialize = \"...\"`"}},
        DiagnosticCase{"NotAStringSpansTheWholeExpression",
                       R"(#[vekta(expecting = a + 1)] struct S;)",
                       {"1:21-1:26 expected vekta expecting attribute to be a string: `expecting = \"...\"`"}},
        DiagnosticCase{"MalformedTwoSidedListStops",
                       R"(#[vekta(rename(serialise = "a"), typo)] struct S;)",
                       {"1:16-1:25 malformed rename attribute, expected `rename(serialize = ..., deserialize = ...)`"}},
        DiagnosticCase{"SuffixedStringStillNames",
                       R"(#[vekta(rename = "a"s)] struct S;)",
                       {"1:18-1:22 unexpected suffix `s` on string literal"}},
        DiagnosticCase{
            "SuffixedPathFailsItsParse",
            R"(#[vekta(remote = "a::B"x)] struct S;)",
            {"1:18-1:25 unexpected suffix `x` on string literal", "1:18-1:25 failed to parse path: \"a::B\""}},
        DiagnosticCase{"BadPath", R"(#[vekta(crate = "a b")] struct S;)", {"1:17-1:22 failed to parse path: \"a b\""}},
        DiagnosticCase{
            "BadType", R"(#[vekta(into = "1 +\"")] struct S;)", {"1:16-1:23 failed to parse type: into = \"1 +\\\"\""}},
        DiagnosticCase{"RenameAllFieldsOnAStruct",
                       R"(#[vekta(rename_all_fields = "bogus")] struct S;)",
                       {"1:9-1:36 #[vekta(rename_all_fields)] can only be used on enums"}},
        DiagnosticCase{"EmptyListSaysNothing", R"(#[vekta()] struct S;)", {}},
        DiagnosticCase{"TagOnATupleStruct",
                       R"(#[vekta(tag = "t")] struct S(u8, u8);)",
                       {"1:9-1:18 #[vekta(tag = \"...\")] can only be used on enums and structs with named fields"}},
        DiagnosticCase{"ContentOnAStruct",
                       R"(#[vekta(content = "c")] struct S { a: u8 })",
                       {"1:9-1:22 #[vekta(content = \"...\")] can only be used on enums"}},
        DiagnosticCase{"UntaggedOnAStruct",
                       R"(#[vekta(untagged, tag = "t")] struct S { a: u8 })",
                       {"1:9-1:17 #[vekta(untagged)] can only be used on enums"}},
        DiagnosticCase{"DefaultOnAUnitStructHasNoSpan",
                       R"(#[vekta(default)] struct S;)",
                       {"0:0-0:0 #[vekta(default)] can only be used on structs that have fields"}},
        DiagnosticCase{"DefaultPathOnAUnitStruct",
                       R"(#[vekta(default = "f")] struct S;)",
                       {"1:9-1:22 #[vekta(default = \"...\")] can only be used on structs that have fields"}},
        DiagnosticCase{"DefaultOnAnEnum",
                       R"(#[vekta(default)] enum E { A })",
                       {"1:9-1:16 #[vekta(default)] can only be used on structs"}},
        DiagnosticCase{"DefaultPathOnAnEnum",
                       R"(#[vekta(default = "f")] enum E { A })",
                       {"1:9-1:22 #[vekta(default = \"...\")] can only be used on structs"}},
        DiagnosticCase{"DefaultValueErrorComesAlone",
                       R"(#[vekta(default = 1)] enum E { A })",
                       {"1:19-1:20 expected vekta default attribute to be a string: `default = \"...\"`"}},
        DiagnosticCase{"ContentWithoutTag",
                       R"(#[vekta(content = "c")] enum E { A })",
                       {"1:9-1:16 #[vekta(tag = \"...\", content = \"...\")] must be used together"}},
        DiagnosticCase{"TagWithATupleVariant",
                       R"(#[vekta(tag = "t")] enum E { N(u8), V(u8, u8), W(u8, u8) })",
                       {"1:37-1:46 #[vekta(tag = \"...\")] cannot be used with tuple variants"}},
        DiagnosticCase{"UntaggedAndTag",
                       R"(#[vekta(untagged, tag = "t")] enum E { A })",
                       {"1:9-1:17 enum cannot be both untagged and internally tagged",
                        "1:19-1:22 enum cannot be both untagged and internally tagged"}},
        DiagnosticCase{"UntaggedAndContent",
                       R"(#[vekta(content = "c", untagged)] enum E { A })",
                       {"1:24-1:32 untagged enum cannot have #[vekta(content = \"...\")]",
                        "1:9-1:16 untagged enum cannot have #[vekta(content = \"...\")]"}},
        DiagnosticCase{"UntaggedTagAndContent",
                       R"(#[vekta(untagged, tag = "t", content = "c")] enum E { A })",
                       {"1:9-1:17 untagged enum cannot have #[vekta(tag = \"...\", content = \"...\")]",
                        "1:19-1:22 untagged enum cannot have #[vekta(tag = \"...\", content = \"...\")]",
                        "1:30-1:37 untagged enum cannot have #[vekta(tag = \"...\", content = \"...\")]"}},
        DiagnosticCase{"FieldIdentifierOnAStruct",
                       R"(#[vekta(field_identifier)] struct S;)",
                       {"1:28-1:34 #[vekta(field_identifier)] can only be used on an enum"}},
        DiagnosticCase{"VariantIdentifierOnAUnion",
                       R"(#[vekta(variant_identifier)] union U { a: u8 })",
                       {"1:30-1:35 #[vekta(variant_identifier)] can only be used on an enum",
                        "1:1-1:47 Vekta does not support derive for unions"}},
        DiagnosticCase{"BothIdentifierKinds",
                       R"(#[vekta(field_identifier, variant_identifier)] struct S;)",
                       {"1:9-1:25 #[vekta(field_identifier)] and #[vekta(variant_identifier)] cannot both be set",
                        "1:27-1:45 #[vekta(field_identifier)] and #[vekta(variant_identifier)] cannot both be set"}},
        DiagnosticCase{"WalkErrorsThenTagThenIdentifier",
                       R"(#[vekta(content = "c", field_identifier, variant_identifier, typo)] enum E { A })",
                       {"1:62-1:66 unknown vekta container attribute `typo`",
                        "1:9-1:16 #[vekta(tag = \"...\", content = \"...\")] must be used together",
                        "1:24-1:40 #[vekta(field_identifier)] and #[vekta(variant_identifier)] cannot both be set",
                        "1:42-1:60 #[vekta(field_identifier)] and #[vekta(variant_identifier)] cannot both be set"}},
        DiagnosticCase{"NonExhaustiveIsNotAKey",
                       R"(#[vekta(non_exhaustive)] struct S;)",
                       {"1:9-1:23 unknown vekta container attribute `non_exhaustive`"}},
        DiagnosticCase{"DuplicateFlag",
                       R"(#[vekta(transparent, transparent)] struct S(u8);)",
                       {"1:22-1:33 duplicate vekta attribute `transparent`"}}),
    [](const ::testing::TestParamInfo<DiagnosticCase>& info) { return std::string(info.param.name); });

// The duplicate cases follow from which slots a key fills. `skip` fills both skip slots, so a
// later `skip_deserializing` is reported; `with` fills two function slots, so writing it twice
// gives two messages at the same place. Deserialize names of a variant are collected instead, so
// two of them are no error. In UnknownFieldKey the doubled `flatten` goes unreported because
// `typo` has already ended that list. VariantErrorsBeforeTheirFields fixes the walk: variant A,
// its field, then variant B.
INSTANTIATE_TEST_SUITE_P(
    VariantAndField, Diagnostics,
    ::testing::Values(DiagnosticCase{"UnknownVariantKey",
                                     R"(enum E { #[vekta(serialise)] A })",
                                     {"1:18-1:27 unknown vekta variant attribute `serialise`"}},
                      DiagnosticCase{"SkipThenSkipDeserializing",
                                     R"(enum E { #[vekta(skip)] #[vekta(skip_deserializing)] A })",
                                     {"1:33-1:51 duplicate vekta attribute `skip_deserializing`"}},
                      DiagnosticCase{"VariantSerializeRenameTwice",
                                     R"(enum E { #[vekta(rename = "a", rename = "b")] A })",
                                     {"1:32-1:38 duplicate vekta attribute `rename`"}},
                      DiagnosticCase{"VariantDeserializeRenamesNeverDuplicate",
                                     R"(enum E { #[vekta(rename(deserialize = "x", deserialize = "y"))] A })",
                                     {}},
                      DiagnosticCase{"BorrowOnATupleVariant",
                                     R"(enum E<'a> { #[vekta(borrow)] V(&'a u8, u8) })",
                                     {"1:14-1:44 #[vekta(borrow)] may only be used on newtype variants"}},
                      DiagnosticCase{"BorrowValueErrorBeforeShapeError",
                                     R"(enum E { #[vekta(borrow = "")] V })",
                                     {"1:27-1:29 at least one lifetime must be borrowed",
                                      "1:10-1:33 #[vekta(borrow)] may only be used on newtype variants"}},
                      DiagnosticCase{"VariantWithDuplicates",
                                     R"(enum E { #[vekta(with = "m", deserialize_with = "f")] A })",
                                     {"1:30-1:46 duplicate vekta attribute `deserialize_with`"}},
                      DiagnosticCase{"UnknownFieldKey",
                                     R"(struct S { #[vekta(skip, typo, flatten, flatten)] a: u8 })",
                                     {"1:26-1:30 unknown vekta field attribute `typo`"}},
                      DiagnosticCase{"SkipThenSkipSerializing",
                                     R"(struct S { #[vekta(skip, skip_serializing)] a: u8 })",
                                     {"1:26-1:42 duplicate vekta attribute `skip_serializing`"}},
                      DiagnosticCase{"WithThenSerializeWith",
                                     R"(struct S { #[vekta(with = "m", serialize_with = "f")] a: u8 })",
                                     {"1:32-1:46 duplicate vekta attribute `serialize_with`"}},
                      DiagnosticCase{"FlattenTwice",
                                     R"(struct S { #[vekta(flatten, flatten)] a: u8 })",
                                     {"1:29-1:36 duplicate vekta attribute `flatten`"}},
                      DiagnosticCase{"BorrowMissingLifetime",
                                     R"(struct S<'a> { #[vekta(borrow = "'b")] x: &'a str })",
                                     {"1:16-1:50 field `x` does not have lifetime 'b"}},
                      DiagnosticCase{"BorrowWithoutLifetimes",
                                     R"(struct S { #[vekta(borrow)] n: u32 })",
                                     {"1:12-1:35 field `n` has no lifetimes to borrow"}},
                      DiagnosticCase{"TupleFieldNamedByPosition",
                                     R"(struct S(u8, #[vekta(borrow)] u32);)",
                                     {"1:14-1:34 field `1` has no lifetimes to borrow"}},
                      DiagnosticCase{"DuplicateBorrowedLifetime",
                                     R"(struct S<'a> { #[vekta(borrow = "'a + 'a")] x: &'a str })",
                                     {"1:33-1:42 duplicate borrowed lifetime `'a`"}},
                      DiagnosticCase{
                          "TrailingPlusIsAccepted", R"(struct S<'a> { #[vekta(borrow = "'a +")] x: &'a str })", {}},
                      DiagnosticCase{"BadLifetimes",
                                     R"(struct S<'a> { #[vekta(borrow = "a")] x: &'a str })",
                                     {"1:33-1:36 failed to parse borrowed lifetimes: \"a\""}},
                      DiagnosticCase{"FieldBorrowInsideABorrowingVariant",
                                     R"(enum E<'a> { #[vekta(borrow)] V(#[vekta(borrow)] &'a str) })",
                                     {"1:41-1:47 duplicate vekta attribute `borrow`"}},
                      DiagnosticCase{"VariantBorrowNamesAMissingLifetime",
                                     R"(enum E<'a> { #[vekta(borrow = "'b")] V(&'a str) })",
                                     {"1:40-1:47 field `0` does not have lifetime 'b"}},
                      DiagnosticCase{"VariantBorrowOfATypeWithoutLifetimes",
                                     R"(enum E { #[vekta(borrow)] V(u8) })",
                                     {"1:29-1:31 field `0` has no lifetimes to borrow"}},
                      DiagnosticCase{"BorrowValueErrorBeforeTheTypeError",
                                     R"(struct S { #[vekta(borrow = "")] n: u32 })",
                                     {"1:29-1:31 at least one lifetime must be borrowed",
                                      "1:12-1:40 field `n` has no lifetimes to borrow"}},
                      DiagnosticCase{"WithTwiceReportsBothSlots",
                                     R"(enum E { #[vekta(with = "m")] #[vekta(with = "n")] A })",
                                     {"1:39-1:43 duplicate vekta attribute `serialize_with`",
                                      "1:39-1:43 duplicate vekta attribute `deserialize_with`"}},
                      DiagnosticCase{"PathWithTwoPaths",
                                     R"(struct S { #[vekta(with = "m n")] a: u8 })",
                                     {"1:27-1:32 failed to parse path: \"m n\""}},
                      DiagnosticCase{"VariantErrorsBeforeTheirFields",
                                     R"(enum E { #[vekta(typo)] A(#[vekta(typo)] u8), #[vekta(typo)] B })",
                                     {"1:18-1:22 unknown vekta variant attribute `typo`",
                                      "1:35-1:39 unknown vekta field attribute `typo`",
                                      "1:55-1:59 unknown vekta variant attribute `typo`"}}),
    [](const ::testing::TestParamInfo<DiagnosticCase>& info) { return std::string(info.param.name); });

// The parser's own stop errors: their wording is the parser's, their place
// and their effect on the list are fixed.
TEST(AttrWalk, ParserErrorsStopOnlyTheirOwnList) {
  struct Case {
    const char* source;
    // Only the place is given, since the text after it may change with the parser.
    const char* where;  // start-end of the one error
  };
  // Each source has a broken first attribute and a good `rename = "A"` in a second one, so the
  // name A proves that the walk went on. The ranges show what the parser can point at: the `=`
  // after a flag is 1:29-1:30, an empty `()` is 1:15-1:17, and `rename = ` with nothing behind it
  // is blamed on the whole parenthesised list, 1:8-1:19.
  const Case cases[] = {
      {R"(#[vekta(deny_unknown_fields = true)] #[vekta(rename = "A")] struct S;)", "1:29-1:30"},
      {R"(#[vekta(rename)] #[vekta(rename = "A")] struct S;)", "1:8-1:16"},
      {R"(#[vekta(rename, x)] #[vekta(rename = "A")] struct S;)", "1:15-1:16"},
      {R"(#[vekta(rename())] #[vekta(rename = "A")] struct S;)", "1:15-1:17"},
      {R"(#[vekta("x")] #[vekta(rename = "A")] struct S;)", "1:9-1:12"},
      {R"(#[vekta(rename = )] #[vekta(rename = "A")] struct S;)", "1:8-1:19"},
      {R"(#[vekta] #[vekta(rename = "A")] struct S;)", "1:3-1:8"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Derived> d = derive(c.source);
    // Must be an ASSERT: the next line reads errors[0], which does not exist if nothing was
    // reported.
    ASSERT_EQ(d->errors.size(), 1u) << c.source;
    // Cuts the message at its first space, so "1:29-1:30 ..." is compared as "1:29-1:30". The full
    // message is still printed on failure.
    EXPECT_EQ(d->errors[0].substr(0, d->errors[0].find(' ')), c.where) << c.source << "\n" << d->errors[0];
    EXPECT_EQ(d->attrs().name().serialize_name().value, "A") << c.source;
  }

  // Keys before the stop keep their effect.
  std::unique_ptr<Derived> d = derive(R"(#[vekta(deny_unknown_fields = true)] struct S;)");
  // The stop falls on the `=` at column 29, after the flag word has been read, so the flag is
  // already set although its own entry is the faulty one.
  EXPECT_TRUE(d->attrs().deny_unknown_fields());
}

// ---------------------------------------------------------------------------
// Container settings

TEST(ContainerAttrs, Defaults) {
  // An item without attributes shows the value of each setting when nobody wrote it. The raw
  // identifier `r#type` also checks that the default name loses its `r#` prefix and becomes
  // `type`.
  std::unique_ptr<Derived> d = derive("struct r#type<T> { a: T }");
  ASSERT_TRUE(d->errors.empty());
  const attr::Container& c = d->attrs();
  EXPECT_EQ(c.name().serialize_name().value, "type");
  EXPECT_EQ(c.name().deserialize_name().value, "type");
  EXPECT_FALSE(c.name().serialize_renamed);
  EXPECT_TRUE(c.name().aliases().empty());
  EXPECT_FALSE(c.transparent());
  EXPECT_FALSE(c.deny_unknown_fields());
  EXPECT_TRUE(c.default_().is_none());
  EXPECT_EQ(c.rename_all_rules().serialize, RenameRule::None);
  EXPECT_EQ(c.rename_all_fields_rules().deserialize, RenameRule::None);
  // An absent bound is an empty optional, which differs from a bound that was written with no
  // predicates; the Bounds test covers that second state.
  EXPECT_FALSE(c.ser_bound().has_value());
  EXPECT_FALSE(c.de_bound().has_value());
  EXPECT_TRUE(c.tag().is_external());
  EXPECT_EQ(c.type_from(), nullptr);
  EXPECT_EQ(c.type_try_from(), nullptr);
  EXPECT_EQ(c.type_into(), nullptr);
  EXPECT_EQ(c.remote(), nullptr);
  EXPECT_EQ(c.identifier(), attr::Identifier::None);
  EXPECT_EQ(c.custom_vekta_path(), nullptr);
  // Without a `crate` key custom_vekta_path() is null, yet vekta_path() still yields a usable
  // path, the single word `_vekta`. That word comes from no source text, so its span is the call
  // site and it has no leading `::`.
  syntax::Path lib = c.vekta_path();
  EXPECT_EQ(squeeze(syntax::tokens_of(lib)), "_vekta");
  EXPECT_TRUE(lib.segments.items[0].ident.span.is_call_site());
  EXPECT_FALSE(lib.leading_colon.has_value());
  EXPECT_FALSE(c.is_packed());
  EXPECT_FALSE(c.expecting().has_value());
  EXPECT_FALSE(c.non_exhaustive());
}

TEST(ContainerAttrs, KeysTakeEffect) {
  // The keys are spread over three attributes to show that settings from separate attributes add
  // up on one container. The two-sided `rename` gives each direction its own name, while the plain
  // `rename_all` string sets both directions.
  std::unique_ptr<Derived> d = derive(
      R"(#[vekta(rename(serialize = "Out", deserialize = "In"), deny_unknown_fields, default = "make")]
         #[vekta(rename_all = "camelCase", bound(serialize = "T: X"), expecting = "a \"thing\"")]
         #[vekta(from = "Vec<T>", try_from = "u8", into = "String", crate = "my::lib")]
         struct S<T> { a: T })");
  ASSERT_EQ(d->errors.size(), 1u);  // from together with try_from, a validation check
  const attr::Container& c = d->attrs();
  EXPECT_EQ(c.name().serialize_name().value, "Out");
  EXPECT_EQ(c.name().deserialize_name().value, "In");
  EXPECT_TRUE(c.name().serialize_renamed && c.name().deserialize_renamed);
  EXPECT_TRUE(c.name().aliases().empty());
  EXPECT_TRUE(c.deny_unknown_fields());
  // Stops the test before path() is read for a default that is not of the path kind.
  ASSERT_EQ(c.default_().kind(), attr::Default::Kind::Path);
  EXPECT_EQ(printed(c.default_().path()), "make");
  EXPECT_EQ(c.rename_all_rules().serialize, RenameRule::CamelCase);
  EXPECT_EQ(c.rename_all_rules().deserialize, RenameRule::CamelCase);
  ASSERT_TRUE(c.ser_bound().has_value());
  ASSERT_EQ(c.ser_bound()->size(), 1u);
  EXPECT_EQ(squeeze(syntax::tokens_of((*c.ser_bound())[0])), "T:X");
  // `bound(serialize = ...)` writes one side, so the deserialize bound must still count as
  // unwritten, not as empty.
  EXPECT_FALSE(c.de_bound().has_value());
  // The stored text is the value of the literal with its escapes resolved: the source writes
  // \"thing\" and the setting holds plain quotes.
  EXPECT_EQ(c.expecting(), std::optional<std::string>("a \"thing\""));
  EXPECT_EQ(printed(c.type_from()), "Vec<T>");
  EXPECT_EQ(printed(c.type_try_from()), "u8");
  EXPECT_EQ(printed(c.type_into()), "String");
  EXPECT_EQ(printed(c.custom_vekta_path()), "my::lib");
  EXPECT_EQ(squeeze(syntax::tokens_of(c.vekta_path())), "my::lib");
  // The struct's field follows the container rule.
  EXPECT_EQ(d->field(0).name().serialize_name().value, "a");
}

TEST(ContainerAttrs, ValuesFromLiteralsCarryTheLiteralSpan) {
  // The two literals start at columns 18 and 32. The name must report the first, and the tokens
  // parsed out of "a::B" must report the second, so that a later message about a value leads back
  // to the text the user wrote.
  std::unique_ptr<Derived> d = derive(R"(#[vekta(rename = "A", remote = "a::B")] struct S;)");
  ASSERT_TRUE(d->errors.empty());
  const Name& name = d->attrs().name().serialize_name();
  EXPECT_EQ(position(d->map, name.span, false), "1:18");
  // Every token of a parsed value points at its literal.
  for (const syntax::TokenTree& tree : syntax::tokens_of(*d->attrs().remote())) {
    EXPECT_EQ(position(d->map, tree.span(), false), "1:32");
  }
}

TEST(ContainerAttrs, RepeatedSideFallsBackToTheItemName) {
  // A side repeated inside one two-sided list loses its value altogether: serialize was given "a"
  // and "c" and ends as the item name S, not marked as renamed. The deserialize side of the same
  // list is untouched and keeps "b". This differs from repeating the key across attributes, where
  // the first value stays.
  std::unique_ptr<Derived> d =
      derive(R"(#[vekta(rename(serialize = "a", deserialize = "b", serialize = "c"))] struct S;)");
  EXPECT_EQ(d->errors, std::vector<std::string>{"1:52-1:61 duplicate vekta attribute `rename`"});
  EXPECT_EQ(d->attrs().name().serialize_name().value, "S");
  EXPECT_FALSE(d->attrs().name().serialize_renamed);
  EXPECT_EQ(d->attrs().name().deserialize_name().value, "b");
}

TEST(ContainerAttrs, FirstDuplicateWins) {
  // One plain `rename` fills the serialize and the deserialize slot. The second attribute finds
  // both full, which is why DuplicateAcrossAttributes expects its message twice, and neither slot
  // changes.
  std::unique_ptr<Derived> d = derive(R"(#[vekta(rename = "a")] #[vekta(rename = "b")] struct S;)");
  EXPECT_EQ(d->attrs().name().serialize_name().value, "a");
  EXPECT_EQ(d->attrs().name().deserialize_name().value, "a");
}

TEST(ContainerAttrs, KeysAfterAnUnknownKeyAreNotRead) {
  // The unknown key ends the first list, so "A" never fills the name slots. "B" then takes them as
  // the first value, without a duplicate message.
  std::unique_ptr<Derived> d = derive(R"(#[vekta(typo, rename = "A")] #[vekta(rename = "B")] struct S;)");
  EXPECT_EQ(d->attrs().name().serialize_name().value, "B");
  EXPECT_EQ(d->attrs().name().deserialize_name().value, "B");
}

// A key that fills a slot someone else filled first changes nothing, also
// when the key fills two slots at once.
TEST(FieldAttrs, DuplicatesKeepTheFirstValue) {
  // The raw string keeps its line breaks and indentation, and the expected positions below count
  // both: 2:32 means the second line of this text. Indenting the text differently moves every one
  // of those columns.
  std::unique_ptr<Derived> d = derive(
      R"(#[vekta(remote = "R")] struct S {
           #[vekta(with = "m", serialize_with = "f", skip, skip_serializing)] a: u8,
           #[vekta(deserialize_with = "g")] #[vekta(with = "m", getter = "x", getter = "y")] b: u8,
         })");
  // On field `a`, `with` and `skip` have each filled two slots before the narrower keys arrive, so
  // those are the duplicates. On field `b` the order is turned round: `deserialize_with` comes
  // first, so the later `with` is reported for that slot alone.
  EXPECT_EQ(d->errors, (std::vector<std::string>{"2:32-2:46 duplicate vekta attribute `serialize_with`",
                                                 "2:60-2:76 duplicate vekta attribute `skip_serializing`",
                                                 "3:53-3:57 duplicate vekta attribute `deserialize_with`",
                                                 "3:79-3:85 duplicate vekta attribute `getter`"}));
  EXPECT_EQ(printed(d->field(0).serialize_with()), "m::serialize");
  EXPECT_EQ(printed(d->field(0).deserialize_with()), "m::deserialize");
  EXPECT_TRUE(d->field(0).skip_serializing() && d->field(0).skip_deserializing());
  // A key that fills two slots is not dropped as a whole when one is taken. `with = "m"` still
  // supplies m::serialize here, while the deserialize slot keeps the earlier `g`.
  EXPECT_EQ(printed(d->field(1).serialize_with()), "m::serialize");
  EXPECT_EQ(printed(d->field(1).deserialize_with()), "g");
  EXPECT_EQ(printed(d->field(1).getter()), "x");

  // Assigning to `d` frees the previous model, so no reference from the struct above may be used
  // from here on.
  d = derive(R"(enum E { #[vekta(skip)] #[vekta(skip_deserializing, other, other)] A })");
  // One message is for `skip_deserializing` after `skip`, the other for the second `other`. A
  // repeated flag is an error, but the flag itself stays set.
  EXPECT_EQ(d->errors.size(), 2u);
  EXPECT_TRUE(d->variant(0).skip_serializing() && d->variant(0).skip_deserializing() && d->variant(0).other());
}

TEST(ContainerAttrs, RenameAllSides) {
  // Naming one side leaves the other without a rule, while the plain string form applies to both.
  // An enum is used because `rename_all_fields` is rejected on a struct.
  std::unique_ptr<Derived> d =
      derive(R"(#[vekta(rename_all(deserialize = "kebab-case"), rename_all_fields = "UPPERCASE")] enum E { A })");
  ASSERT_TRUE(d->errors.empty());
  EXPECT_EQ(d->attrs().rename_all_rules().serialize, RenameRule::None);
  EXPECT_EQ(d->attrs().rename_all_rules().deserialize, RenameRule::KebabCase);
  EXPECT_EQ(d->attrs().rename_all_fields_rules().serialize, RenameRule::UpperCase);
  EXPECT_EQ(d->attrs().rename_all_fields_rules().deserialize, RenameRule::UpperCase);
}

TEST(ContainerAttrs, SuffixedLiteralStillSuppliesItsText) {
  // Each suffix costs one message, but the text in front of it is still used, so the name is "a"
  // and the tag is "t". That holds for plain string values; a suffixed path fails its parse as
  // well, as SuffixedPathFailsItsParse shows.
  std::unique_ptr<Derived> d = derive(R"(#[vekta(rename = "a"s, tag = "t"x)] struct S { f: u8 })");
  EXPECT_EQ(d->errors.size(), 2u);
  EXPECT_EQ(d->attrs().name().serialize_name().value, "a");
  EXPECT_EQ(d->attrs().tag().tag(), "t");
}

TEST(ContainerAttrs, InvisibleGroupsAroundAValueAreLookedThrough) {
  // `rename = $name` expanded from a macro.
  syntax::SourceMap map;
  syntax::TokenStream inner = syntax::lex(R"(rename = "x")", map).value();
  syntax::TokenStream wrapped;
  // Copies the tokens of `rename = "x"` one by one and puts just the literal into a group without
  // delimiters. The group takes the literal's span, as a substituted macro argument is meant to
  // look here.
  for (size_t i = 0; i < inner.size(); ++i) {
    if (inner[i].is_literal()) {
      syntax::TokenStream lit;
      lit.push(inner[i]);
      wrapped.push_group(syntax::Delimiter::None, lit, inner[i].span());
    } else {
      wrapped.push(inner[i]);
    }
  }
  syntax::TokenStream item = syntax::lex("#[vekta()] struct S;", map).value();
  syntax::DeriveInput input = syntax::parse_derive_input(item).value();
  // Lexing text cannot produce an invisible group, so the item is parsed with an empty
  // `#[vekta()]` first and its token list is replaced afterwards. This has to happen before
  // from_ast() reads the attributes.
  input.attrs[0].list_tokens = wrapped;
  Ctxt cx;
  attr::Container c = attr::Container::from_ast(cx, input);
  // derive() is bypassed here, so there is no `errors` list; an empty result from check() is what
  // shows that no diagnostic was recorded.
  EXPECT_FALSE(cx.check().has_value());
  EXPECT_EQ(c.name().serialize_name().value, "x");
}

TEST(ContainerAttrs, Representation) {
  struct Case {
    const char* source;
    attr::TagType::Kind kind;
    const char* tag;
    const char* content;
  };
  // The representation is chosen once all keys are known: `content` may stand before `tag`, even
  // in another attribute, and the pair still gives Adjacent. A struct with named fields may carry
  // a tag, a tuple struct may not. The rejected rows look only at the resulting kind, as their
  // messages are checked in the Diagnostics tables.
  const Case cases[] = {
      {"enum E { A }", attr::TagType::Kind::External, "", ""},
      {R"(#[vekta(untagged)] enum E { A })", attr::TagType::Kind::Untagged, "", ""},
      {R"(#[vekta(tag = "t")] enum E { A, N(u8), S { x: u8 } })", attr::TagType::Kind::Internal, "t", ""},
      {R"(#[vekta(tag = "t")] struct S { x: u8 })", attr::TagType::Kind::Internal, "t", ""},
      {R"(#[vekta(content = "c")] #[vekta(tag = "t")] enum E { A })", attr::TagType::Kind::Adjacent, "t", "c"},
      // Rejected combinations fall back to the external representation.
      {R"(#[vekta(untagged, tag = "t")] enum E { A })", attr::TagType::Kind::External, "", ""},
      {R"(#[vekta(content = "c")] enum E { A })", attr::TagType::Kind::External, "", ""},
      {R"(#[vekta(tag = "t")] struct S(u8);)", attr::TagType::Kind::External, "", ""},
      // A rejected tuple variant still leaves the enum internally tagged.
      {R"(#[vekta(tag = "t")] enum E { V(u8, u8) })", attr::TagType::Kind::Internal, "t", ""},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Derived> d = derive(c.source);
    const attr::TagType& tag = d->attrs().tag();
    EXPECT_EQ(tag.kind(), c.kind) << c.source;
    EXPECT_EQ(tag.tag(), c.tag) << c.source;
    EXPECT_EQ(tag.content(), c.content) << c.source;
  }
}

TEST(ContainerAttrs, Identifier) {
  EXPECT_EQ(derive(R"(#[vekta(field_identifier)] enum E { A })")->attrs().identifier(), attr::Identifier::Field);
  EXPECT_EQ(derive(R"(#[vekta(variant_identifier)] enum E { A })")->attrs().identifier(), attr::Identifier::Variant);
  // A rejected identifier key leaves None, so later code does not meet an identifier setting on a
  // struct. The enum with both keys ends the same way; neither of the two wins.
  EXPECT_EQ(derive(R"(#[vekta(field_identifier)] struct S;)")->attrs().identifier(), attr::Identifier::None);
  EXPECT_EQ(derive(R"(#[vekta(field_identifier, variant_identifier)] enum E { A })")->attrs().identifier(),
            attr::Identifier::None);
}

TEST(ContainerAttrs, Default) {
  EXPECT_TRUE(derive(R"(#[vekta(default)] struct S { a: u8 })")->attrs().default_().is_default());
  // What counts is the form of the struct, not the number of its fields: `struct S();` has none
  // and may still take a default, while the unit form `struct S;` on the next line is refused and
  // stays at none.
  EXPECT_TRUE(derive(R"(#[vekta(default)] struct S();)")->attrs().default_().is_default());
  EXPECT_TRUE(derive(R"(#[vekta(default)] struct S;)")->attrs().default_().is_none());
  EXPECT_TRUE(derive(R"(#[vekta(default = "f")] enum E { A })")->attrs().default_().is_none());
}

TEST(ContainerAttrs, Remote) {
  std::unique_ptr<Derived> d = derive(R"(#[vekta(remote = "Self")] struct Local;)");
  // Guards the dereference of remote() further down.
  ASSERT_NE(d->attrs().remote(), nullptr);
  // `Self` in the path stands for the item being derived and is replaced by its name. Lowercase
  // `self::X` below is a module path and has to come through unchanged.
  EXPECT_EQ(printed(d->attrs().remote()), "Local");
  // The item's own identifier, with its span.
  EXPECT_EQ(position(d->map, d->attrs().remote()->segments.items[0].ident.span, false), "1:34");
  EXPECT_EQ(printed(derive(R"(#[vekta(remote = "self::X")] struct L;)")->attrs().remote()), "self::X");
  EXPECT_EQ(printed(derive(R"(#[vekta(remote = "a::B<u8>")] struct L;)")->attrs().remote()), "a::B<u8>");
}

TEST(ContainerAttrs, OuterAttributes) {
  struct Case {
    const char* source;
    bool packed;
    bool non_exhaustive;
  };
  // `packed` counts inside a `repr` list with or without an argument, next to other entries too.
  // `non_exhaustive` counts only as a bare one-word attribute, so neither `non_exhaustive(x)` nor
  // `a::non_exhaustive` sets it. Forms of `repr` that are not lists are passed over.
  const Case cases[] = {
      {"#[repr(C, packed)] struct S { a: u8 }", true, false},
      {"#[repr(packed(4))] struct S { a: u8 }", true, false},
      {"#[repr(align(8))] struct S { a: u8 }", false, false},
      {"#[repr] #[repr = \"C\"] struct S { a: u8 }", false, false},
      {"#[non_exhaustive] struct S { a: u8 }", false, true},
      {"#[non_exhaustive(x)] struct S { a: u8 }", false, false},
      {"#[other(packed)] #[a::non_exhaustive] struct S { a: u8 }", false, false},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Derived> d = derive(c.source);
    // These attributes do not belong to vekta, so odd forms such as `#[repr = "C"]` must not give
    // a diagnostic.
    EXPECT_TRUE(d->errors.empty()) << c.source;
    EXPECT_EQ(d->attrs().is_packed(), c.packed) << c.source;
    EXPECT_EQ(d->attrs().non_exhaustive(), c.non_exhaustive) << c.source;
  }
}

TEST(ContainerAttrs, Bounds) {
  // A written but empty bound must stay distinguishable from no bound. Both optionals have a value
  // here and their lists are empty; the one-sided form below fills just the serialize side.
  std::unique_ptr<Derived> d = derive(R"(#[vekta(bound = "")] struct S;)");
  ASSERT_TRUE(d->attrs().ser_bound().has_value());
  ASSERT_TRUE(d->attrs().de_bound().has_value());
  EXPECT_TRUE(d->attrs().ser_bound()->empty());
  EXPECT_TRUE(d->attrs().de_bound()->empty());

  d = derive(R"(#[vekta(bound(serialize = ""))] struct S;)");
  EXPECT_TRUE(d->attrs().ser_bound().has_value());
  EXPECT_FALSE(d->attrs().de_bound().has_value());

  d = derive(R"(#[vekta(bound = "T: A, U: B<T>,")] struct S;)");
  // The trailing comma is accepted and adds no third predicate.
  ASSERT_EQ(d->attrs().de_bound()->size(), 2u);
  EXPECT_EQ(squeeze(syntax::tokens_of((*d->attrs().de_bound())[1])), "U:B<T>");

  // A value that is no string is a written, empty bound too.
  d = derive(R"(#[vekta(bound(deserialize = 5))] struct S;)");
  EXPECT_EQ(d->errors.size(), 1u);
  EXPECT_FALSE(d->attrs().ser_bound().has_value());
  ASSERT_TRUE(d->attrs().de_bound().has_value());
  EXPECT_TRUE(d->attrs().de_bound()->empty());

  // A failed list is a written, empty bound; the message is the parser's.
  d = derive(R"(#[vekta(bound = "T:: ")] struct S;)");
  ASSERT_EQ(d->errors.size(), 1u);
  // The range "1:17-1:23" is exactly nine characters long, so the cut leaves the wording out. The
  // number has to follow if the source changes and a column gets more or fewer digits.
  EXPECT_EQ(d->errors[0].substr(0, 9), "1:17-1:23");
  ASSERT_TRUE(d->attrs().ser_bound().has_value());
  EXPECT_TRUE(d->attrs().ser_bound()->empty());
}

// ---------------------------------------------------------------------------
// Variant settings

TEST(VariantAttrs, NamesAndAliases) {
  // `aliases` lists the names accepted on input, and the deserialize name itself is among them.
  // That is why a variant without any attribute already has one entry.
  struct Case {
    const char* variant;
    const char* ser;
    const char* de;
    std::vector<std::string> aliases;
  };
  // The first deserialize name wins and later ones become aliases. With `rename = "a"` and then
  // `rename(deserialize = "b")`, both directions are named "a" and the accepted names are a and b.
  // Two deserialize renames alone, x and y, give x with y as an alias, while the serialize name
  // still comes from the rule: BlueSky becomes blue_sky. `alias` adds an accepted name without
  // replacing the main one.
  const Case cases[] = {
      {"BlueSky", "blue_sky", "blue_sky", {"blue_sky"}},
      {R"(#[vekta(rename = "a", rename(deserialize = "b"))] A)", "a", "a", {"a", "b"}},
      {R"(#[vekta(rename = "a", rename = "b")] A)", "a", "a", {"a", "b"}},
      {R"(#[vekta(rename(deserialize = "x", deserialize = "y"))] BlueSky)", "blue_sky", "x", {"x", "y"}},
      {R"(#[vekta(alias = "z")] BlueSky)", "blue_sky", "blue_sky", {"blue_sky", "z"}},
      {R"(#[vekta(rename(serialize = "s"))] BlueSky)", "s", "blue_sky", {"blue_sky"}},
      {"r#Type", "type", "type", {"type"}},
  };
  for (const Case& c : cases) {
    // Each variant is placed in an enum with a snake_case rule, so the expected name shows whether
    // the rule was applied or overridden. Errors are not checked, because the row with two plain
    // renames does record a duplicate.
    std::string source = std::string(R"(#[vekta(rename_all = "snake_case")] enum E { )") + c.variant + " }";
    std::unique_ptr<Derived> d = derive(source);
    const attr::Variant& v = d->variant(0);
    EXPECT_EQ(v.name().serialize_name().value, c.ser) << source;
    EXPECT_EQ(v.name().deserialize_name().value, c.de) << source;
    EXPECT_EQ(texts(v.aliases()), c.aliases) << source;
  }
}

TEST(VariantAttrs, KeysTakeEffect) {
  std::unique_ptr<Derived> d = derive(
      R"(enum E {
           #[vekta(with = "m", bound = "T: X", rename_all(serialize = "UPPERCASE"))]
           #[vekta(skip, other, untagged)]
           A,
           #[vekta(serialize_with = "f", deserialize_with = "g::<u8>")]
           B,
         })");
  const attr::Variant& a = d->variant(0);
  // `with` names a module, and the builder appends `serialize` or `deserialize` to it.
  // `serialize_with` and `deserialize_with` on variant B name the functions themselves and are
  // taken as written.
  EXPECT_EQ(printed(a.serialize_with()), "m::serialize");
  EXPECT_EQ(printed(a.deserialize_with()), "m::deserialize");
  // The added segment points at the literal too.
  EXPECT_EQ(position(d->map, a.serialize_with()->path.segments.items.back().ident.span, false), "2:27");
  ASSERT_TRUE(a.ser_bound() && a.de_bound());
  EXPECT_EQ(a.ser_bound()->size(), 1u);
  EXPECT_EQ(a.rename_all_rules().serialize, RenameRule::UpperCase);
  EXPECT_EQ(a.rename_all_rules().deserialize, RenameRule::None);
  EXPECT_TRUE(a.skip_serializing() && a.skip_deserializing() && a.other() && a.untagged());
  const attr::Variant& b = d->variant(1);
  EXPECT_EQ(printed(b.serialize_with()), "f");
  EXPECT_EQ(printed(b.deserialize_with()), "g::<u8>");
  // Variant B follows a variant with nearly every flag set, so this also shows that settings do
  // not carry over from one variant to the next.
  EXPECT_FALSE(b.skip_serializing() || b.other() || b.untagged() || b.ser_bound());
}

TEST(VariantAttrs, BorrowPassesToTheNewtypeField) {
  // The lifetimes end up on the field inside the variant. A bare `borrow` takes every lifetime
  // found in the field's type, so A gets 'a and 'b; a named one takes just what it lists, so B
  // gets 'a. C has the same type as B and no key, and borrows nothing.
  std::unique_ptr<Derived> d = derive(
      R"(enum E<'a, 'b> {
           #[vekta(borrow)] A(&'a Wrapper<'a, 'b>),
           #[vekta(borrow = "'a")] B(Wrapper<'a, 'b>),
           C(Wrapper<'a, 'b>),
         })");
  ASSERT_TRUE(d->errors.empty());
  EXPECT_EQ(texts(d->variant_field(0, 0).borrowed_lifetimes()), (std::vector<std::string>{"'a", "'b"}));
  EXPECT_EQ(texts(d->variant_field(1, 0).borrowed_lifetimes()), (std::vector<std::string>{"'a"}));
  EXPECT_TRUE(d->variant_field(2, 0).borrowed_lifetimes().empty());
}

// ---------------------------------------------------------------------------
// Field settings

TEST(FieldAttrs, NamesFollowRulesUnlessRenamed) {
  // Fields follow the same naming scheme as variants: my_field becomes myField, and an explicit
  // rename is not changed by the rule. On third_field both renames are for deserializing, so "a"
  // becomes the name, "b" an extra accepted name, and the serialize name is still thirdField.
  std::unique_ptr<Derived> d = derive(
      R"(#[vekta(rename_all = "camelCase")] struct S {
           my_field: u8,
           #[vekta(rename = "x")] other_field: u8,
           #[vekta(rename(deserialize = "a"), rename(deserialize = "b"))] third_field: u8,
           #[vekta(alias = "a")] a: u8,
           #[vekta(alias = "z", alias = "z")] r#type: u8,
         })");
  ASSERT_TRUE(d->errors.empty());
  EXPECT_EQ(d->field(0).name().serialize_name().value, "myField");
  EXPECT_EQ(texts(d->field(0).aliases()), (std::vector<std::string>{"myField"}));
  EXPECT_EQ(d->field(1).name().deserialize_name().value, "x");
  EXPECT_EQ(texts(d->field(1).aliases()), (std::vector<std::string>{"x"}));
  EXPECT_EQ(d->field(2).name().serialize_name().value, "thirdField");
  EXPECT_EQ(d->field(2).name().deserialize_name().value, "a");
  EXPECT_EQ(texts(d->field(2).aliases()), (std::vector<std::string>{"a", "b"}));
  // An alias equal to the final name keeps the alias literal's span.
  ASSERT_EQ(d->field(3).aliases().size(), 1u);
  EXPECT_EQ(position(d->map, d->field(3).aliases().begin()->span, false), "5:28");
  // `z` is written twice and kept once, without a diagnostic. The check after this one shows which
  // literal survived: column 28 is the first of the two.
  EXPECT_EQ(texts(d->field(4).aliases()), (std::vector<std::string>{"type", "z"}));
  EXPECT_EQ(position(d->map, d->field(4).aliases().rbegin()->span, false), "6:28");
}

TEST(FieldAttrs, TupleFieldsAreNamedByPosition) {
  // The third field is named "2", as positions count from 0, and the UPPERCASE rule has no letters
  // to change. The name stands nowhere in the source, so its span is the call site.
  std::unique_ptr<Derived> d = derive(R"(#[vekta(rename_all = "UPPERCASE")] struct S(u8, u8, u8);)");
  const Name& name = d->field(2).name().serialize_name();
  EXPECT_EQ(name.value, "2");
  EXPECT_TRUE(name.span.is_call_site());
}

TEST(FieldAttrs, KeysTakeEffect) {
  std::unique_ptr<Derived> d = derive(
      R"(#[vekta(remote = "R")] struct S {
           #[vekta(skip_serializing_if = "Option::is_none", with = "m", bound(deserialize = "T: D"))]
           #[vekta(getter = "R::a", flatten, default)]
           a: u8,
         })");
  // Stops the test at the first unexpected message, so that the checks below always look at
  // settings from an error-free build.
  ASSERT_TRUE(d->errors.empty());
  const attr::Field& f = d->field(0);
  EXPECT_EQ(printed(f.skip_serializing_if()), "Option::is_none");
  EXPECT_EQ(printed(f.serialize_with()), "m::serialize");
  EXPECT_EQ(printed(f.deserialize_with()), "m::deserialize");
  EXPECT_FALSE(f.ser_bound().has_value());
  ASSERT_TRUE(f.de_bound().has_value());
  EXPECT_EQ(printed(f.getter()), "R::a");
  EXPECT_TRUE(f.flatten());
  EXPECT_TRUE(f.default_().is_default());
  // `skip_serializing_if` is a condition and must not switch on the unconditional skip flag. The
  // transparent flag stays off as well; MarkTransparent shows how it is set.
  EXPECT_FALSE(f.skip_serializing() || f.skip_deserializing() || f.transparent());
}

TEST(FieldAttrs, SkippedFieldsGetAnImpliedDefault) {
  struct Case {
    const char* source;
    attr::Default::Kind kind;
  };
  // A field that is not read from the input needs a value from somewhere, so skipping
  // deserialization implies a default. An explicit path on the field is kept, and a default on the
  // container leaves the field at None. `skip_serializing` alone implies nothing, since the field
  // is still read.
  const Case cases[] = {
      {R"(struct S { #[vekta(skip_deserializing)] x: u8 })", attr::Default::Kind::Default},
      {R"(struct S { #[vekta(skip)] x: u8 })", attr::Default::Kind::Default},
      {R"(struct S { #[vekta(skip_deserializing, default = "f")] x: u8 })", attr::Default::Kind::Path},
      {R"(#[vekta(default)] struct S { #[vekta(skip_deserializing)] x: u8 })", attr::Default::Kind::None},
      {R"(struct S { #[vekta(skip_serializing)] x: u8 })", attr::Default::Kind::None},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Derived> d = derive(c.source);
    EXPECT_TRUE(d->errors.empty()) << c.source;
    EXPECT_EQ(d->field(0).default_().kind(), c.kind) << c.source;
  }
}

TEST(FieldAttrs, BorrowedLifetimes) {
  // `deserialize_with` belongs in the table because borrowing can also choose a function: a
  // borrowed Cow of str or of bytes gets a helper of its own.
  struct Case {
    const char* field;
    std::vector<std::string> lifetimes;
    const char* deserialize_with;
  };
  // Without a key, only a shared reference to `str` or `[u8]`, bare or directly inside one Option,
  // borrows; `mut`, Box or a second Option rules it out. With `borrow`, type arguments, arrays,
  // tuples, qualified paths and associated types are searched, but not function pointers, so 'e is
  // missing. Macro tokens are searched too, including nested groups. A lifetime named in the key
  // is recorded even if the type lacks it, as 'b on `Cow<'a, str>`, and a function the user wrote
  // beats the implied helper.
  const Case cases[] = {
      {"s: &'a str", {"'a"}, "<none>"},
      {"s: &'a [u8]", {"'a"}, "<none>"},
      {"s: Option<&'a [u8]>", {"'a"}, "<none>"},
      {"s: core::option::Option<&'a str>", {"'a"}, "<none>"},
      {"s: &'a mut str", {}, "<none>"},
      {"s: &'a String", {}, "<none>"},
      {"s: Box<&'a str>", {}, "<none>"},
      {"s: Option<Option<&'a str>>", {}, "<none>"},
      {"s: &str", {}, "<none>"},
      {"s: Cow<'a, str>", {}, "<none>"},
      {"#[vekta(borrow)] s: Cow<'a, str>", {"'a"}, "_vekta::__private::de::borrow_cow_str"},
      {"#[vekta(borrow)] s: std::borrow::Cow<'a, [u8]>", {"'a"}, "_vekta::__private::de::borrow_cow_bytes"},
      {R"(#[vekta(borrow, deserialize_with = "f")] s: Cow<'a, str>)", {"'a"}, "f"},
      {R"(#[vekta(borrow = "'b")] s: Cow<'a, str>)", {"'b"}, "_vekta::__private::de::borrow_cow_str"},
      {R"(#[vekta(borrow = "'b + 'a")] s: (&'a u8, &'b u8, &'c u8))", {"'a", "'b"}, "<none>"},
      {"#[vekta(borrow)] s: (&'b u8, [&'a u8; 2], <X<'c> as T>::A, F<Item = &'d u8>, fn(&'e u8))",
       {"'a", "'b", "'c", "'d"},
       "<none>"},
      {"s: mac!(&'a str)", {}, "<none>"},
      {"#[vekta(borrow)] s: mac!(&'a str, ['b])", {"'a", "'b"}, "<none>"},
      // A rejected `borrow` leaves the implied rules in charge.
      {R"(#[vekta(borrow = "")] s: &'a str)", {"'a"}, "<none>"},
  };
  for (const Case& c : cases) {
    // Declares five lifetimes up front so that each row can use whichever it needs.
    std::string source = std::string("struct S<'a, 'b, 'c, 'd, 'e> { ") + c.field + " }";
    std::unique_ptr<Derived> d = derive(source);
    EXPECT_EQ(texts(d->field(0).borrowed_lifetimes()), c.lifetimes) << source;
    EXPECT_EQ(printed(d->field(0).deserialize_with()), c.deserialize_with) << source;
  }
}

TEST(FieldAttrs, ImpliedBorrowFunctionIsAtTheCallSite) {
  std::unique_ptr<Derived> d = derive("struct S<'a> { #[vekta(borrow)] s: Cow<'a, str> }");
  const syntax::ExprPath* path = d->field(0).deserialize_with();
  // Needed before the dereferences below: null would mean that no helper was chosen for the Cow.
  ASSERT_NE(path, nullptr);
  EXPECT_FALSE(path->path.leading_colon.has_value());
  // The whole path is made up by the builder, so not even one token may claim a place in the
  // user's source.
  for (const syntax::TokenTree& tree : syntax::tokens_of(*path)) EXPECT_TRUE(tree.span().is_call_site());
}

TEST(FieldAttrs, MarkTransparent) {
  // A default-constructed field is enough here, as the flag is set by a later call on a finished
  // field and not by a key in this test.
  attr::Field field;
  EXPECT_FALSE(field.transparent());
  field.mark_transparent();
  EXPECT_TRUE(field.transparent());
}

// ---------------------------------------------------------------------------
// Type tests

syntax::Type type(std::string_view text) {
  syntax::SourceMap map;
  return syntax::parse_type(syntax::lex(text, map).value()).value();
}

TEST(TypeTests, PrimitivePathsAndInvisibleGroups) {
  // A primitive must be a single plain segment. Empty angle brackets still pass, but a leading
  // `::`, a second segment, a real type argument or a `<T as X>::` prefix each make it some other
  // type that merely ends in `str`.
  EXPECT_TRUE(attr::is_primitive_type(type("str"), "str"));
  EXPECT_TRUE(attr::is_primitive_type(type("str<>"), "str"));
  EXPECT_FALSE(attr::is_primitive_type(type("::str"), "str"));
  EXPECT_FALSE(attr::is_primitive_type(type("core::str"), "str"));
  EXPECT_FALSE(attr::is_primitive_type(type("str<u8>"), "str"));
  EXPECT_FALSE(attr::is_primitive_type(type("<T as X>::str"), "str"));

  // `&str` wrapped in an invisible group, with the `str` wrapped again.
  syntax::Type inner = type("str");
  syntax::Type grouped_str{syntax::TypeGroup{{}, syntax::Box<syntax::Type>(inner)}};
  syntax::TypeReference reference;
  reference.elem = syntax::Box<syntax::Type>(grouped_str);
  // Builds group, reference, group, `str` from the inside out, so the test has to look through an
  // invisible group both before and after the reference.
  syntax::Type grouped_ref{syntax::TypeGroup{{}, syntax::Box<syntax::Type>(syntax::Type{reference})}};
  EXPECT_TRUE(attr::is_implicitly_borrowed(grouped_ref));
  // Written parentheses are a different node from an invisible group and are not looked through.
  // The plain `&str` form counts as borrowed here although it names no lifetime; BorrowedLifetimes
  // expects an empty set for it, as there is nothing to record.
  EXPECT_FALSE(attr::is_implicitly_borrowed(type("(&str)")));
}

}  // namespace
}  // namespace vkd::internals
