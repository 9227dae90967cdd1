// vekta-expand FILE: runs the derives on the items of a Rust source file, the
// way the compiler would, and prints what they produce. For each derive of
// `Serialize` or `Deserialize` (also written `vekta::...` or
// `vekta_derive::...`) it prints either the generated tokens on one line, or
// each compile error as `LINE:COL-LINE:COL: message`.
//
// Exit status: 0 when every derive ran (errors in the input are output, not
// failures), 1 when the file cannot be read or lexed or an expansion aborts.

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib.h"
#include "syntax/error.h"
#include "syntax/lexer.h"
#include "syntax/literal.h"
#include "syntax/token.h"

namespace {

using vkd::syntax::Delimiter;
using vkd::syntax::SourceMap;
using vkd::syntax::Span;
using vkd::syntax::TokenStream;
using vkd::syntax::TokenTree;

enum class DeriveKind { Serialize, Deserialize };

struct DeriveUse {
  DeriveKind kind;
  // Where the compiler would report a call-site span: the macro's path in
  // the derive list.
  Span path_start, path_end;
};

struct Item {
  TokenStream tokens;  // the item without the attributes that named our derives
  std::vector<DeriveUse> derives;
};

std::optional<std::string> read_file(const char* path) {
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return std::nullopt;
  std::string text;
  char chunk[65536];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return std::nullopt;
  return text;
}

bool is_attribute_at(const TokenStream& ts, size_t i) {
  return i + 1 < ts.size() && ts[i].is_punct('#') && ts[i + 1].is_group() &&
         ts[i + 1].delimiter() == Delimiter::Bracket;
}

bool is_inner_attribute_at(const TokenStream& ts, size_t i) {
  return i + 2 < ts.size() && ts[i].is_punct('#') && ts[i + 1].is_punct('!') && ts[i + 2].is_group() &&
         ts[i + 2].delimiter() == Delimiter::Bracket;
}

std::optional<DeriveKind> derive_named(std::string_view path) {
  for (std::string_view prefix : {"", "vekta::", "vekta_derive::"}) {
    if (path.substr(0, prefix.size()) != prefix) continue;
    std::string_view name = path.substr(prefix.size());
    if (name == "Serialize") return DeriveKind::Serialize;
    if (name == "Deserialize") return DeriveKind::Deserialize;
  }
  return std::nullopt;
}

// The derives of ours that a `[derive(...)]` bracket group names, in order.
std::vector<DeriveUse> derives_in(const TokenTree& bracket) {
  std::vector<DeriveUse> uses;
  const TokenStream& body = bracket.stream();
  if (body.size() != 2 || !body[0].is_keyword("derive") || !body[1].is_group() ||
      body[1].delimiter() != Delimiter::Parenthesis) {
    return uses;
  }
  const TokenStream& list = body[1].stream();
  size_t i = 0;
  while (i < list.size()) {
    size_t first = i;
    std::string path;
    while (i < list.size() && !list[i].is_punct(',')) {
      const TokenTree& t = list[i];
      if (t.is_ident()) path += t.text();
      else if (t.is_punct(':')) path += ':';
      else path += '?';  // anything else makes the path match nothing
      ++i;
    }
    if (i > first) {
      if (auto kind = derive_named(path)) uses.push_back({*kind, list[first].span(), list[i - 1].span()});
    }
    ++i;  // the comma
  }
  return uses;
}

// Splits the top level of a file into items and keeps those that derive one
// of our macros. An item is its outer attributes and everything through its
// first top-level brace group or `;`.
std::vector<Item> items_deriving(const TokenStream& file) {
  std::vector<Item> items;
  size_t i = 0;
  while (i < file.size()) {
    if (is_inner_attribute_at(file, i)) {
      i += 3;
      continue;
    }
    Item item;
    while (is_attribute_at(file, i)) {
      std::vector<DeriveUse> uses = derives_in(file[i + 1]);
      if (uses.empty()) {
        item.tokens.push(file[i]);
        item.tokens.push(file[i + 1]);
      } else {
        item.derives.insert(item.derives.end(), uses.begin(), uses.end());
      }
      i += 2;
    }
    while (i < file.size()) {
      const TokenTree& t = file[i++];
      item.tokens.push(t);
      if (t.is_punct(';') || (t.is_group() && t.delimiter() == Delimiter::Brace)) break;
    }
    if (!item.derives.empty()) items.push_back(std::move(item));
  }
  return items;
}

std::string position(const SourceMap& map, Span span, Span fallback, bool at_end) {
  const SourceMap::Range* range = map.find(span);
  if (range == nullptr) range = map.find(fallback);
  if (range == nullptr) return "0:0";
  SourceMap::Position p = at_end ? range->end : range->start;
  return std::to_string(p.line) + ":" + std::to_string(p.column);
}

void print_diagnostic(const SourceMap& map, Span start, Span end, std::string_view message,
                      Span fallback_start, Span fallback_end) {
  std::printf("%s-%s: %.*s\n", position(map, start, fallback_start, false).c_str(),
              position(map, end, fallback_end, true).c_str(), static_cast<int>(message.size()),
              message.data());
}

// A compile error's message and spans, when `ts` holds only
// `::core::compile_error!{"..."}` invocations.
struct CompileError {
  std::string message;
  Span start, end;
};

std::optional<std::vector<CompileError>> compile_errors_in(const TokenStream& ts) {
  if (ts.empty() || ts.size() % 8 != 0) return std::nullopt;
  std::vector<CompileError> errors;
  for (size_t i = 0; i < ts.size(); i += 8) {
    bool shape = ts[i].is_punct(':') && ts[i + 1].is_punct(':') && ts[i + 2].is_keyword("core") &&
                 ts[i + 3].is_punct(':') && ts[i + 4].is_punct(':') && ts[i + 5].is_keyword("compile_error") &&
                 ts[i + 6].is_punct('!') && ts[i + 7].is_group() && ts[i + 7].stream().size() == 1 &&
                 ts[i + 7].stream()[0].is_literal();
    if (!shape) return std::nullopt;
    auto message = vkd::syntax::string_literal_value(ts[i + 7].stream()[0].text());
    if (!message) return std::nullopt;
    errors.push_back({std::move(*message), ts[i].span(), ts[i + 7].span()});
  }
  return errors;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vekta-expand FILE\n");
    return 2;
  }
  std::optional<std::string> text = read_file(argv[1]);
  if (!text) {
    std::fprintf(stderr, "vekta-expand: cannot read %s\n", argv[1]);
    return 1;
  }
  try {
    SourceMap map;
    vkd::syntax::Result<TokenStream> lexed = vkd::syntax::lex(*text, map);
    if (!lexed) {
      for (const auto& m : lexed.error().messages()) print_diagnostic(map, m.start, m.end, m.text, m.start, m.end);
      return 1;
    }
    for (const Item& item : items_deriving(*lexed)) {
      for (const DeriveUse& use : item.derives) {
        TokenStream out = use.kind == DeriveKind::Serialize ? vkd::derive_serialize(item.tokens)
                                                             : vkd::derive_deserialize(item.tokens);
        if (auto errors = compile_errors_in(out)) {
          for (const CompileError& e : *errors) {
            print_diagnostic(map, e.start, e.end, e.message, use.path_start, use.path_end);
          }
        } else if (!out.empty()) {
          std::printf("%s\n", out.to_string().c_str());
        }
      }
    }
  } catch (const vkd::syntax::Abort& abort) {
    std::fflush(stdout);
    std::printf("abort: %s\n", abort.message.c_str());
    return 1;
  }
  return 0;
}
