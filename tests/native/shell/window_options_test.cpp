/*
 * Tests window_options_from_json, which turns a page's window request into options for a labelled
 * window, and page_path_from_url, which reduces a URL to a page path inside the program. Unknown
 * keys are ignored, fractional sizes are truncated, and sizes are raised to their minimums. A bad
 * label, a wrongly typed or out-of-range value, or a page outside the program is refused.
 */
#include "shell/window_options.h"

#include <gtest/gtest.h>

namespace sornel::shell {
namespace {

using Json = nlohmann::ordered_json;

TEST(WindowOptions, FromAPageRequest) {
  // 420.4 becomes 420 and the unknown key is ignored. visible defaults to true and x stays unset.
  auto o = window_options_from_json("tool-7", Json{{"url", "tool.html?id=7"},
                                                    {"title", "目录"},
                                                    {"width", 420.4},
                                                    {"height", 300},
                                                    {"decorations", false},
                                                    {"alwaysOnTop", true},
                                                    {"skipTaskbar", true},
                                                    {"resizable", false},
                                                    {"unknown", "ignored"}});
  ASSERT_TRUE(o.ok()) << o.error();
  EXPECT_EQ(o->label, "tool-7");
  EXPECT_EQ(o->page, "tool.html?id=7");
  EXPECT_EQ(o->title, "目录");
  EXPECT_EQ(o->width, 420);
  EXPECT_EQ(o->height, 300);
  EXPECT_FALSE(o->decorations);
  EXPECT_TRUE(o->always_on_top);
  EXPECT_TRUE(o->skip_taskbar);
  EXPECT_FALSE(o->resizable);
  EXPECT_TRUE(o->visible);
  EXPECT_FALSE(o->x.has_value());
}

TEST(WindowOptions, SizeNeverBelowItsMinimum) {
  // Width 10 is raised to minWidth 160, and height 2 is raised to minHeight 9.
  auto o = window_options_from_json("tool-1", Json{{"width", 10}, {"height", 2}, {"minWidth", 160}, {"minHeight", 9}});
  ASSERT_TRUE(o.ok());
  EXPECT_EQ(o->width, 160);
  EXPECT_EQ(o->height, 9);
}

TEST(WindowOptions, RefusesWhatCannotBeAWindow) {
  // The cases are refused in order: an empty label, a label with a space, a non-number or 1e300
  // width, a non-boolean flag, a non-string url, an http, javascript or file URL, and options that
  // are not an object.
  const std::pair<std::string, Json> cases[] = {
      {"", Json::object()},
      {"tool 1", Json::object()},
      {"tool-1", Json{{"width", "wide"}}},
      {"tool-1", Json{{"width", 1e300}}},
      {"tool-1", Json{{"decorations", "no"}}},
      {"tool-1", Json{{"url", 3}}},
      {"tool-1", Json{{"url", "https://example.com/"}}},
      {"tool-1", Json{{"url", "javascript:alert(1)"}}},
      {"tool-1", Json{{"url", "file:///etc/passwd"}}},
      {"tool-1", Json::array()},
  };
  for (const auto& [label, options] : cases) {
    EXPECT_FALSE(window_options_from_json(label, options).ok()) << label << " " << options.dump();
  }
}

TEST(WindowOptions, PagePathsStayInsideTheProgram) {
  const std::pair<const char*, const char*> cases[] = {
      {"tool.html", "tool.html"},
      {"/help/brief.html", "help/brief.html"},
      {"sornel://app/help/index.html#top", "help/index.html#top"},
      {"tool.html?u=http://x/", "tool.html?u=http://x/"},
      {"", "index.html"},
      {"?id=1", "index.html?id=1"},
  };
  for (const auto& [url, page] : cases) {
    auto path = page_path_from_url(url);
    ASSERT_TRUE(path.ok()) << url;
    EXPECT_EQ(*path, page) << url;
  }
}

}  // namespace
}  // namespace sornel::shell
