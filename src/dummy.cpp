#include "dummy.h"

#include "syntax/quote.h"

namespace vkd {

syntax::TokenStream wrap_in_const(const syntax::Path* custom_path, const syntax::TokenStream& code) {
  const auto call_site = syntax::Span::call_site();
  // Without a custom path the import is written even when the code does not
  // use it, hence the allow.
  syntax::TokenStream use_vekta =
      custom_path ? VKD_QUOTE(call_site, "use #path as _vekta;", {{"path", *custom_path}})
                  : VKD_QUOTE(call_site,
                              "#[allow(unused_extern_crates, clippy::useless_attribute)]"
                              " extern crate vekta as _vekta;",
                              {});
  return VKD_QUOTE(call_site,
                   "#[doc(hidden)]"
                   " #[allow(non_upper_case_globals, unused_attributes, unused_qualifications)]"
                   " const _: () = { #use_vekta #code };",
                   {{"use_vekta", use_vekta}, {"code", code}});
}

}  // namespace vkd
