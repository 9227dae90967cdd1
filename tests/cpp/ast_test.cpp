/*
 * Runs snippets of source through the model builder and compares the resulting container model,
 * and the diagnostics recorded on the way, with expected values. A test constructs a `Built`,
 * which parses the text, builds the model and flattens the diagnostics into strings; the test then
 * reads those strings or walks the model through `body()` or `variants()`. The model points into
 * the parsed input held by the same object, so several checks compare addresses rather than
 * contents, and a `Built` has to outlive whatever is taken from it.
 */
#include "internals/ast.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model_fixture.h"
#include "syntax/lexer.h"
#include "syntax/parse.h"

namespace vkd::internals {
namespace {

using ast::Style;
using syntax::Span;

// One derive's view of an item: the parsed input (which the model points
// into), the model, and the diagnostics recorded while building it.
struct Built : model_test::Item {
  // Kept in the order the diagnostics were recorded, so comparing the whole vector checks the
  // order of reporting as well as the text.
  std::vector<std::string> errors;  // "line:col: message", at the start span

  // The diagnostics are read after `build` has filled the base object. A test that names no derive
  // gets the Deserialize view, which matters wherever the two derives choose differently.
  Built(const std::string& source, DeriveKind derive = DeriveKind::Deserialize) {
    model_test::build(*this, source, derive, true);
    for (const syntax::ErrorMessage& m : diagnostics)
      errors.push_back(model_test::line_col(map, m.start, false, "call-site") + ": " + m.text);
  }

