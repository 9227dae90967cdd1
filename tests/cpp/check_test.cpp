/*
 * Feeds small Rust items through the model builder and compares the complete list of diagnostics
 * with the expected one. A Case holds the source and one expected list per derive; run() passes it
 * to diagnostics(), which builds a new model and formats each message with its position. Since
 * whole vectors are compared, a missing, extra, repeated or reordered message fails the case. An
 * empty list means that the item must be accepted. The last test bypasses the sources and checks
 * how a field is named in messages.
 */
#include "internals/check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internals/ast.h"
#include "model_fixture.h"
#include "syntax/lexer.h"
#include "syntax/parse.h"

namespace vkd::internals {
namespace {

using syntax::Span;

// Builds the model of `source` for one derive, as the generators do, and
// returns every recorded diagnostic as "line:col-line:col: message".
std::vector<std::string> diagnostics(const std::string& source, DeriveKind derive) {
  // The item must outlive the loop below, which reads both its diagnostics and the source map that
  // turns spans into positions.
  model_test::Item item;
  model_test::build(item, source, derive, true);
  std::vector<std::string> out;
  for (const syntax::ErrorMessage& m : item.diagnostics) {
    // Lines and columns count from 1 and the end column is exclusive: a u16 at column 5 prints as
    // 5 to 8. A diagnostic about an attributed field or variant starts at its attribute.
    out.push_back(model_test::line_col(item.map, m.start, false, "call-site") + "-" +
                  model_test::line_col(item.map, m.end, true, "call-site") + ": " + m.text);
  }
  return out;
}

// name and source are borrowed pointers, so a source built at run time has to stay alive until
// run() returns.
struct Case {
  const char* name;
  const char* source;
  std::vector<std::string> serialize;    // diagnostics of the Serialize derive
  std::vector<std::string> deserialize;  // of the Deserialize derive
};

// The source is built anew for each derive, because the same attributes can be judged differently:
// a defaulted field may serve one derive and not the other. Mismatches are not fatal, so the
// remaining cases still run.
void run(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(diagnostics(c.source, DeriveKind::Serialize), c.serialize) << c.name << " (Serialize)";
    EXPECT_EQ(diagnostics(c.source, DeriveKind::Deserialize), c.deserialize) << c.name << " (Deserialize)";
  }
}

TEST(CheckTest, DefaultsInTupleStructs) {
  // The number in the message is the position of the first defaulted field, counted from 0. In the
  // first case fields 1 and 3 have defaults, yet both reports, for fields 2 and 4, name field 1.
  // In the second case skipped field 0 still takes up a position, so the default is field 2, while
  // skipped field 3 is passed over and field 4 is reported. Both derives give the same reports,
  // even though the skips concern deserializing. A default on the container covers all fields and
  // lifts the rule.
  const std::string after_one = "field must have #[vekta(default)] because previous field 1 has #[vekta(default)]";
  const std::string after_two = "field must have #[vekta(default)] because previous field 2 has #[vekta(default)]";
  run({
      {"every field after the first default needs one",
       "struct S(\n"
       "    u8,\n"
       "    #[vekta(default)] u8,\n"
       "    u16,\n"
       "    #[vekta(default)] u8,\n"
       "    u32,\n"
       ");",
       {"4:5-4:8: " + after_one, "6:5-6:8: " + after_one},
       {"4:5-4:8: " + after_one, "6:5-6:8: " + after_one}},
      {"skipped fields neither count nor are reported",
       "struct S(\n"
       "    #[vekta(skip_deserializing)] u8,\n"
       "    u8,\n"
       "    #[vekta(default)] u8,\n"
       "    #[vekta(skip_deserializing)] u8,\n"
       "    Vec<u16>,\n"
       ");",
       {"6:5-6:13: " + after_two},
       {"6:5-6:13: " + after_two}},
      {"newtype struct", "struct S(#[vekta(default)] u8);", {}, {}},
      {"container default", "#[vekta(default)]\nstruct S(u8, #[vekta(default)] u8, u8);", {}, {}},
  });
}

TEST(CheckTest, RemoteGettersAndFlatten) {
  // The remote path is refused when the item has generic parameters and the last path segment has
  // angle brackets, even empty ones; a lifetime is enough to make the item generic. The position
  // covers the string literal with its quotes: "a::B<T>" takes nine columns from 18, so it ends at
  // 27.
  const std::string remove = "remove generic parameters from this path";
  // A getter is refused in an enum whether or not remote is present, and in a struct unless remote
  // is present. Both messages cover the whole item instead of the field.
  const std::string enum_getter = "#[vekta(getter = \"...\")] is not allowed in an enum";
  const std::string struct_getter =
      "#[vekta(getter = \"...\")] can only be used in structs that have #[vekta(remote = \"...\")]";
  // In the flatten case the word in the message follows the variant's shape: two unnamed fields
  // make a tuple, one makes a newtype, and the variant with braces is accepted. Both faults are
  // reported in one run, so checking goes on after the first.
  run({
      {"generic remote path on a generic item", "#[vekta(remote = \"a::B<T>\")]\nstruct S<T>(T);",
       {"1:18-1:27: " + remove}, {"1:18-1:27: " + remove}},
      {"empty angle brackets count", "#[vekta(remote = \"B<>\")]\nstruct S<'a>(&'a u8);", {"1:18-1:23: " + remove},
       {"1:18-1:23: " + remove}},
      {"arguments on an earlier segment", "#[vekta(remote = \"a<T>::B\")]\nstruct S<T>(T);", {}, {}},
      {"non-generic item", "#[vekta(remote = \"a::B<u8>\")]\nstruct S(u8);", {}, {}},
      {"getter in an enum, even with remote",
       "#[vekta(remote = \"R\")]\nenum E {\n    A { #[vekta(getter = \"f\")] x: u8 },\n}",
       {"1:1-4:2: " + enum_getter}, {"1:1-4:2: " + enum_getter}},
      {"getter without remote", "struct S {\n    #[vekta(getter = \"f\")]\n    x: u8,\n}", {"1:1-4:2: " + struct_getter},
       {"1:1-4:2: " + struct_getter}},
      {"getter with remote", "#[vekta(remote = \"R\")]\nstruct S {\n    #[vekta(getter = \"f\")]\n    x: u8,\n}", {},
       {}},
      {"flatten in tuple and newtype shapes",
       "enum E {\n"
       "    A(#[vekta(flatten)] X, Y),\n"
       "    B(#[vekta(flatten)] X),\n"
       "    C { #[vekta(flatten)] x: X },\n"
       "}",
       {"2:7-2:26: #[vekta(flatten)] cannot be used on tuple structs",
        "3:7-3:26: #[vekta(flatten)] cannot be used on newtype structs"},
       {"2:7-2:26: #[vekta(flatten)] cannot be used on tuple structs",
        "3:7-3:26: #[vekta(flatten)] cannot be used on newtype structs"}},
  });
}

TEST(CheckTest, OtherAndIdentifierEnums) {
  // Returns its argument as it is; it lets a braced list appear in the table as a typed vector.
  auto both = [](std::vector<std::string> lines) { return lines; };
  // The two identifier kinds differ on newtypes: a field identifier may end with one, a variant
  // identifier may not contain any. In the field identifier with two faults, A(String) has an
  // allowed shape but the wrong place, while B(u8, u8) has a shape that is wrong in any place,
  // hence the different messages. A unit variant marked other in last position is still refused
  // when the enum is untagged or a variant identifier.
  run({
      {"unit other last", "enum E {\n    A,\n    #[vekta(other)]\n    B,\n}", {}, {}},
      {"unit other not last", "enum E {\n    #[vekta(other)]\n    A,\n    B,\n}",
       both({"2:5-3:6: #[vekta(other)] must be on the last variant"}),
       both({"2:5-3:6: #[vekta(other)] must be on the last variant"})},
      {"other in an untagged enum", "#[vekta(untagged)]\nenum E {\n    A,\n    #[vekta(other)]\n    B,\n}",
       {"4:5-5:6: #[vekta(other)] cannot appear on untagged enum"},
       {"4:5-5:6: #[vekta(other)] cannot appear on untagged enum"}},
      {"other on a newtype", "enum E {\n    A,\n    #[vekta(other)]\n    B(u8),\n}",
       {"3:5-4:10: #[vekta(other)] must be on a unit variant"},
       {"3:5-4:10: #[vekta(other)] must be on a unit variant"}},
      {"other in a variant identifier", "#[vekta(variant_identifier)]\nenum E {\n    A,\n    #[vekta(other)]\n    B,\n}",
       {"4:5-5:6: #[vekta(other)] may not be used on a variant identifier"},
       {"4:5-5:6: #[vekta(other)] may not be used on a variant identifier"}},
      {"field identifier with trailing newtype", "#[vekta(field_identifier)]\nenum E {\n    A,\n    B(String),\n}", {},
       {}},
      {"field identifier with earlier newtype and a tuple",
       "#[vekta(field_identifier)]\nenum E {\n    A(String),\n    B(u8, u8),\n    C,\n}",
       {"3:5-3:14: `A` must be the last variant", "4:5-4:14: #[vekta(field_identifier)] may only contain unit variants"},
       {"3:5-3:14: `A` must be the last variant",
        "4:5-4:14: #[vekta(field_identifier)] may only contain unit variants"}},
      {"variant identifier with a newtype", "#[vekta(variant_identifier)]\nenum E {\n    A,\n    B(String),\n}",
       {"4:5-4:14: #[vekta(variant_identifier)] may only contain unit variants"},
       {"4:5-4:14: #[vekta(variant_identifier)] may only contain unit variants"}},
  });
}

TEST(CheckTest, SkipsUnderVariantFunctions) {
  // Variant A names a serialize function and is also skipped, and its field x has two skip
  // attributes, giving three messages. Variant B uses with, which stands for a function in each
  // direction, so its fields are checked once for serializing and once for deserializing.
  const std::string source =
      "enum E {\n"
      "    #[vekta(serialize_with = \"f\", skip_serializing)]\n"
      "    A {\n"
      "        #[vekta(skip_serializing, skip_serializing_if = \"p\")]\n"
      "        x: u8,\n"
      "    },\n"
      "    #[vekta(with = \"m\")]\n"
      "    B(#[vekta(skip_deserializing)] u8, #[vekta(skip_serializing_if = \"p\")] u8),\n"
      "}";
  // Within a variant the serialize side comes first, so field #1 of B precedes field #0. Each side
  // looks at its own skips: skip_deserializing on field #0 gives no message against
  // serialize_with. All positions cover the variant, not the field.
  const std::vector<std::string> expected = {
      "2:5-6:6: variant `A` cannot have both #[vekta(serialize_with)] and #[vekta(skip_serializing)]",
      "2:5-6:6: variant `A` cannot have both #[vekta(serialize_with)] and a field `x` marked with "
      "#[vekta(skip_serializing)]",
      "2:5-6:6: variant `A` cannot have both #[vekta(serialize_with)] and a field `x` marked with "
      "#[vekta(skip_serializing_if)]",
      "7:5-8:79: variant `B` cannot have both #[vekta(serialize_with)] and a field #1 marked with "
      "#[vekta(skip_serializing_if)]",
      "7:5-8:79: variant `B` cannot have both #[vekta(deserialize_with)] and a field #0 marked with "
      "#[vekta(skip_deserializing)]",
  };
  // The expected list serves both derives, as the check looks at both directions whichever derive
  // is being built.
  run({{"variant functions", source.c_str(), expected, expected}});
}

TEST(CheckTest, TagConflicts) {
  // A conflict covers the whole enum and is reported once, even when variants A and B both have a
  // field called type. The name for deserializing matters under the Serialize derive as well, so a
  // rename for that direction alone conflicts in both lists. Adding skip_deserializing removes
  // that name from the check, and the serialized name x does not collide. The comparison of tag
  // and content is exact, so "t" and "T" can coexist.
  const std::string conflict = "variant field name `type` conflicts with internal tag";
  run({
      {"serialize name equals the tag", "#[vekta(tag = \"type\")]\nenum E {\n    A { #[vekta(rename = \"type\")] x: u8 },\n}",
       {"1:1-4:2: " + conflict}, {"1:1-4:2: " + conflict}},
      {"deserialize-only rename reaches the tag through the aliases",
       "#[vekta(tag = \"type\")]\nenum E {\n    A { #[vekta(rename(deserialize = \"type\"))] x: u8 },\n}",
       {"1:1-4:2: " + conflict}, {"1:1-4:2: " + conflict}},
      {"skipped when deserializing",
       "#[vekta(tag = \"type\")]\nenum E {\n    A { #[vekta(rename(deserialize = \"type\"), skip_deserializing)] x: u8 "
       "},\n}",
       {}, {}},
      {"a raw identifier field is named without its prefix, once per enum",
       "#[vekta(tag = \"type\")]\nenum E {\n    A { r#type: u8 },\n    B { r#type: u8 },\n    C(u8),\n}",
       {"1:1-6:2: " + conflict}, {"1:1-6:2: " + conflict}},
      {"tuple variants and untagged variants are not examined",
       "#[vekta(tag = \"type\")]\nenum E {\n    A(#[vekta(rename = \"type\")] u8),\n    #[vekta(untagged)]\n    B { "
       "r#type: u8 },\n}",
       {}, {}},
      {"equal adjacent keys", "#[vekta(tag = \"t\", content = \"t\")]\nenum E {\n    A(u8),\n}",
       {"1:1-4:2: enum tags `t` for type and content conflict with each other"},
       {"1:1-4:2: enum tags `t` for type and content conflict with each other"}},
      {"adjacent keys differing in case", "#[vekta(tag = \"t\", content = \"T\")]\nenum E {\n    A(u8),\n}", {}, {}},
  });
}

TEST(CheckTest, TransparentContainers) {
  // The two messages for a missing field differ by derive. Serialize needs a field that is not
  // skipped; Deserialize also rules out fields with a default, since those can be filled without
  // input.
  const std::string not_skipped = "#[vekta(transparent)] requires at least one field that is not skipped";
  const std::string no_default =
      "#[vekta(transparent)] requires at least one field that is neither skipped nor has a default";
  const std::string at_most_one = "#[vekta(transparent)] requires struct to have at most one transparent field";
  // These four come in a fixed order, with the conflict between from and try_from last. That
  // conflict does not depend on transparent, as the final case of the table shows. There is no
  // fifth message about fields, because field a still qualifies.
  const std::vector<std::string> conversions = {
      "1:1-4:2: #[vekta(transparent)] is not allowed with #[vekta(from = \"...\")]",
      "1:1-4:2: #[vekta(transparent)] is not allowed with #[vekta(try_from = \"...\")]",
      "1:1-4:2: #[vekta(transparent)] is not allowed with #[vekta(into = \"...\")]",
      "1:1-4:2: #[vekta(from = \"...\")] and #[vekta(try_from = \"...\")] conflict with each other",
  };
  // PhantomData is left out whether written bare or with its full path. In the case with a
  // default, Serialize picks a, while Deserialize discards a for its default and b as phantom
  // data, so nothing remains. The struct with two plain fields fails because the choice would be
  // ambiguous.
  run({
      {"conversions, then the field is still chosen",
       "#[vekta(transparent, from = \"A\", try_from = \"B\", into = \"C\")]\nstruct S {\n    a: u8,\n}", conversions,
       conversions},
      {"enum", "#[vekta(transparent)]\nenum E {\n    A(u8),\n}", {"1:1-4:2: #[vekta(transparent)] is not allowed on an enum"},
       {"1:1-4:2: #[vekta(transparent)] is not allowed on an enum"}},
      {"unit struct", "#[vekta(transparent)]\nstruct S;", {"1:1-2:10: #[vekta(transparent)] is not allowed on a unit struct"},
       {"1:1-2:10: #[vekta(transparent)] is not allowed on a unit struct"}},
      {"two real fields", "#[vekta(transparent)]\nstruct S {\n    a: u8,\n    b: u8,\n}", {"1:1-5:2: " + at_most_one},
       {"1:1-5:2: " + at_most_one}},
      {"phantom data is not a candidate", "#[vekta(transparent)]\nstruct S<T>(u8, PhantomData<T>);", {}, {}},
      {"a defaulted field serves Serialize only",
       "#[vekta(transparent)]\nstruct S<T> {\n    #[vekta(default)]\n    a: u8,\n    b: core::marker::PhantomData<T>,\n}",
       {}, {"1:1-6:2: " + no_default}},
      {"every field skipped", "#[vekta(transparent)]\nstruct S(#[vekta(skip)] u8);", {"1:1-2:29: " + not_skipped},
       {"1:1-2:29: " + no_default}},
      {"from and try_from without transparent", "#[vekta(from = \"A\", try_from = \"B\")]\nstruct S;",
       {"1:1-2:10: #[vekta(from = \"...\")] and #[vekta(try_from = \"...\")] conflict with each other"},
       {"1:1-2:10: #[vekta(from = \"...\")] and #[vekta(try_from = \"...\")] conflict with each other"}},
  });
}

TEST(CheckTest, MemberMessages) {
  // Named fields appear in backquotes and tuple fields as # with their position. A raw identifier
  // keeps its r# here, unlike in the tag conflict message, which shows the serialized name `type`.
  ast::Member named{syntax::Ident("value", Span{})};
  ast::Member raw{syntax::Ident("type", Span{}, true)};
  ast::Member index{ast::Member::Index{12, Span{}}};
  EXPECT_EQ(check::member_message(named), "`value`");
  EXPECT_EQ(check::member_message(raw), "`r#type`");
  EXPECT_EQ(check::member_message(index), "#12");
}

}  // namespace
}  // namespace vkd::internals
