/*
 * Compares a path with an attribute word, testing its shape first so that `front()` has a segment.
 */
#include "internals/symbol.h"

namespace vkd::internals {

bool operator==(const syntax::Path& path, Symbol word) {
  if (path.leading_colon || path.segments.size() != 1) return false;
  const syntax::PathSegment& segment = path.segments.items.front();
  return segment.arguments.none() && !segment.ident.raw && segment.ident.text == word.text;
}

}  // namespace vkd::internals
