// Fuzz target over the C entry points the Rust crate calls. One input drives
// one call: its first byte picks the entry and the mode, the rest is either
// the token buffer itself or a list of edits applied to the encoded buffer of
// a seed item (so most inputs stay close to well-formed items and reach the
// parser and generators, not only the buffer decoder).
//
// The target checks the entry's contract: it returns 0 or 1, a 0 comes with
// a buffer that decodes again, a 1 with a message. Memory faults are the
// sanitizers' to find.
//
// Built with VKD_LIBFUZZER it is a libFuzzer target; otherwise main() below
// runs deterministic pseudo-random inputs for a bounded number of iterations
// or seconds:  vkd_fuzz_driver [--iterations N] [--seconds S] [--seed X]

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "lib.h"
#include "syntax/bridge.h"
#include "syntax/lexer.h"

namespace {

constexpr std::string_view kSeedItems[] = {
    "struct Unit;",
    "#[derive(Serialize)] pub struct Point { pub x: i32, y: Option<Vec<u8>> }",
    "struct Tuple<'a, T: Clone + 'a>(&'a T, [u8; 4]) where T: Default;",
    "#[vekta(rename_all = \"camelCase\", tag = \"type\")] enum Shape { Circle { r: f64 }, "
    "#[vekta(rename = \"sq\")] Square(u32), Empty }",
    "#[vekta(deny_unknown_fields)] struct S<const N: usize> { #[vekta(default, skip_serializing_if = "
    "\"Option::is_none\")] a: Option<[u8; N]>, #[vekta(flatten)] rest: Map }",
    "union U { a: u32, b: f32 }",
    "enum E<T> { A(T), #[vekta(skip)] B, C { #[vekta(with = \"m\")] x: T } }",
    "fn not_an_item() {}",
};

std::vector<std::string> encoded_seeds() {
  std::vector<std::string> seeds;
  for (std::string_view text : kSeedItems) {
    vkd::syntax::SourceMap map;
    auto tokens = vkd::syntax::lex(text, map);
    if (!tokens) continue;  // the seed list is fixed; a lexer change must not stop fuzzing
    std::string buffer;
    vkd::syntax::encode_tokens(*tokens, buffer);
    seeds.push_back(std::move(buffer));
  }
  return seeds;
}

const std::vector<std::string>& seeds() {
  static const std::vector<std::string> all = encoded_seeds();
  return all;
}

void append_sink(void* ctx, const uint8_t* data, size_t len) {
  static_cast<std::string*>(ctx)->append(reinterpret_cast<const char*>(data), len);
}

[[noreturn]] void contract_broken(const char* what) {
  std::fprintf(stderr, "fuzz: %s\n", what);
  std::abort();
}

// Applies edits read three bytes at a time: an op, then a position byte and
// a value byte. Positions wrap around the buffer's size.
std::string mutated(const std::string& seed, const uint8_t* edits, size_t size) {
  std::string buf = seed;
  for (size_t i = 0; i + 2 < size; i += 3) {
    uint8_t op = edits[i] % 4;
    size_t at = buf.empty() ? 0 : (edits[i + 1] * 131u + i) % buf.size();
    char value = static_cast<char>(edits[i + 2]);
    switch (op) {
      case 0: if (!buf.empty()) buf[at] = value; break;
      case 1: buf.insert(buf.begin() + static_cast<std::ptrdiff_t>(at), value); break;
      case 2: if (!buf.empty()) buf.erase(at, 1 + static_cast<size_t>(edits[i + 2] % 8)); break;
      case 3: buf.resize(at); break;
    }
  }
  return buf;
}

void run_one(const uint8_t* data, size_t size) {
  if (size == 0) return;
  uint8_t selector = data[0];
  bool serialize = (selector & 1) == 0;
  bool mutate = (selector & 2) != 0;
  std::string buffer;
  if (mutate && !seeds().empty()) {
    buffer = mutated(seeds()[(selector >> 2) % seeds().size()], data + 1, size - 1);
  } else {
    buffer.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  }

  std::string out;
  const auto* bytes = reinterpret_cast<const uint8_t*>(buffer.data());
  int32_t status = serialize ? vkd_derive_serialize(bytes, buffer.size(), &out, append_sink)
                             : vkd_derive_deserialize(bytes, buffer.size(), &out, append_sink);
  if (status == 0) {
    if (!vkd::syntax::decode_tokens(out)) contract_broken("status 0 with an output buffer that does not decode");
  } else if (status == 1) {
    if (out.empty()) contract_broken("status 1 without a message");
  } else {
    contract_broken("status other than 0 or 1");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  run_one(data, size);
  return 0;
}

#ifndef VKD_LIBFUZZER

namespace {

// xorshift64*: deterministic, so a failing iteration can be replayed with
// the same --seed.
struct Rng {
  uint64_t state;
  uint64_t next() {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 0x2545F4914F6CDD1DULL;
  }
  size_t below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(next() % n); }
};

std::vector<uint8_t> random_input(Rng& rng) {
  std::vector<uint8_t> input;
  size_t kind = rng.below(4);
  if (kind == 0) {
    // Raw bytes, biased towards valid record tags.
    input.push_back(static_cast<uint8_t>(rng.next() & ~uint64_t{2}));
    size_t n = rng.below(64);
    for (size_t i = 0; i < n; ++i) {
      input.push_back(rng.below(3) == 0 ? static_cast<uint8_t>(1 + rng.below(5)) : static_cast<uint8_t>(rng.next()));
    }
  } else if (kind == 1 && !seeds().empty()) {
    // A seed buffer unchanged but cut short: truncation at every kind of
    // record boundary.
    const std::string& seed = seeds()[rng.below(seeds().size())];
    input.push_back(static_cast<uint8_t>(rng.next() & ~uint64_t{2}));
    size_t cut = rng.below(seed.size() + 1);
    input.insert(input.end(), seed.begin(), seed.begin() + static_cast<std::ptrdiff_t>(cut));
  } else {
    // A seed with a few edits.
    input.push_back(static_cast<uint8_t>(rng.next() | 2));
    size_t n = 3 * (1 + rng.below(4));
    for (size_t i = 0; i < n; ++i) input.push_back(static_cast<uint8_t>(rng.next()));
  }
  return input;
}

bool parse_number(const char* text, uint64_t& out) {
  char* end = nullptr;
  out = std::strtoull(text, &end, 10);
  return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t iterations = 0, seconds = 0, seed = 0x9E3779B97F4A7C15ULL;
  for (int i = 1; i + 1 < argc; i += 2) {
    uint64_t value = 0;
    if (!parse_number(argv[i + 1], value)) {
      std::fprintf(stderr, "fuzz: bad number %s\n", argv[i + 1]);
      return 2;
    }
    if (std::strcmp(argv[i], "--iterations") == 0) iterations = value;
    else if (std::strcmp(argv[i], "--seconds") == 0) seconds = value;
    else if (std::strcmp(argv[i], "--seed") == 0) seed = value == 0 ? 1 : value;
    else {
      std::fprintf(stderr, "usage: %s [--iterations N] [--seconds S] [--seed X]\n", argv[0]);
      return 2;
    }
  }
  if (iterations == 0 && seconds == 0) iterations = 10000;

  // Every seed unchanged first: the well-formed paths must hold the contract.
  for (const std::string& s : seeds()) {
    for (uint8_t selector : {0, 1}) {
      std::string input(1, static_cast<char>(selector));
      input += s;
      run_one(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    }
  }

  Rng rng{seed};
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  uint64_t done = 0;
  while ((iterations == 0 || done < iterations) && (seconds == 0 || std::chrono::steady_clock::now() < deadline)) {
    std::vector<uint8_t> input = random_input(rng);
    run_one(input.data(), input.size());
    ++done;
  }
  std::printf("fuzz: %llu inputs, contract held\n", static_cast<unsigned long long>(done));
  return 0;
}

#endif
