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

// The script injected at document start into the top frame of every page,
// with the window's label and its bridge token filled in; a prepared
// window's (`spare`) may take its label later, once.
std::string page_start_script(const std::string& label, const std::string& token, bool spare = false);

// A fresh secret for one window: only its top frame learns it, and the
// bridge answers only messages that carry it, never one from a frame.
std::string new_bridge_token();

}  // namespace sornel::shell
