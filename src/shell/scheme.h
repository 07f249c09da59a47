#pragma once
// Serves the packaged pages under the program's own origin (sornel://app/),
// and each text kept in `texts` once, at sornel://app/served/TOKEN.
#include <webkit2/webkit2.h>

#include "shell/served_texts.h"

namespace sornel::shell {

// Registers the scheme on `context` as secure and CORS-enabled (never as
// local: local breaks module scripts).
void register_page_scheme(WebKitWebContext* context, ServedTexts& texts);

}  // namespace sornel::shell