  // Needs a model built from a struct: `cont` and the result of `as_struct()` are both
  // dereferenced without a check.
  const ast::Data::Struct& body() const { return *cont->data.as_struct(); }
  // The enum counterpart of `body()`, with the same precondition. The reference points into the
  // model, so it ends with this object.
  const std::vector<ast::Variant>& variants() const { return cont->data.as_enum()->variants; }
};

// Drops the spans and keeps the set's iteration order, so callers compare the order of names too.
std::vector<std::string> texts(const NameSet& names) {
  std::vector<std::string> out;
  for (const Name& n : names) out.push_back(n.value);
  return out;
}

TEST(ContainerModelTest, StructShapes) {
  // The delimiters decide the style before the field count does: `S {}` is Struct and `S()` is
  // Tuple, though both have no fields like the Unit `S`. Parentheses around exactly one field give
  // Newtype.
  const std::pair<const char*, Style> cases[] = {
      {"struct S;", Style::Unit},        {"struct S {}", Style::Struct},       {"struct S { a: u8 }", Style::Struct},
      {"struct S();", Style::Tuple},     {"struct S(u8);", Style::Newtype},    {"struct S(u8, u16);", Style::Tuple},
  };
  // Parallel to `cases` by index, e.g. entry 4 is the one field of `struct S(u8);`. The loop bound
  // comes from `cases`, so a case added there needs a count here.
  const size_t field_counts[] = {0, 0, 1, 0, 1, 2};
  for (size_t i = 0; i < std::size(cases); ++i) {
    Built built(cases[i].first);
    // Has to stop the test on failure, because `body()` below dereferences `cont`.
    ASSERT_TRUE(built.cont) << cases[i].first;
    EXPECT_EQ(built.body().style, cases[i].second) << cases[i].first;
    EXPECT_EQ(built.body().fields.size(), field_counts[i]) << cases[i].first;
    EXPECT_EQ(built.cont->ident.text, "S");
    // Compares addresses: the model refers to the parsed item and its generics instead of copying
    // them.
    EXPECT_EQ(built.cont->node, &built.input);
    EXPECT_EQ(built.cont->generics, &built.input.generics);
  }
}

TEST(ContainerModelTest, VariantShapes) {
  Built built("enum E { A, B(u8), C(u8, u8), D(), E { x: u8 }, F {} }");
  const std::vector<Style> expected = {Style::Unit,  Style::Newtype, Style::Tuple,
                                       Style::Tuple, Style::Struct,  Style::Struct};
  // Guards the indexing in the loop below, which runs over `expected`.
  ASSERT_EQ(built.variants().size(), expected.size());
  // The parsed variants, in source order, to prove that model variant i points at parsed variant
  // i. `Punctuated` has no subscript operator, hence `items[i]`.
  const auto& variants = std::get<syntax::DataEnum>(built.input.data).variants;
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(built.variants()[i].style, expected[i]) << i;
    EXPECT_EQ(built.variants()[i].node, &variants.items[i]);
  }
  EXPECT_TRUE(built.errors.empty());
}

TEST(ContainerModelTest, UntaggedVariantsMustComeLast) {
  const std::string message =
      "all variants with the #[vekta(untagged)] attribute must be placed at the end of the enum";
  struct Case {
    const char* source;
    std::vector<std::string> errors;  // placed on the variant's identifier
    size_t variants;
  };
  // An untagged variant is reported when a tagged one follows it anywhere later, so in the third
  // case both A and B are reported because of C. Columns count from 1: in the first case the
  // attribute fills columns 13 to 30, which puts `B` at 32.
  const Case cases[] = {
      {"enum E { A, #[vekta(untagged)] B, C }", {"1:32: " + message}, 3},
      {"enum E { A, #[vekta(untagged)] B, #[vekta(untagged)] C }", {}, 3},
      {"enum E { #[vekta(untagged)] A, #[vekta(untagged)] B, C }", {"1:29: " + message, "1:51: " + message}, 3},
      {"enum E { #[vekta(untagged)] A, #[vekta(untagged)] B }", {}, 2},
      {"enum E {}", {}, 0},
  };
  for (const Case& c : cases) {
    Built built(c.source);
    EXPECT_EQ(built.errors, c.errors) << c.source;
    // The variants stay in the model either way.
    EXPECT_EQ(built.variants().size(), c.variants) << c.source;
  }
}

TEST(ContainerModelTest, RecordsErrorsContainerThenVariantsThenOrderThenChecks) {
  // One error of every level: the container's attributes, each variant's
  // followed by its fields', the untagged order, then the checks in order
  // (getter, flatten, other, variant skips, adjacent keys, from/try_from).
  Built built(
      "#[vekta(tag = \"t\", content = \"t\", from = \"A\", try_from = \"B\", typo_c)]\n"
      "enum E {\n"
      "    #[vekta(typo_v1)]\n"
      "    A(#[vekta(flatten, typo_f1)] u8, u8),\n"
      "    #[vekta(untagged)]\n"
      "    B { #[vekta(getter = \"g\", typo_f2)] x: u8 },\n"
      "    #[vekta(other)]\n"
      "    C,\n"
      "    #[vekta(serialize_with = \"f\", skip_serializing)]\n"
      "    D,\n"
      "}",
      DeriveKind::Serialize);
  EXPECT_EQ(built.errors,
            (std::vector<std::string>{
                "1:63: unknown vekta container attribute `typo_c`",
                "3:13: unknown vekta variant attribute `typo_v1`",
                "4:24: unknown vekta field attribute `typo_f1`",
                "6:31: unknown vekta field attribute `typo_f2`",
                "6:5: all variants with the #[vekta(untagged)] attribute must be placed at the end of the enum",
                "1:1: #[vekta(getter = \"...\")] is not allowed in an enum",
                "4:7: #[vekta(flatten)] cannot be used on tuple structs",
                "7:5: #[vekta(other)] must be on the last variant",
                "9:5: variant `D` cannot have both #[vekta(serialize_with)] and #[vekta(skip_serializing)]",
                "1:1: enum tags `t` for type and content conflict with each other",
                "1:1: #[vekta(from = \"...\")] and #[vekta(try_from = \"...\")] conflict with each other",
            }));
}

TEST(ContainerModelTest, TupleFieldsAreReachedByPosition) {
  Built built("struct S(u8, u16, u32);");
  const auto& fields = built.body().fields;
  ASSERT_EQ(fields.size(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    const ast::Member::Index* index = fields[i].member.unnamed();
    // Stops before the dereference below, since a null pointer here means the member is not a
    // positional one.
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->index, i);
    // A position has no token of its own in the source, so its span is the call site.
    EXPECT_TRUE(index->span.is_call_site());
    EXPECT_EQ(fields[i].attrs.name().serialize_name().value, std::to_string(i));
    EXPECT_TRUE(fields[i].attrs.name().serialize_name().span.is_call_site());
    // The member must print as one bare literal such as `0`; a type suffix would fail the text
    // comparison below.
    syntax::TokenStream printed = syntax::tokens_of(fields[i].member);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].text(), std::to_string(i));
    EXPECT_TRUE(printed[0].span().is_call_site());
  }
  // The field's type is the parsed node itself, reached by pointer, not a copy.
  EXPECT_EQ(fields[1].ty, &std::get<syntax::DataStruct>(built.input.data).fields.fields.items[1].ty);
}

