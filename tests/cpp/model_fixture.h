// A derive input parsed from Rust text together with its container model and
// the diagnostics recorded while building it: the fixture of the model,
// attribute, check and code-generation tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internals/ast.h"
#include "internals/ctxt.h"
#include "internals/receiver.h"
#include "syntax/lexer.h"
#include "syntax/parse.h"
#include "syntax/token.h"

namespace vkd::model_test {

// The model points into the parsed input, so an item is built where it
// stays (in place, or held by unique_ptr).
struct Item {
  syntax::SourceMap map;
  syntax::DeriveInput input;
  std::optional<internals::ast::Container> cont;
  std::vector<syntax::ErrorMessage> diagnostics;  // in recording order

  const internals::ast::Container& model() const { return *cont; }
};

// Lexes and parses `source` into `item` and builds its model for one derive,
// after rewriting `Self` when `replace_self` is set (as the generators do).
// A source that does not lex or parse is a test failure.
inline void build(Item& item, std::string_view source, internals::DeriveKind kind, bool replace_self) {
  syntax::Result<syntax::TokenStream> tokens = syntax::lex(source, item.map);
  if (!tokens.ok()) {
    ADD_FAILURE() << source << ": " << tokens.error().messages()[0].text;
    return;
  }
  syntax::Result<syntax::DeriveInput> input = syntax::parse_derive_input(*tokens);
  if (!input.ok()) {
    ADD_FAILURE() << source << ": " << input.error().messages()[0].text;
    return;
  }
  item.input = std::move(input).value();
  if (replace_self) internals::replace_receiver(item.input);
  internals::Ctxt cx;
  item.cont = internals::ast::Container::from_ast(cx, item.input, kind);
  if (std::optional<syntax::Error> errors = cx.check()) item.diagnostics = errors->messages();
}

// An item that must build without diagnostics.
inline std::unique_ptr<Item> derive(std::string_view source,
                                    internals::DeriveKind kind = internals::DeriveKind::Serialize) {
  auto item = std::make_unique<Item>();
  build(*item, source, kind, false);
  if (!item->diagnostics.empty()) ADD_FAILURE() << source << ": " << item->diagnostics[0].text;
  return item;
}

// Where a span starts (or ends, with `end`), as "line:col"; `call_site`
// for the call-site span.
inline std::string line_col(const syntax::SourceMap& map, syntax::Span span, bool end, const char* call_site) {
  const syntax::SourceMap::Range* range = map.find(span);
  if (range == nullptr) return call_site;
  const syntax::SourceMap::Position& pos = end ? range->end : range->start;
  return std::to_string(pos.line) + ":" + std::to_string(pos.column);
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
  return line_col(item.map, span, false, "call site");
}

}  // namespace vkd::model_test
