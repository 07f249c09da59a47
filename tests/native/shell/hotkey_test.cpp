/*
 * Tests parse_hotkey. An accepted text must give the expected canonical text, keysym name and four
 * modifier flags, and a refused text must give an exact error message. Spaces are trimmed,
 * modifier case and order are ignored, and aliases such as Control and Win are accepted.
 */
#include "shell/hotkey.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sornel::shell {
namespace {

TEST(Hotkey, ReadsCombinations) {
  struct Case {
    std::string text;
    std::string canonical;
    std::string keysym;
    bool ctrl, alt, shift, super;
  };
  // The canonical text orders modifiers as Ctrl, Alt, Shift, Super and capitalises the key. Letter
  // keysyms are lowercase, PageDown becomes "Next", and function keys run from F1 to F24.
  const std::vector<Case> cases = {
      {"Ctrl+Alt+B", "Ctrl+Alt+B", "b", true, true, false, false},
      {" alt + ctrl + b ", "Ctrl+Alt+B", "b", true, true, false, false},
      {"Control+Shift+9", "Ctrl+Shift+9", "9", true, false, true, false},
      {"Super+PageDown", "Super+PageDown", "Next", false, false, false, true},
      {"Win+space", "Super+Space", "space", false, false, false, true},
      {"F12", "F12", "F12", false, false, false, false},
      {"shift+f9", "Shift+F9", "F9", false, false, true, false},
      {"Pause", "Pause", "Pause", false, false, false, false},
      {"Alt+F24", "Alt+F24", "F24", false, true, false, false},
  };
  for (const auto& c : cases) {
    auto hotkey = parse_hotkey(c.text);
    // hotkey.error() is streamed only when the parse unexpectedly fails.
    ASSERT_TRUE(hotkey) << c.text << ": " << hotkey.error();
    EXPECT_EQ(hotkey->text, c.canonical) << c.text;
    EXPECT_EQ(hotkey->keysym, c.keysym) << c.text;
    EXPECT_EQ((std::vector<bool>{hotkey->ctrl, hotkey->alt, hotkey->shift, hotkey->super}),
              (std::vector<bool>{c.ctrl, c.alt, c.shift, c.super}))
        << c.text;
  }
}

TEST(Hotkey, RefusesWhatCannotBeGrabbedSafely) {
  struct Case {
    std::string text;
    std::string error;
  };
  // There are two messages. The first is for a readable key that lacks Ctrl, Alt or Super, since
  // Shift alone is not enough. The second is for unreadable text: empty input, a trailing plus, a
  // repeated or unknown modifier, F0 or F25, a multi-letter or non-ASCII key, or a modifier after
  // the key.
  const std::vector<Case> cases = {
      {"B", "老板键需要 Ctrl、Alt 或 Super 键：B"},
      {"Shift+B", "老板键需要 Ctrl、Alt 或 Super 键：Shift+B"},
      {"", "无法识别的老板键："},
      {"Ctrl+", "无法识别的老板键：Ctrl+"},
      {"Ctrl+Ctrl+B", "无法识别的老板键：Ctrl+Ctrl+B"},
      {"Hyper+B", "无法识别的老板键：Hyper+B"},
      {"Ctrl+F0", "无法识别的老板键：Ctrl+F0"},
      {"Ctrl+F25", "无法识别的老板键：Ctrl+F25"},
      {"Ctrl+BB", "无法识别的老板键：Ctrl+BB"},
      {"Ctrl+é", "无法识别的老板键：Ctrl+é"},
      {"Alt+B+Ctrl", "无法识别的老板键：Alt+B+Ctrl"},
  };
  for (const auto& c : cases) {
    auto hotkey = parse_hotkey(c.text);
    ASSERT_FALSE(hotkey) << c.text;
    EXPECT_EQ(hotkey.error(), c.error);
  }
}

}  // namespace
}  // namespace sornel::shell
