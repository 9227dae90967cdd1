/*
 * Follows nested group nodes by pointer, so the result refers into the caller's tree.
 */
#include "internals/ungroup.h"

namespace vkd::internals {

const syntax::Type& ungroup(const syntax::Type& ty) {
  const syntax::Type* current = &ty;
  while (const auto* group = current->as<syntax::TypeGroup>()) current = &*group->elem;
  return *current;
}

}  // namespace vkd::internals
