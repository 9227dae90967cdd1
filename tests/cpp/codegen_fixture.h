// A derive input parsed from Rust text, with its container model, for the
// tests of the code-generation support.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "internals/ast.h"
#include "internals/ctxt.h"
#include "syntax/lexer.h"
#include "syntax/parse.h"
#include "syntax/token.h"

namespace vkd::codegen_test {

// The model points into the parsed input, so an item stays where it was
// built (held by unique_ptr).
struct Item {
  syntax::SourceMap map;
  syntax::DeriveInput input;
  std::optional<internals::ast::Container> cont;

  const internals::ast::Container& model() const { return *cont; }
};

inline std::unique_ptr<Item> derive(std::string_view source,
                                    internals::DeriveKind kind = internals::DeriveKind::Serialize) {
  auto item = std::make_unique<Item>();
  syntax::Result<syntax::TokenStream> tokens = syntax::lex(source, item->map);
  if (!tokens.ok()) {
    ADD_FAILURE() << source << ": " << tokens.error().messages()[0].text;
    return item;
  }
  syntax::Result<syntax::DeriveInput> input = syntax::parse_derive_input(*tokens);
  if (!input.ok()) {
    ADD_FAILURE() << source << ": " << input.error().messages()[0].text;
    return item;
  }
  item->input = std::move(input).value();
  internals::Ctxt cx;
  item->cont = internals::ast::Container::from_ast(cx, item->input, kind);
  if (auto errors = cx.check()) ADD_FAILURE() << source << ": " << errors->messages()[0].text;
  return item;
}

// Token text without spaces, so that joint and alone spacing of the same
// characters compare equal.
inline std::string squeeze(std::string text) {
  std::erase(text, ' ');
  return text;
}
inline std::string squeeze(const syntax::TokenStream& tokens) { return squeeze(tokens.to_string()); }
template <class Node>
std::string squeeze_node(const Node& node) {
  return squeeze(syntax::tokens_of(node));
}

// Source position (line, column) of a span, "call site" for span 0.
inline std::string position(const Item& item, syntax::Span span) {
  const auto* range = item.map.find(span);
  if (!range) return "call site";
  return std::to_string(range->start.line) + ":" + std::to_string(range->start.column);
}

}  // namespace vkd::codegen_test
