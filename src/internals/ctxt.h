// The error context: the one place diagnostics are collected during an
// expansion. Recording works through a shared reference; `check` empties the
// context once, into one combined error. A context dropped before `check`
// is an internal error.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "syntax/error.h"
#include "syntax/token.h"

namespace vkd::internals {

class Ctxt {
 public:
  Ctxt() : errors_(std::vector<syntax::Error>{}) {}
  Ctxt(const Ctxt&) = delete;
  Ctxt& operator=(const Ctxt&) = delete;
  // Aborts with "forgot to check for errors" unless already emptied or an
  // abort is already unwinding.
  ~Ctxt() noexcept(false);

  // An error placed over the tokens `node` prints: first tree to last tree,
  // the call site when it prints nothing.
  template <class Node>
  void error_spanned_by(const Node& node, std::string message) const {
    record(syntax::Error::spanned_by(syntax::tokens_of(node), std::move(message)));
  }
  void error_spanned_by(const syntax::TokenStream& tokens, std::string message) const {
    record(syntax::Error::spanned_by(tokens, std::move(message)));
  }
  // An error the parser already built, recorded unchanged.
  void syntax_error(syntax::Error error) const { record(std::move(error)); }

  // Empties the context: nullopt when nothing was recorded, else every
  // recorded error combined in recording order.
  std::optional<syntax::Error> check();

 private:
  void record(syntax::Error error) const;
  // Present until `check`; mutable so that recording needs only a shared
  // reference (single-threaded).
  mutable std::optional<std::vector<syntax::Error>> errors_;
};

}  // namespace vkd::internals
