/*
 * Converts token streams to and from a flat byte buffer of tagged records. Decoding loops over the
 * records through a bounds-checked reader and keeps a stack of open groups: a leaf token goes to
 * the innermost one, and a close record turns the top entry into a group inside its parent. The
 * first malformed record ends decoding with an error that gives its byte offset. Encoding walks
 * the tree recursively and puts each group's contents between an open and a close record.
 */
#include "syntax/bridge.h"

#include <vector>

namespace vkd::syntax {

namespace {

enum Tag : uint8_t { kGroupOpen = 0x01, kGroupClose = 0x02, kIdent = 0x03, kPunct = 0x04, kLiteral = 0x05 };

// Deeper nesting than any real item has; it keeps recursive consumers of the
// decoded stream (printer, parser) far from the end of the stack.
constexpr size_t kMaxDepth = 256;

// A bounds-checked little-endian reader. Every read reports failure instead
// of running past the end.
class Reader {
 public:
  explicit Reader(std::string_view buf) : buf_(buf) {}

  bool at_end() const { return pos_ >= buf_.size(); }
  size_t position() const { return pos_; }

  bool u8(uint8_t& out) {
    // pos_ never passes buf_.size(), so this subtraction cannot wrap. The other reads rely on the
    // same invariant.
    if (buf_.size() - pos_ < 1) return false;
    out = static_cast<uint8_t>(buf_[pos_++]);
    return true;
  }
  bool u32(uint32_t& out) {
    if (buf_.size() - pos_ < 4) return false;
    out = 0;
    // Least significant byte first: 2C 01 00 00 gives 0x2C | 0x01 << 8 = 300. The cast to uint8_t
    // keeps a byte of 0x80 or more from being sign-extended.
    for (int i = 0; i < 4; ++i) out |= uint32_t(static_cast<uint8_t>(buf_[pos_ + i])) << (8 * i);
    pos_ += 4;
    return true;
  }
  // The result is a view into the input buffer and is valid only while that buffer lives. A failed
  // read may already have consumed the length, so the caller has to give up rather than retry.
  bool bytes(std::string_view& out) {
    uint32_t len = 0;
    if (!u32(len) || buf_.size() - pos_ < len) return false;
    out = buf_.substr(pos_, len);
    pos_ += len;
    return true;
  }

 private:
  std::string_view buf_;
  size_t pos_ = 0;
};

bool is_punct_char(uint8_t ch) {
  // The apostrophe belongs here because a lifetime travels as an apostrophe punct followed by its
  // name.
  static constexpr std::string_view kPunctChars = "=<>!~+-*/%^&|@.,;:#$?'";
  return ch != 0 && kPunctChars.find(static_cast<char>(ch)) != std::string_view::npos;
}

Error decode_error(size_t offset, std::string_view what) {
  return Error(Span::call_site(),
               "malformed token buffer at byte " + std::to_string(offset) + ": " + std::string(what));
}

// The fixed-size part of a record, gathered so that a record costs one
// append to the buffer (two with its bytes) rather than one per field.
class RecordHead {
 public:
  explicit RecordHead(Tag tag) { u8(tag); }
  RecordHead& u8(uint8_t v) {
    bytes_[size_++] = static_cast<char>(v);
    return *this;
  }
  RecordHead& u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_[size_++] = static_cast<char>((v >> (8 * i)) & 0xff);
    return *this;
  }
  void write(std::string& out) const { out.append(bytes_, size_); }
  // Followed by a length-prefixed byte string.
  void write_with(std::string& out, std::string_view bytes) {
    // The length must be the last field of the head, directly before the bytes it counts.
    u32(static_cast<uint32_t>(bytes.size()));
    write(out);
    out.append(bytes);
  }

 private:
  char bytes_[10];  // the longest head: tag, raw flag, span, length
  size_t size_ = 0;
};

}  // namespace

