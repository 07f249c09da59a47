#pragma once
// The pages of ui/, packaged into the executable at build time.
#include <string>

#include <glib.h>

namespace sornel::shell {

struct PageData {
  GBytes* bytes = nullptr;  // owned by the caller (g_bytes_unref), null when absent
  std::string content_type;
};

// `path` is relative to ui/ ("index.html", "js/shell.js"), without query.
PageData find_page(const std::string& path);

// The script injected at document start into every page, with the window's
// label filled in; a prepared window's (`spare`) may take its label later, once.
std::string page_start_script(const std::string& label, bool spare = false);

}  // namespace sornel::shell
