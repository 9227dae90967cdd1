// Costs of the core's hot paths: moving tokens across the bridge, parsing and
// printing items, and whole derives through the C entry points.
//   vkd_bench [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "lib.h"
#include "syntax/bridge.h"
#include "syntax/lexer.h"
#include "syntax/parse.h"
#include "syntax/tree.h"

namespace {

using vkd::syntax::TokenStream;

// Item shapes a derive meets, from the plainest to attribute-heavy ones.
constexpr std::string_view kCorpus[] = {
    "struct Unit;",
    "struct Newtype(pub u64);",
    "pub struct Point { pub x: f64, pub y: f64, pub z: f64 }",
    "struct Record<'a, T: Clone + 'a> where T: Default { id: u64, name: &'a str, tags: Vec<String>, "
    "extra: std::collections::BTreeMap<String, T>, next: Option<Box<Record<'a, T>>> }",
    "#[vekta(rename_all = \"kebab-case\", deny_unknown_fields)] struct Config { #[vekta(default)] "
    "verbose: bool, #[vekta(rename = \"out-dir\", skip_serializing_if = \"Option::is_none\")] out: "
    "Option<String>, #[vekta(flatten)] rest: Extra }",
    "enum Shape { Circle { center: (f64, f64), radius: f64 }, Rect(f64, f64, f64, f64), "
    "Polygon(Vec<(f64, f64)>), Empty }",
    "#[vekta(tag = \"kind\", content = \"data\")] pub enum Message<T> { Ping, Text(String), "
    "#[vekta(rename = \"bin\")] Binary { bytes: Vec<u8>, more: T }, #[vekta(other)] Unknown }",
};

// The source map is a local that dies on return, since the benchmarks use the tokens and never
// look up positions. A corpus entry that fails to lex ends the whole run, so no benchmark is timed
// on a partial corpus.
TokenStream lex_or_die(std::string_view text) {
  vkd::syntax::SourceMap map;
  auto tokens = vkd::syntax::lex(text, map);
  if (!tokens) {
    // A string_view need not end in a null, so the length goes along as the precision, which
    // printf requires to be an int.
    std::fprintf(stderr, "bench: corpus item does not lex: %.*s\n", static_cast<int>(text.size()), text.data());
    std::abort();
  }
  return std::move(tokens).value();
}

// A group counts as one tree plus whatever is nested in it, and its delimiters add nothing. For
// "struct Newtype(pub u64);" that makes 6: struct, Newtype, the group, pub, u64 and the semicolon.
size_t count_trees(const TokenStream& ts) {
  size_t n = 0;
  for (const auto& tree : ts) n += 1 + (tree.is_group() ? count_trees(tree.stream()) : 0);
  return n;
}

std::vector<TokenStream> corpus_tokens() {
  std::vector<TokenStream> items;
  for (std::string_view text : kCorpus) items.push_back(lex_or_die(text));
  return items;
}

// Decode and re-encode one large buffer (the whole corpus, many times over);
// items processed = token trees.
void BM_BridgeRoundTrip(benchmark::State& state) {
  // The 7 corpus entries repeated 200 times give 1400 items in one stream. Lexing, the first
  // encoding and the count happen before the loop and so stay out of the timing.
  std::string source;
  for (int i = 0; i < 200; ++i) {
    for (std::string_view text : kCorpus) source.append(text).push_back('\n');
  }
  TokenStream tokens = lex_or_die(source);
  std::string buffer;
  vkd::syntax::encode_tokens(tokens, buffer);
  size_t trees = count_trees(tokens);
  std::string out;
  for (auto _ : state) {
    auto decoded = vkd::syntax::decode_tokens(buffer);
    // The string is reused across iterations because clear() keeps its capacity in practice, so
    // later passes measure encoding rather than buffer growth.
    out.clear();
    vkd::syntax::encode_tokens(*decoded, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * trees));
  // Bytes are counted once per iteration, by the size of the input buffer, although each iteration
  // both reads and writes an encoding.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * buffer.size()));
  state.counters["trees"] = static_cast<double>(trees);
}
BENCHMARK(BM_BridgeRoundTrip);

// Parse each corpus item as a derive input and print it back; items
// processed = items.
void BM_ParseAndPrint(benchmark::State& state) {
  std::vector<TokenStream> items = corpus_tokens();
  for (auto _ : state) {
    for (const TokenStream& item : items) {
      auto parsed = vkd::syntax::parse_derive_input(item);
      if (!parsed) {
        // SkipWithError does not leave the loop by itself, so the return has to follow it.
        state.SkipWithError("corpus item does not parse");
        return;
      }
      TokenStream printed = vkd::syntax::tokens_of(*parsed);
      benchmark::DoNotOptimize(printed.size());
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * items.size()));
}
BENCHMARK(BM_ParseAndPrint);

// The context pointer is the std::string whose address BM_Derive passes to the entry. Appending
// lets the output arrive in more than one piece.
void append_sink(void* ctx, const uint8_t* data, size_t len) {
  static_cast<std::string*>(ctx)->append(reinterpret_cast<const char*>(data), len);
}

// A whole derive as the compiler runs it, bridge included; items processed
// = items.
template <int32_t (*Entry)(const uint8_t*, size_t, void*, vkd_sink)>
void BM_Derive(benchmark::State& state) {
  // The input buffers are encoded once up front, so the loop times the entry's own work and not
  // the encoding of its input.
  std::vector<std::string> buffers;
  for (const TokenStream& item : corpus_tokens()) {
    vkd::syntax::encode_tokens(item, buffers.emplace_back());
  }
  std::string out;
  for (auto _ : state) {
    for (const std::string& buffer : buffers) {
      // Emptied before each item, because the sink appends and the outputs would otherwise pile
      // up.
      out.clear();
      int32_t status = Entry(reinterpret_cast<const uint8_t*>(buffer.data()), buffer.size(), &out, append_sink);
      benchmark::DoNotOptimize(status);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * buffers.size()));
}
// The explicit names replace the template spelling in reports, and they are what
// --benchmark_filter matches.
BENCHMARK(BM_Derive<vkd_derive_serialize>)->Name("BM_DeriveSerialize");
BENCHMARK(BM_Derive<vkd_derive_deserialize>)->Name("BM_DeriveDeserialize");

}  // namespace

BENCHMARK_MAIN();