Result<TokenStream> decode_tokens(std::string_view buffer) {
  struct Open {
    Delimiter delim;
    Span span;
    TokenStream trees;
  };
  Reader r(buffer);
  TokenStream top;
  std::vector<Open> stack;
  // Where the next finished tree goes. It is looked up at each use, since a push to or pop from
  // the stack changes the answer.
  auto current = [&]() -> TokenStream& { return stack.empty() ? top : stack.back().trees; };

  while (!r.at_end()) {
    size_t at = r.position();
    uint8_t tag = 0;
    r.u8(tag);
    switch (tag) {
      case kGroupOpen: {
        uint8_t delim = 0;
        uint32_t span = 0;
        if (!r.u8(delim) || !r.u32(span)) return decode_error(at, "truncated group");
        // Range checks come before the casts to enums; None, 3 on the wire, is the highest
        // delimiter.
        if (delim > static_cast<uint8_t>(Delimiter::None)) return decode_error(at, "invalid delimiter");
        if (stack.size() >= kMaxDepth) return decode_error(at, "groups nested too deeply");
        stack.push_back({static_cast<Delimiter>(delim), Span{span}, TokenStream{}});
        break;
      }
      case kGroupClose: {
        if (stack.empty()) return decode_error(at, "group closed that was never opened");
        // The entry is moved out and popped first, so that current() then names the parent and not
        // the group being closed.
        Open open = std::move(stack.back());
        stack.pop_back();
        current().push(TokenTree::group(open.delim, std::move(open.trees), open.span));
        break;
      }
      case kIdent: {
        uint8_t raw = 0;
        uint32_t span = 0;
        std::string_view name;
        if (!r.u8(raw) || !r.u32(span) || !r.bytes(name)) return decode_error(at, "truncated identifier");
        if (raw > 1) return decode_error(at, "invalid raw flag");
        if (name.empty()) return decode_error(at, "empty identifier");
        current().push(TokenTree::ident(name, Span{span}, raw == 1));
        break;
      }
      case kPunct: {
        uint8_t ch = 0, spacing = 0;
        uint32_t span = 0;
        if (!r.u8(ch) || !r.u8(spacing) || !r.u32(span)) return decode_error(at, "truncated punctuation");
        if (!is_punct_char(ch)) return decode_error(at, "invalid punctuation character");
        if (spacing > 1) return decode_error(at, "invalid spacing");
        current().push(TokenTree::punct(static_cast<char>(ch), static_cast<Spacing>(spacing), Span{span}));
        break;
      }
      case kLiteral: {
        uint32_t span = 0;
        std::string_view text;
        if (!r.u32(span) || !r.bytes(text)) return decode_error(at, "truncated literal");
        if (text.empty()) return decode_error(at, "empty literal");
        current().push(TokenTree::literal(text, Span{span}));
        break;
      }
      default:
        return decode_error(at, "invalid record tag " + std::to_string(tag));
    }
  }
  // The input can end cleanly between two records while a group is still open, which the loop
  // itself does not notice.
  if (!stack.empty()) return decode_error(buffer.size(), "group never closed");
  return top;
}

// Appends to out without clearing it, which lets the recursion write nested groups in place.
void encode_tokens(const TokenStream& tokens, std::string& out) {
  for (const TokenTree& tree : tokens) {
    switch (tree.kind()) {
      case TokenTree::Kind::Group:
        RecordHead(kGroupOpen).u8(static_cast<uint8_t>(tree.delimiter())).u32(tree.span().id).write(out);
        encode_tokens(tree.stream(), out);
        RecordHead(kGroupClose).write(out);
        break;
      case TokenTree::Kind::Ident:
        RecordHead(kIdent).u8(tree.is_raw() ? 1 : 0).u32(tree.span().id).write_with(out, tree.text());
        break;
      case TokenTree::Kind::Punct:
        RecordHead(kPunct)
            .u8(static_cast<uint8_t>(tree.punct_char()))
            .u8(static_cast<uint8_t>(tree.spacing()))
            .u32(tree.span().id)
            .write(out);
        break;
      case TokenTree::Kind::Literal:
        RecordHead(kLiteral).u32(tree.span().id).write_with(out, tree.text());
        break;
    }
  }
}

}  // namespace vkd::syntax
