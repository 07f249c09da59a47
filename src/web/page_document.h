#pragma once
// The parsed document of a downloaded page, as every extraction sees it.
#include <string_view>

#include "html/document.h"

namespace sornel::web {

// NOTE: NUL bytes are removed before parsing. The parser library loses its
// place in the text after a NUL (characters dropped, repeated or cut in two),
// and in page text the HTML standard drops NULs anyway.
html::Document parse_page(std::string_view page_text);

}  // namespace sornel::web
