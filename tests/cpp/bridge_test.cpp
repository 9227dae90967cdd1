/*
 * Holds the byte format of token streams to its contract from both directions. The stream from
 * sample() goes through encode_tokens and decode_tokens and must come back equal, while another
 * test compares the encoder's output byte for byte. The failure tests feed decode_tokens hand-made
 * records from bytes(), or a valid buffer cut short, and expect a Result holding an error instead
 * of a partial stream. The nesting test fixes the greatest group depth the decoder accepts.
 */
#include "syntax/bridge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vkd::syntax {
namespace {

// Takes ints so that tags, lengths and characters can share one list; each is narrowed to a single
// byte. Appending one at a time keeps zero bytes, which a string built from a C literal would stop
// at.
std::string bytes(std::initializer_list<int> list) {
  std::string out;
  for (int b : list) out.push_back(static_cast<char>(b));
  return out;
}

// One token of every kind, nested, with distinct spans.
TokenStream sample() {
  TokenStream inner;
  inner.push(TokenTree::ident("type", Span{3}, /*raw=*/true));
  inner.push(TokenTree::punct(':', Spacing::Joint, Span{4}));
  inner.push(TokenTree::punct(':', Spacing::Alone, Span{5}));
  // The text holds a Unicode escape spelled out in ASCII and a raw two-byte UTF-8 character, so
  // both an escape pass and a character count used as a byte length would show up.
  inner.push(TokenTree::literal("\"h\\u{e9}llo \xc3\xa9\"", Span{6}));
  inner.push(TokenTree::group(Delimiter::None, TokenStream{}, Span{7}));
  TokenStream ts;
  ts.push(TokenTree::ident("struct", Span{1}));
  ts.push(TokenTree::group(Delimiter::Brace, inner, Span{2}));
  ts.push(TokenTree::group(Delimiter::Parenthesis, TokenStream{}, Span{8}));
  ts.push(TokenTree::group(Delimiter::Bracket, TokenStream{}, Span{0}));
  // This span needs all four bytes of its field, and the bracket group before it uses 0, so both
  // ends of the range are covered.
  ts.push(TokenTree::literal("1u8", Span{0xfffffffe}));
  return ts;
}

TEST(Bridge, RoundTripKeepsKindsTextsSpacingAndSpans) {
  std::string buf;
  encode_tokens(sample(), buf);
  Result<TokenStream> back = decode_tokens(buf);
  ASSERT_TRUE(back.ok()) << back.error().messages().front().text;
  EXPECT_TRUE(back->equals(sample(), /*with_spans=*/true)) << back->to_string();
  EXPECT_TRUE((*back)[1].stream()[0].is_raw());

  // Encoding the decoded stream again also exposes a loss that equals() might not compare.
  std::string again;
  encode_tokens(*back, again);
  EXPECT_EQ(again, buf);
}

// The Rust side writes these bytes; the layout must match it exactly.
TEST(Bridge, EncodesTheDocumentedLayout) {
  // Integers are little-endian and four bytes wide: span 0x0102 becomes 02 01 00 00. Text follows
  // its byte length, so "ab" is 2, 0, 0, 0, 'a', 'b'. A group carries no length; its contents run
  // up to the matching 0x02 record.
  TokenStream ts;
  TokenStream inner;
  inner.push(TokenTree::ident("ab", Span{0x0102}, true));
  inner.push(TokenTree::punct('#', Spacing::Joint, Span{7}));
  ts.push(TokenTree::group(Delimiter::Bracket, inner, Span{1}));
  ts.push(TokenTree::literal("'x'", Span{2}));
  std::string buf;
  encode_tokens(ts, buf);
  EXPECT_EQ(buf, bytes({0x01, 2, 1, 0, 0, 0,                       // group open, bracket, span 1
                        0x03, 1, 0x02, 0x01, 0, 0, 2, 0, 0, 0, 'a', 'b',  // raw ident
                        0x04, '#', 1, 7, 0, 0, 0,                  // joint punct
                        0x02,                                      // group close
                        0x05, 2, 0, 0, 0, 3, 0, 0, 0, '\'', 'x', '\''}));
}

TEST(Bridge, EmptyBufferIsEmptyStream) {
  Result<TokenStream> r = decode_tokens("");
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->empty());
}

