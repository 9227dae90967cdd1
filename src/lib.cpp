#include "lib.h"

#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "de.h"
#include "ser.h"
#include "syntax/bridge.h"
#include "syntax/error.h"
#include "syntax/parse.h"

namespace vkd {

namespace {

using Generator = syntax::Result<syntax::TokenStream> (*)(syntax::DeriveInput&);

syntax::TokenStream derive_with(const syntax::TokenStream& input, Generator generate) {
  syntax::Result<syntax::DeriveInput> parsed = syntax::parse_derive_input(input);
  if (!parsed) return parsed.error().to_compile_error();
  syntax::Result<syntax::TokenStream> expanded = generate(*parsed);
  if (!expanded) return expanded.error().to_compile_error();
  return std::move(expanded).value();
}

// Sends an abort message built from two parts. Building it may itself fail
// for lack of memory; then a fixed text goes instead, so nothing escapes.
void send_message(void* ctx, vkd_sink sink, std::string_view prefix, std::string_view detail) noexcept {
  static constexpr std::string_view kFallback = "vekta_derive: out of memory";
  try {
    std::string message;
    message.reserve(prefix.size() + detail.size());
    message.append(prefix).append(detail);
    sink(ctx, reinterpret_cast<const uint8_t*>(message.data()), message.size());
  } catch (...) {
    sink(ctx, reinterpret_cast<const uint8_t*>(kFallback.data()), kFallback.size());
  }
}

// Runs one derive over an encoded buffer. Nothing may unwind into the
// caller (the Rust side), so every exception becomes status 1 and a message.
int32_t run_entry(const uint8_t* input, size_t len, void* ctx, vkd_sink sink,
                  syntax::TokenStream (*derive)(const syntax::TokenStream&)) noexcept {
  if (sink == nullptr) return 1;
  try {
    std::string_view buffer = input == nullptr ? std::string_view{}
                                               : std::string_view(reinterpret_cast<const char*>(input), len);
    syntax::Result<syntax::TokenStream> tokens = syntax::decode_tokens(buffer);
    if (!tokens) {
      send_message(ctx, sink, "vekta_derive: ", tokens.error().messages().front().text);
      return 1;
    }
    syntax::TokenStream output = derive(*tokens);
    std::string encoded;
    syntax::encode_tokens(output, encoded);
    sink(ctx, reinterpret_cast<const uint8_t*>(encoded.data()), encoded.size());
    return 0;
  } catch (const syntax::Abort& abort) {
    send_message(ctx, sink, "", abort.message);
  } catch (const syntax::Error& error) {
    // A parse error escaping a generator is an internal fault, not a
    // diagnostic: report its first message as the abort.
    send_message(ctx, sink, "vekta_derive: unexpected error: ", error.messages().front().text);
  } catch (const std::bad_alloc&) {
    send_message(ctx, sink, "vekta_derive: out of memory", "");
  } catch (const std::exception& e) {
    send_message(ctx, sink, "vekta_derive: internal error: ", e.what());
  } catch (...) {
    send_message(ctx, sink, "vekta_derive: internal error", "");
  }
  return 1;
}

}  // namespace

syntax::TokenStream derive_serialize(const syntax::TokenStream& input) {
  return derive_with(input, ser::expand_derive_serialize);
}

syntax::TokenStream derive_deserialize(const syntax::TokenStream& input) {
  return derive_with(input, de::expand_derive_deserialize);
}

}  // namespace vkd

extern "C" int32_t vkd_derive_serialize(const uint8_t* input, size_t len, void* ctx, vkd_sink sink) {
  return vkd::run_entry(input, len, ctx, sink, vkd::derive_serialize);
}

extern "C" int32_t vkd_derive_deserialize(const uint8_t* input, size_t len, void* ctx, vkd_sink sink) {
  return vkd::run_entry(input, len, ctx, sink, vkd::derive_deserialize);
}