TEST(ContainerModelTest, RenameRulesFollowVariantThenContainer) {
  Built built(
      "#[vekta(rename_all = \"snake_case\", rename_all_fields = \"UPPERCASE\")]\n"
      "enum MyEnum {\n"
      "    FirstOne { inner_field: u8 },\n"
      "    #[vekta(rename_all(serialize = \"camelCase\"))]\n"
      "    SecondOne { inner_field: u8 },\n"
      "    #[vekta(rename = \"third\")]\n"
      "    ThirdOne(u8, u8),\n"
      "}");
  // The message after `<<` is evaluated when the assertion fails, and then the vector is not
  // empty, so `front()` has an element to return.
  ASSERT_TRUE(built.errors.empty()) << built.errors.front();
  const auto& name = built.cont->attrs.name();
  EXPECT_EQ(name.serialize_name().value, "MyEnum");  // the container's name is never converted
  EXPECT_TRUE(name.aliases().empty());

  const auto& v = built.variants();
  // `rename_all` converts variant names, FirstOne to first_one, on both sides. The explicit
  // `rename` on the third variant replaces the converted name.
  EXPECT_EQ(v[0].attrs.name().serialize_name().value, "first_one");
  EXPECT_EQ(v[0].attrs.name().deserialize_name().value, "first_one");
  EXPECT_EQ(v[2].attrs.name().serialize_name().value, "third");
  // `aliases()` includes the deserialize name itself, so a variant without any `alias` attribute
  // still lists one entry.
  EXPECT_EQ(texts(v[2].attrs.aliases()), (std::vector<std::string>{"third"}));

  // This variant has no rule of its own, so its fields take the container's `rename_all_fields`.
  EXPECT_EQ(v[0].fields[0].attrs.name().serialize_name().value, "INNER_FIELD");
  // The variant's own rule wins on its side; the other side falls back.
  EXPECT_EQ(v[1].fields[0].attrs.name().serialize_name().value, "innerField");
  EXPECT_EQ(v[1].fields[0].attrs.name().deserialize_name().value, "INNER_FIELD");
  // The alias set follows the deserialize side, so `innerField` must not appear in it.
  EXPECT_EQ(texts(v[1].fields[0].attrs.aliases()), (std::vector<std::string>{"INNER_FIELD"}));
  // Positions are never converted.
  EXPECT_EQ(v[2].fields[1].attrs.name().serialize_name().value, "1");
}

TEST(ContainerModelTest, StructFieldsFollowRenameAll) {
  Built built(
      "#[vekta(rename_all = \"camelCase\")]\n"
      "struct S {\n"
      "    my_field: u8,\n"
      "    #[vekta(rename = \"x\")]\n"
      "    renamed: u8,\n"
      "    #[vekta(rename(deserialize = \"a\"), rename(deserialize = \"b\"), alias = \"z\")]\n"
      "    de_side: u8,\n"
      "    #[vekta(alias = \"same\")]\n"
      "    same: u8,\n"
      "}");
  ASSERT_TRUE(built.errors.empty()) << built.errors.front();
  const auto& f = built.body().fields;
  EXPECT_EQ(f[0].attrs.name().serialize_name().value, "myField");
  EXPECT_EQ(texts(f[0].attrs.aliases()), (std::vector<std::string>{"myField"}));
  // A plain `rename = "x"` sets both sides and overrides `rename_all`.
  EXPECT_EQ(f[1].attrs.name().serialize_name().value, "x");
  EXPECT_EQ(f[1].attrs.name().deserialize_name().value, "x");
  EXPECT_EQ(texts(f[1].attrs.aliases()), (std::vector<std::string>{"x"}));
  // The serialize side still follows the rule; aliases come in text order.
  EXPECT_EQ(f[2].attrs.name().serialize_name().value, "deSide");
  // With two deserialize renames the first becomes the name and the second remains as a further
  // alias.
  EXPECT_EQ(f[2].attrs.name().deserialize_name().value, "a");
  EXPECT_EQ(texts(f[2].attrs.aliases()), (std::vector<std::string>{"a", "b", "z"}));
  // An alias equal to the final name keeps the alias literal's span.
  ASSERT_EQ(f[3].attrs.aliases().size(), 1u);
  const Name& same = *f[3].attrs.aliases().begin();
  EXPECT_EQ(same.value, "same");
  EXPECT_EQ(built.map.find(same.span)->start.line, 8u);
}

