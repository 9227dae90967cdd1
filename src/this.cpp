#include "this.h"

namespace vkd {

namespace {

// The remote path with the `::` before each top-level `<` removed (type
// position) or supplied (expression position). Argument lists are copied as
// written: a nested `c::D<T>` inside them is not rewritten.
syntax::Path remote_path(const syntax::Path& remote, bool turbofish) {
  syntax::Path path = remote;
  for (auto& segment : path.segments) {
    auto* args = segment.arguments.angle();
    if (!args) continue;
    if (!turbofish) {
      args->colon2.reset();
    } else if (!args->colon2) {
      args->colon2 = syntax::Colon2(args->lt.span());
    }
  }
  return path;
}

syntax::Path this_path(const internals::ast::Container& cont, bool turbofish) {
  if (const syntax::Path* remote = cont.attrs.remote()) return remote_path(*remote, turbofish);
  return syntax::Path::from_ident(cont.ident);
}

}  // namespace

syntax::Path this_type(const internals::ast::Container& cont) { return this_path(cont, false); }

syntax::Path this_value(const internals::ast::Container& cont) { return this_path(cont, true); }

}  // namespace vkd
