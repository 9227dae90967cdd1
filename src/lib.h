// The two derive entry points. The compiler reaches them through the C entry
// points below, which the Rust crate `vekta_derive` calls with the item's
// tokens in the buffer form of syntax/bridge.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "syntax/token.h"

namespace vkd {

// `#[derive(Serialize)]` and `#[derive(Deserialize)]`: parse the item, run the
// generator, and return its tokens or compile errors. An internal abort is
// thrown as syntax::Abort.
syntax::TokenStream derive_serialize(const syntax::TokenStream& input);
syntax::TokenStream derive_deserialize(const syntax::TokenStream& input);

}  // namespace vkd

extern "C" {
// Receives the result: the output token buffer, or an abort message.
typedef void (*vkd_sink)(void* ctx, const uint8_t* data, size_t len);

// Returns 0 with the output tokens passed to `sink`, or 1 with an abort
// message (UTF-8) passed to `sink`. No exception leaves these functions.
int32_t vkd_derive_serialize(const uint8_t* input, size_t len, void* ctx, vkd_sink sink);
int32_t vkd_derive_deserialize(const uint8_t* input, size_t len, void* ctx, vkd_sink sink);
}
