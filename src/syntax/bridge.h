// The compact buffer in which token streams cross the boundary with the Rust
// side of the macro. Little-endian records, one per token:
//
//   0x01 group open   u8 delimiter (0 paren, 1 brace, 2 bracket, 3 none), u32 span
//   0x02 group close
//   0x03 identifier   u8 raw, u32 span, u32 length, bytes (the name without `r#`)
//   0x04 punctuation  u8 character, u8 spacing (0 alone, 1 joint), u32 span
//   0x05 literal      u32 span, u32 length, bytes (the literal's source text)
//
// Span ids index a table kept on the Rust side; id 0 is the call site.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "syntax/error.h"
#include "syntax/token.h"

namespace vkd::syntax {

// Fails (never crashes) on a truncated or malformed buffer.
Result<TokenStream> decode_tokens(std::string_view buffer);
void encode_tokens(const TokenStream& tokens, std::string& out);

}  // namespace vkd::syntax
