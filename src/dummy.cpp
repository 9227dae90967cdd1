/*
 * Wraps generated code in an anonymous constant whose first item binds the library to `_vekta`:
 * import_library writes that item and wrap_in_const places it ahead of the code, all at the
 * call-site span.
 */
#include "dummy.h"

#include "syntax/quote.h"

namespace vkd {

namespace {

syntax::TokenStream import_library(const syntax::Path* custom_path) {
  const auto call_site = syntax::Span::call_site();
  // A custom path is imported under the same alias, so generated code can name `_vekta` either
  // way.
  if (custom_path) return VKD_QUOTE(call_site, "use #path as _vekta;", {{"path", *custom_path}});
  // Written even when the generated code never names the library, hence
  // the allow.
  return VKD_QUOTE(call_site,
                   "#[allow(unused_extern_crates, clippy::useless_attribute)]"
                   " extern crate vekta as _vekta;",
                   {});
}

}  // namespace

syntax::TokenStream wrap_in_const(const syntax::Path* custom_path, const syntax::TokenStream& code) {
  return VKD_QUOTE(syntax::Span::call_site(),
                   "#[doc(hidden)]"
                   " #[allow(non_upper_case_globals, unused_attributes, unused_qualifications)]"
                   " const _: () = { #import #code };",
                   {{"import", import_library(custom_path)}, {"code", code}});
}

}  // namespace vkd
