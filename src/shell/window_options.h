#pragma once
// A window's definition: what the program creates at start and what a page
// asks for with createWindow. Sizes and positions are logical pixels.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace sornel::shell {

struct WindowOptions {
  std::string label;
  std::string page = "index.html";  // a path of the packaged pages, query allowed
  std::string title;
  int width = 800;
  int height = 600;
  std::optional<int> x;
  std::optional<int> y;
  int min_width = 1;
  int min_height = 1;
  bool decorations = true;
  bool transparent = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool resizable = true;
  bool center = false;
  bool focus = true;
  bool visible = true;
};

// From the options object of a createWindow request; unknown keys are
// ignored, a key of the wrong type is refused.
Result<WindowOptions> window_options_from_json(const std::string& label, const nlohmann::ordered_json& options);

// The page path inside the program's origin for a createWindow "url": a
// relative path ("tool.html?id=3") or an address of the program's own origin.
// Anything else is refused, so a window never shows a foreign page.
Result<std::string> page_path_from_url(const std::string& url);

// Labels are used in event names and window lookups: keep them plain.
bool is_valid_label(const std::string& label);

}  // namespace sornel::shell
