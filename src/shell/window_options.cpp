/*
 * Turns the options object of a createWindow request into a WindowOptions. The label is checked
 * first and the url is mapped to a packaged page path. Each known key then goes through a small
 * reader that keeps the default when the key is absent or null and refuses a wrong type. Last, the
 * sizes are clamped so each minimum is at least 1 and each size is at least its minimum.
 */
#include "shell/window_options.h"

#include <algorithm>
#include <cmath>

#include "shell/page_origin.h"

namespace sornel::shell {

namespace {

using Json = nlohmann::ordered_json;

Result<bool> read_bool(const Json& options, const char* key, bool& out) {
  if (!options.contains(key) || options[key].is_null()) return true;
  if (!options[key].is_boolean()) return fail(std::string("窗口选项 ") + key + " 应为布尔值。");
  out = options[key].get<bool>();
  return true;
}

Result<bool> read_int(const Json& options, const char* key, int& out) {
  if (!options.contains(key) || options[key].is_null()) return true;
  const Json& v = options[key];
  // Only finite numbers within ±1e6 pass, so the cast below stays in int range.
  if (!v.is_number() || !std::isfinite(v.get<double>()) || std::fabs(v.get<double>()) > 1e6) {
    return fail(std::string("窗口选项 ") + key + " 应为数值。");
  }
  // lround rounds halves away from zero: 12.5 gives 13 and -2.5 gives -3.
  out = static_cast<int>(std::lround(v.get<double>()));
  return true;
}

// The optional stays empty when the key is absent or null, so no position is set.
Result<bool> read_optional_int(const Json& options, const char* key, std::optional<int>& out) {
  if (!options.contains(key) || options[key].is_null()) return true;
  int value = 0;
  auto read = read_int(options, key, value);
  if (!read) return read;
  out = value;
  return true;
}

}  // namespace

bool is_valid_label(const std::string& label) {
  // A label is 1 to 128 characters, each an ASCII letter, a digit or one of - _ : /.
  if (label.empty() || label.size() > 128) return false;
  for (char c : label) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_' || c == ':' || c == '/';
    if (!ok) return false;
  }
  return true;
}

Result<std::string> page_path_from_url(const std::string& url) {
  std::string path = url;
  if (path.rfind(kOriginPrefix, 0) == 0) {
    path = path.substr(kOriginPrefix.size());
  } else if (path.find(':') != std::string::npos && path.find(':') < path.find_first_of("/?#")) {
    return fail("窗口只能显示程序自己的页面：" + url);
  }
  while (!path.empty() && path.front() == '/') path.erase(0, 1);
  // "?id=3" becomes "index.html?id=3", and "/" becomes "index.html".
  if (path.empty() || path.front() == '?' || path.front() == '#') path = "index.html" + path;
  return path;
}

Result<WindowOptions> window_options_from_json(const std::string& label, const Json& options) {
  if (!is_valid_label(label)) return fail("窗口标签不正确：" + label);
  if (!options.is_null() && !options.is_object()) return fail("窗口选项应为对象。");
  WindowOptions o;
  o.label = label;
  o.title = "Sornel";
  // Null options give the defaults, with the title "Sornel".
  if (options.is_null()) return o;

  if (options.contains("url") && !options["url"].is_null()) {
    if (!options["url"].is_string()) return fail("窗口选项 url 应为文本。");
    auto page = page_path_from_url(options["url"].get<std::string>());
    if (!page) return fail(page.error());
    o.page = *page;
  }
  if (options.contains("title") && !options["title"].is_null()) {
    if (!options["title"].is_string()) return fail("窗口选项 title 应为文本。");
    o.title = options["title"].get<std::string>();
  }
  for (auto [key, target] : {std::pair{"width", &o.width}, std::pair{"height", &o.height},
                             std::pair{"minWidth", &o.min_width}, std::pair{"minHeight", &o.min_height}}) {
    auto read = read_int(options, key, *target);
    if (!read) return fail(read.error());
  }
  for (auto [key, target] : {std::pair{"x", &o.x}, std::pair{"y", &o.y}}) {
    auto read = read_optional_int(options, key, *target);
    if (!read) return fail(read.error());
  }
  for (auto [key, target] :
       {std::pair{"decorations", &o.decorations}, std::pair{"transparent", &o.transparent},
        std::pair{"alwaysOnTop", &o.always_on_top}, std::pair{"skipTaskbar", &o.skip_taskbar},
        std::pair{"resizable", &o.resizable}, std::pair{"center", &o.center}, std::pair{"focus", &o.focus},
        std::pair{"visible", &o.visible}}) {
    auto read = read_bool(options, key, *target);
    if (!read) return fail(read.error());
  }
  // With minWidth 500 and width 300, the width becomes 500. With minWidth 0, the minimum becomes
  // 1.
  o.min_width = std::max(1, o.min_width);
  o.min_height = std::max(1, o.min_height);
  o.width = std::max(o.min_width, o.width);
  o.height = std::max(o.min_height, o.height);
  return o;
}

}  // namespace sornel::shell
