/*
 * Checks the display backend order and the message shown when no display can be opened. Each table
 * row gives display_failure_text a DisplayEnvironment of DISPLAY, WAYLAND_DISPLAY and GDK_BACKEND.
 * Every listed fragment must appear and every absent one must not, so the text names each variable
 * that was set and suggests GDK_BACKEND values. The X11-only sentence survives only when just
 * DISPLAY is set.
 */
#include "app/display_choice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sornel::app {
namespace {

// True when part occurs anywhere in text; the empty part always matches.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(DisplayChoice, XFirstThenWayland) { EXPECT_STREQ(kAllowedBackends, "x11,wayland"); }

TEST(DisplayFailureText, NamesWhatWasTriedAndHowToChoose) {
  struct Case {
    const char* name;
    DisplayEnvironment env;
    std::vector<std::string> parts;
    std::vector<std::string> absent;
  };
  const std::vector<Case> cases = {
      {"nothing set", {"", "", ""}, {"DISPLAY", "WAYLAND_DISPLAY", "GDK_BACKEND=x11", "GDK_BACKEND=wayland"}, {}},
      {"only X11, the old sentence stays", {":9", "", ""}, {"无法连接到显示器（需要 X11）。", "DISPLAY=:9", "GDK_BACKEND"}, {}},
      {"only Wayland", {"", "wayland-3", ""}, {"WAYLAND_DISPLAY=wayland-3", "GDK_BACKEND=x11"}, {"需要 X11"}},
      {"both", {":1", "wayland-0", ""}, {"DISPLAY=:1", "WAYLAND_DISPLAY=wayland-0", "GDK_BACKEND"}, {"需要 X11"}},
      {"a backend forced", {":1", "wayland-0", "wayland"}, {"GDK_BACKEND=wayland"}, {"DISPLAY=:1"}},
  };
  for (const auto& c : cases) {
    const std::string text = display_failure_text(c.env);
    for (const auto& part : c.parts) EXPECT_TRUE(has(text, part)) << c.name << ": " << text << " lacks " << part;
    for (const auto& part : c.absent) EXPECT_FALSE(has(text, part)) << c.name << ": " << text << " has " << part;
    // 。 takes three bytes in UTF-8, so the last three bytes must be exactly that full stop; the
    // size guard keeps compare from starting before the string.
    EXPECT_TRUE(text.size() >= 3 && text.compare(text.size() - 3, 3, "。") == 0) << c.name << " is a full sentence";
  }
}

}  // namespace
}  // namespace sornel::app