TEST(ContainerModelTest, UnionsYieldNoModel) {
  Built built("#[vekta(typo)]\nunion U { a: u8 }");
  EXPECT_FALSE(built.cont);
  // The container's attributes are read before the union is rejected, so the typo is reported too,
  // and first.
  EXPECT_EQ(built.errors, (std::vector<std::string>{"1:9: unknown vekta container attribute `typo`",
                                                    "1:1: Vekta does not support derive for unions"}));
}

TEST(ContainerModelTest, AllFieldsAndGetters) {
  Built built("enum E { A(u8), B, C { x: u8, y: u8 } }");
  std::vector<const ast::Field*> all = built.cont->data.all_fields();
  // Fields are gathered across variants in declaration order: one from A, none from B, two from C.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0], &built.variants()[0].fields[0]);
  EXPECT_EQ(all[1]->member.named()->text, "x");
  EXPECT_EQ(all[2]->member.named()->text, "y");
  EXPECT_FALSE(built.cont->data.has_getter());

  Built remote("#[vekta(remote = \"R\")]\nstruct S { a: u8, #[vekta(getter = \"R::b\")] b: u8 }");
  // One field with a getter is enough; `a` has none.
  EXPECT_TRUE(remote.cont->data.has_getter());
}

TEST(ContainerModelTest, ImpliedDefaultsAndBorrowing) {
  Built built(
      "struct S<'a> {\n"
      "    #[vekta(skip_deserializing)] skipped: u8,\n"
      "    #[vekta(skip)] also_skipped: u8,\n"
      "    #[vekta(skip_deserializing, default = \"f\")] with_path: u8,\n"
      "    s: &'a str,\n"
      "    b: Option<&'a [u8]>,\n"
      "    m: &'a mut str,\n"
      "}");
  ASSERT_TRUE(built.errors.empty()) << built.errors.front();
  const auto& f = built.body().fields;
  // Skipping deserialization, by either `skip` or `skip_deserializing`, leaves no input for the
  // field, so a default is implied. An explicit path, as on the third field, is kept.
  EXPECT_TRUE(f[0].attrs.default_().is_default());
  EXPECT_TRUE(f[1].attrs.default_().is_default());
  EXPECT_TRUE(f[2].attrs.default_().path());
  auto lifetimes = [](const ast::Field& field) {
    std::vector<std::string> out;
    for (const syntax::Lifetime& lt : field.attrs.borrowed_lifetimes()) out.push_back(lt.to_string());
    return out;
  };
  // A shared reference to `str`, or an `Option` of a shared byte slice, borrows without any
  // attribute; the `&mut str` below does not.
  EXPECT_EQ(lifetimes(f[3]), (std::vector<std::string>{"'a"}));
  EXPECT_EQ(lifetimes(f[4]), (std::vector<std::string>{"'a"}));
  EXPECT_TRUE(lifetimes(f[5]).empty());

  // Under a container default, a skipped field takes no default of its own.
  Built with_default("#[vekta(default)]\nstruct S { #[vekta(skip_deserializing)] a: u8 }");
  EXPECT_TRUE(with_default.body().fields[0].attrs.default_().is_none());
}

TEST(ContainerModelTest, TransparentFieldIsChosenPerDerive) {
  const char* source =
      "#[vekta(transparent)]\n"
      "struct S<T> {\n"
      "    #[vekta(skip_serializing)] a: u8,\n"
      "    #[vekta(default)] b: u8,\n"
      "    c: PhantomData<T>,\n"
      "}";
  Built ser(source, DeriveKind::Serialize);
  Built de(source, DeriveKind::Deserialize);
  ASSERT_TRUE(ser.errors.empty()) << ser.errors.front();
  ASSERT_TRUE(de.errors.empty()) << de.errors.front();
  std::vector<bool> ser_marks, de_marks;
  for (const auto& field : ser.body().fields) ser_marks.push_back(field.attrs.transparent());
  for (const auto& field : de.body().fields) de_marks.push_back(field.attrs.transparent());
  // Serialize passes over `a`, which it skips, and the `PhantomData` field, leaving `b`; the
  // default on `b` does not rule it out here.
  EXPECT_EQ(ser_marks, (std::vector<bool>{false, true, false}));
  // For Deserialize that default does rule `b` out, while `skip_serializing` has no bearing, so
  // `a` is chosen.
  EXPECT_EQ(de_marks, (std::vector<bool>{true, false, false}));
}

}  // namespace
}  // namespace vkd::internals
