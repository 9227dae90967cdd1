/*
 * Collects errors until `check` takes them; whether the optional still holds a list is the one
 * state that tells the destructor, `record` and a repeated `check` if the context is open.
 */
#include "internals/ctxt.h"

#include <exception>

namespace vkd::internals {

Ctxt::~Ctxt() noexcept(false) {
  // An empty list counts too: a context without errors must still be checked.
  if (errors_.has_value() && std::uncaught_exceptions() == 0) {
    syntax::abort_expansion("forgot to check for errors");
  }
}

void Ctxt::record(syntax::Error error) const {
  if (!errors_) syntax::abort_expansion("error recorded after the context was checked");
  errors_->push_back(std::move(error));
}

std::optional<syntax::Error> Ctxt::check() {
  if (!errors_) syntax::abort_expansion("error context checked twice");
  std::vector<syntax::Error> errors = std::move(*errors_);
  errors_.reset();
  if (errors.empty()) return std::nullopt;
  syntax::Error combined = std::move(errors.front());
  for (size_t i = 1; i < errors.size(); ++i) combined.combine(std::move(errors[i]));
  return combined;
}

}  // namespace vkd::internals
