/*
 * Drives the derive entry points through their C interface and through the direct C++ functions,
 * and checks that both agree. Source text is lexed, encoded into a byte buffer and passed to an
 * entry, which returns a status and writes its output through a sink callback; the output is then
 * decoded back into tokens. Status 0 means a token buffer was produced, even if its tokens are
 * compile errors, while status 1 covers a malformed buffer or a missing sink.
 */
#include "lib.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "syntax/bridge.h"
#include "syntax/lexer.h"
#include "syntax/literal.h"

namespace vkd {
namespace {

using syntax::Spacing;
using syntax::Span;
using syntax::TokenStream;

// The source map is dropped on return, so spans from here can be compared but not turned into
// positions. A lexing failure is recorded and yields an empty stream, which lets the calling test
// carry on.
TokenStream lex(std::string_view text) {
  syntax::SourceMap map;
  auto tokens = syntax::lex(text, map);
  EXPECT_TRUE(tokens.ok()) << text;
  return tokens.ok() ? std::move(tokens).value() : TokenStream{};
}

std::string encode(const TokenStream& ts) {
  std::string buf;
  syntax::encode_tokens(ts, buf);
  return buf;
}

// ctx must point to a std::string. Appending keeps the whole output even if it arrives in several
// pieces.
void append_sink(void* ctx, const uint8_t* data, size_t len) {
  static_cast<std::string*>(ctx)->append(reinterpret_cast<const char*>(data), len);
}

struct Call {
  int32_t status;
  std::string out;
};

using Entry = int32_t (*)(const uint8_t*, size_t, void*, vkd_sink);

Call call(Entry entry, std::string_view buffer) {
  Call c{-1, {}};
  // The address of c.out travels through the entry as the opaque context and comes back to
  // append_sink, so c must stay in place until the entry returns.
  c.status = entry(reinterpret_cast<const uint8_t*>(buffer.data()), buffer.size(), &c.out, append_sink);
  return c;
}

// Pairs each C entry with the function it is expected to match, so one loop can check both
// derives.
struct Derive {
  const char* name;
  Entry entry;
  TokenStream (*direct)(const TokenStream&);
};
const Derive kDerives[] = {
    {"Serialize", vkd_derive_serialize, derive_serialize},
    {"Deserialize", vkd_derive_deserialize, derive_deserialize},
};

// The messages of `ts` when it is made only of compile_error invocations in
// the exact token shape the compiler is handed; fails the test otherwise.
std::vector<std::string> compile_error_messages(const TokenStream& ts) {
  std::vector<std::string> messages;
  EXPECT_FALSE(ts.empty());
  EXPECT_EQ(ts.size() % 8, 0u) << ts.to_string();
  // One invocation, ::core::compile_error!{"text"}, is eight tokens: two colons, core, two colons,
  // compile_error, the exclamation mark and the brace group. The bound keeps the indexes in range
  // even when the size check above has failed, because EXPECT does not stop the function.
  for (size_t i = 0; i + 8 <= ts.size(); i += 8) {
    Span start = ts[i].span();
    EXPECT_TRUE(ts[i].is_punct(':') && ts[i].spacing() == Spacing::Joint);
    EXPECT_TRUE(ts[i + 1].is_punct(':') && ts[i + 1].spacing() == Spacing::Alone);
    EXPECT_TRUE(ts[i + 2].is_keyword("core"));
    EXPECT_TRUE(ts[i + 3].is_punct(':') && ts[i + 3].spacing() == Spacing::Joint);
    EXPECT_TRUE(ts[i + 4].is_punct(':') && ts[i + 4].spacing() == Spacing::Alone);
    EXPECT_TRUE(ts[i + 5].is_keyword("compile_error"));
    EXPECT_TRUE(ts[i + 6].is_punct('!'));
    // The first seven tokens share the start span. The group and its literal share a span too, but
    // that one may differ, so an error can cover a range from start to end.
    for (size_t k = 1; k < 7; ++k) EXPECT_EQ(ts[i + k].span(), start) << "token " << k;
    const syntax::TokenTree& body = ts[i + 7];
    bool brace_with_one_token =
        body.is_group() && body.delimiter() == syntax::Delimiter::Brace && body.stream().size() == 1;
    EXPECT_TRUE(brace_with_one_token) << ts.to_string();
    // Without exactly one token in the group, the reads of index 0 below could run past the end.
    if (!brace_with_one_token) continue;
    EXPECT_EQ(body.stream()[0].span(), body.span());
    auto text = syntax::string_literal_value(body.stream()[0].text());
    EXPECT_TRUE(text.has_value());
    messages.push_back(text.value_or(""));
  }
  return messages;
}

TEST(Entry, WellFormedItemsGiveStatusZeroAndAValidBuffer) {
  for (const Derive& d : kDerives) {
    for (std::string_view item : {"struct Point { x: i32, y: i32 }", "enum E { A, B(u8) }", "struct Unit;"}) {
      Call c = call(d.entry, encode(lex(item)));
      EXPECT_EQ(c.status, 0) << d.name << " " << item << ": " << c.out;
      auto decoded = syntax::decode_tokens(c.out);
      ASSERT_TRUE(decoded.ok()) << d.name << " " << item;
      // The C entry returns exactly what the derive itself produces.
      EXPECT_TRUE(decoded->equals(d.direct(lex(item)), /*with_spans=*/true)) << d.name << " " << item;
    }
  }
}

TEST(Entry, MalformedBufferIsRefusedWithAMessage) {
  auto bytes = [](std::initializer_list<int> list) {
    std::string out;
    for (int b : list) out.push_back(static_cast<char>(b));
    return out;
  };
  // Each buffer must be refused by the decoder, before any item is parsed. The lengths come from
  // the lists, so zero bytes are kept.
  const std::string bad[] = {bytes({0x06}), bytes({0x02}), bytes({0x01, 0, 0}),
                             bytes({0x03, 0, 0, 0, 0, 0, 9, 0, 0, 0, 'a', 'b'})};
  for (const Derive& d : kDerives) {
    for (const std::string& buffer : bad) {
      Call c = call(d.entry, buffer);
      EXPECT_EQ(c.status, 1) << d.name;
      // Searching backwards from position 0 can match only at the start, so this tests a prefix.
      // On status 1 the sink receives plain text, not an encoded token stream.
      EXPECT_EQ(c.out.rfind("vekta_derive: malformed token buffer", 0), 0u) << c.out;
    }
  }
}

TEST(Entry, NullSinkOrInputDoesNotCrash) {
  std::string buf = encode(lex("struct S;"));
  // With no sink there is nowhere to put either tokens or a message, so the status is the only
  // signal.
  EXPECT_EQ(vkd_derive_serialize(reinterpret_cast<const uint8_t*>(buf.data()), buf.size(), nullptr, nullptr), 1);
  // No input at all is the empty stream: not an item, so a compile error.
  std::string out;
  EXPECT_EQ(vkd_derive_deserialize(nullptr, 0, &out, append_sink), 0);
  auto decoded = syntax::decode_tokens(out);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(compile_error_messages(*decoded).size(), 1u);
  // An empty input has no token to point at, which leaves the call site as the error's place.
  EXPECT_TRUE((*decoded)[0].span().is_call_site());
}

// Input the parser refuses comes back as its compile errors only, placed on
// the input's tokens.
TEST(Entry, UnparsableItemGivesOnlyTheParserError) {
  for (const Derive& d : kDerives) {
    for (std::string_view item : {"fn f() {}", "struct S { a: u8 b: u8 }", "struct S { a: u8 } extra"}) {
      TokenStream input = lex(item);
      TokenStream out = d.direct(input);
      std::vector<std::string> messages = compile_error_messages(out);
      EXPECT_EQ(messages.size(), 1u) << d.name << " " << item;
      // Token 0 carries the start of the error and token 7, the brace group, its end. Both must
      // lie in the user's source.
      EXPECT_FALSE(out[0].span().is_call_site()) << d.name << " " << item;
      EXPECT_FALSE(out[7].span().is_call_site()) << d.name << " " << item;
    }
  }
}

}  // namespace
}  // namespace vkd
