// The quasi-quoting builder. Generated code is written as Rust text with
// `#name` holes:
//
//   static const Template t{"impl #impl_generics #path::Serialize for #ident #ty_generics #where {}"};
//   TokenStream code = t.expand(span, {{"impl_generics", impl_generics}, {"path", path}, ...});
//
// or, inline, with the template lexed once and cached on first use:
//
//   VKD_QUOTE(span, "match #value { #arms }", {{"value", v}, {"arms", arms}})
//
// The template's own tokens all carry the span given to `expand`; the holes'
// tokens keep their own spans. `#(...)*` and `#(...),*` (any single
// punctuation as separator) repeat their body once per element of the list
// values used inside; every list used in one repetition must have the same
// length. `##` writes a literal `#`.
//
// Values: a TokenStream, a TokenTree, any node with `to_tokens`, a string
// (becomes a string literal), `Int` (an integer literal, suffixed or not),
// a bool (`true`/`false`), `Repeat` (a list, for use inside `#(...)`).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "syntax/token.h"

namespace vkd::syntax {

// An integer literal: `Int::u32(0)` prints `0u32`; `Int::unsuffixed(2)` prints `2`.
struct Int {
  uint64_t value = 0;
  std::string_view suffix;  // "" for unsuffixed
  static Int u32(uint64_t v) { return Int{v, "u32"}; }
  static Int u64(uint64_t v) { return Int{v, "u64"}; }
  static Int usize(uint64_t v) { return Int{v, "usize"}; }
  static Int unsuffixed(uint64_t v) { return Int{v, ""}; }
};

// The tokens of one hole: either one stream or a list for repetitions.
// A hole lives no longer than the expansion call it is written in, so a
// stream or a node passed by reference is not copied into it: its tokens go
// straight into the expansion.
class QuoteValue {
 public:
  QuoteValue(TokenStream&& s) : stream_(std::move(s)) {}
  QuoteValue(const TokenStream& s) : borrowed_(&s) {}
  QuoteValue(const TokenTree& t) { stream_.push(t); }
  QuoteValue(std::string_view text);  // a string literal at the call site
  QuoteValue(const std::string& text) : QuoteValue(std::string_view(text)) {}
  QuoteValue(const char* text) : QuoteValue(std::string_view(text)) {}
  QuoteValue(Int n);
  QuoteValue(bool b);
  template <class Node, class = decltype(std::declval<const Node&>().to_tokens(std::declval<TokenStream&>()))>
  QuoteValue(const Node& node)
      : node_(&node), print_node_([](const void* n, TokenStream& out) { static_cast<const Node*>(n)->to_tokens(out); }) {}

  struct List {
    std::vector<TokenStream> items;
  };
  QuoteValue(List list) : is_list_(true), list_(std::move(list.items)) {}

  bool is_list() const { return is_list_; }
  bool refers_to(const TokenStream& s) const { return borrowed_ == &s; }
  // Appends the tokens of a value that is not a list.
  void append_to(TokenStream& out) const;
  // The tokens of a value that is not a list; a node is printed on the first call.
  const TokenStream& stream() const;
  const std::vector<TokenStream>& list() const { return list_; }

 private:
  bool is_list_ = false;
  mutable TokenStream stream_;  // the tokens held, or a node's once printed
  const TokenStream* borrowed_ = nullptr;
  const void* node_ = nullptr;
  void (*print_node_)(const void*, TokenStream&) = nullptr;
  std::vector<TokenStream> list_;
};

// A list value for `#(...)` repetitions, from streams or printable nodes.
template <class Seq>
QuoteValue::List Repeat(const Seq& items) {
  QuoteValue::List list;
  for (const auto& item : items) QuoteValue(item).append_to(list.items.emplace_back());
  return list;
}
// Streams made for the repetition are moved into it.
inline QuoteValue::List Repeat(std::vector<TokenStream>&& items) { return QuoteValue::List{std::move(items)}; }

struct Hole {
  std::string_view name;
  QuoteValue value;
};

struct TemplateNode;

class Template {
 public:
  // Lexes the text once. A malformed template is a programming error and
  // aborts the expansion.
  explicit Template(std::string_view text);
  Template(const Template&) = delete;
  Template& operator=(const Template&) = delete;
  ~Template();

  TokenStream expand(Span span, std::initializer_list<Hole> holes) const;
  TokenStream expand(std::initializer_list<Hole> holes) const { return expand(Span::call_site(), holes); }
  // Appends into `out` instead of returning a new stream.
  void expand_into(TokenStream& out, Span span, std::initializer_list<Hole> holes) const;

 private:
  std::vector<TemplateNode> nodes_;  // the lexed template; see quote.cpp
};

// A template lexed on first use and kept for the life of the program;
// initialisation of function-local statics is thread-safe.
#define VKD_QUOTE(span, text, ...)                                   \
  ([&]() -> ::vkd::syntax::TokenStream {                             \
    static const ::vkd::syntax::Template vkd_quote_template_{text}; \
    return vkd_quote_template_.expand(span, __VA_ARGS__);           \
  }())

}  // namespace vkd::syntax