TEST(Bridge, RejectsMalformedBuffers) {
  struct Case {
    const char* name;
    std::string buffer;
    const char* message;
  };
  // Apart from the fault in its name, a record is kept well formed, so that the expected message
  // is the one reached. The huge length claims 0xffffffff bytes with one left; it has to be
  // compared with what remains, as adding it to a position could wrap where size_t has 32 bits.
  const std::vector<Case> cases = {
      {"unknown tag", bytes({0x06}), "invalid record tag 6"},
      {"zero tag", bytes({0x00}), "invalid record tag 0"},
      {"close without open", bytes({0x02}), "never opened"},
      {"open without close", bytes({0x01, 0, 0, 0, 0, 0}), "never closed"},
      {"bad delimiter", bytes({0x01, 4, 0, 0, 0, 0, 0x02}), "invalid delimiter"},
      {"empty identifier", bytes({0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0}), "empty identifier"},
      {"bad raw flag", bytes({0x03, 2, 0, 0, 0, 0, 1, 0, 0, 0, 'a'}), "invalid raw flag"},
      {"letter as punctuation", bytes({0x04, 'a', 0, 0, 0, 0, 0}), "invalid punctuation character"},
      {"nul as punctuation", bytes({0x04, 0, 0, 0, 0, 0, 0}), "invalid punctuation character"},
      {"bad spacing", bytes({0x04, ',', 2, 0, 0, 0, 0}), "invalid spacing"},
      {"empty literal", bytes({0x05, 0, 0, 0, 0, 0, 0, 0, 0}), "empty literal"},
      {"length past the end", bytes({0x05, 0, 0, 0, 0, 5, 0, 0, 0, '1'}), "truncated literal"},
      {"huge length", bytes({0x03, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 'a'}), "truncated identifier"},
  };
  for (const Case& c : cases) {
    Result<TokenStream> r = decode_tokens(c.buffer);
    ASSERT_FALSE(r.ok()) << c.name;
    const std::string& text = r.error().messages().front().text;
    EXPECT_NE(text.find(c.message), std::string::npos) << c.name << ": " << text;
    // Bytes have no place in the source text, so decoding errors point at the call site.
    EXPECT_TRUE(r.error().messages().front().start.is_call_site()) << c.name;
  }
}

// Every strict prefix of a buffer wrapped in one group is incomplete, wherever
// the cut falls: inside a record, inside a length-prefixed text, or between
// records with the group still open.
TEST(Bridge, EveryTruncationFails) {
  // Without the outer group, a cut between two top-level records would leave a shorter but valid
  // stream.
  TokenStream wrapped;
  wrapped.push(TokenTree::group(Delimiter::Brace, sample(), Span{9}));
  std::string buf;
  encode_tokens(wrapped, buf);
  for (size_t cut = 1; cut < buf.size(); ++cut) {  // cut 0: the empty stream
    EXPECT_FALSE(decode_tokens(std::string_view(buf).substr(0, cut)).ok()) << "cut at " << cut;
  }
}

TEST(Bridge, LimitsNestingDepth) {
  // Opens and closes balance around one identifier, leaving depth as the sole reason to refuse the
  // buffer.
  auto nested = [](size_t depth) {
    std::string buf;
    for (size_t i = 0; i < depth; ++i) buf += bytes({0x01, 0, 0, 0, 0, 0});
    buf += bytes({0x03, 0, 0, 0, 0, 0, 1, 0, 0, 0, 'x'});
    for (size_t i = 0; i < depth; ++i) buf += bytes({0x02});
    return buf;
  };
  // The limit is inclusive: 256 open groups pass and 257 fail. The depth of 100000 below must end
  // in an error too, where unchecked recursion could exhaust the stack.
  EXPECT_TRUE(decode_tokens(nested(256)).ok());
  Result<TokenStream> deep = decode_tokens(nested(257));
  ASSERT_FALSE(deep.ok());
  EXPECT_NE(deep.error().messages().front().text.find("nested too deeply"), std::string::npos);
  EXPECT_FALSE(decode_tokens(nested(100000)).ok());
}

}  // namespace
}  // namespace vkd::syntax
