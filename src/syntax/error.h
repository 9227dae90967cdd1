// Error values: an ordered, non-empty list of messages, each placed from a
// start span to an end span. They combine in order and turn into
// `::core::compile_error!{"..."}` invocations, one per message.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "syntax/token.h"

namespace vkd::syntax {

struct ErrorMessage {
  std::string text;
  Span start;
  Span end;
};

class Error {
 public:
  Error(Span span, std::string message) : messages_{{std::move(message), span, span}} {}
  Error(Span start, Span end, std::string message) : messages_{{std::move(message), start, end}} {}

  // Placed over the printed tokens: from the first tree's span to the last
  // tree's span; the call site at both ends when nothing is printed.
  static Error spanned_by(const TokenStream& tokens, std::string message);
  template <class Node>
  static Error spanned_by_node(const Node& node, std::string message) {
    return spanned_by(tokens_of(node), std::move(message));
  }

  const std::vector<ErrorMessage>& messages() const { return messages_; }
  // Appends the other value's messages after this one's.
  void combine(Error other);

  // Eight token trees per message; see the compile-error shape in lib.h.
  TokenStream to_compile_error() const;

 private:
  std::vector<ErrorMessage> messages_;
};

// The value or the error of a fallible operation.
template <class T>
class Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const Error& error() const& { return std::get<1>(v_); }
  Error&& error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, Error> v_;
};

// Thrown for a broken internal invariant or an unsupported input: the
// expansion stops and the compiler reports the message as an error of the
// derive. Caught only at the boundary with the compiler (lib.cpp).
struct Abort {
  std::string message;
};

[[noreturn]] void abort_expansion(std::string message);

}  // namespace vkd::syntax
