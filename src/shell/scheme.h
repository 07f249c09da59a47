#pragma once
// Serves the packaged pages under the program's own origin (sornel://app/).
#include <webkit2/webkit2.h>

namespace sornel::shell {

// Registers the scheme on `context` as secure and CORS-enabled (never as
// local: local breaks module scripts).
void register_page_scheme(WebKitWebContext* context);

}  // namespace sornel::shell
