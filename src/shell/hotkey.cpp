/*
 * Parses a user's key combination into the modifier flags, X keysym name and canonical text of a
 * Hotkey. The text is trimmed and split at every "+"; all pieces but the last must be distinct
 * modifier names, and the last goes to read_key, which knows a letter or digit, F1 to F24, or a
 * name from a fixed table. Each failure carries the trimmed input.
 */
#include "shell/hotkey.h"

#include <array>
#include <cctype>
#include <utility>
#include <vector>

namespace sornel::shell {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string trim(std::string_view text) {
  const auto begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return "";
  const auto end = text.find_last_not_of(" \t");
  return std::string(text.substr(begin, end - begin + 1));
}

struct Key {
  std::string keysym;
  std::string text;
  bool alone = false;  // may go without a modifier
};

// Fills `key` and answers true for a known key name in any letter case. A letter or digit keeps
// its lowercase form as keysym and its uppercase as text, so "b" gives keysym "b" and text "B".
bool read_key(const std::string& piece, Key& key) {
  const std::string l = lower(piece);
  if (piece.size() == 1 && std::isalnum(static_cast<unsigned char>(piece[0]))) {
    key = {l, std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(piece[0])))), false};
    return true;
  }
  // Function keys are "f" and one or two digits: "f12" gives n = 12 and "F12", while "f0", "f07"
  // and "f25" are refused, so a number never has a leading zero.
  if (l.size() >= 2 && l.size() <= 3 && l[0] == 'f' && std::isdigit(static_cast<unsigned char>(l[1])) &&
      (l.size() == 2 || std::isdigit(static_cast<unsigned char>(l[2])))) {
    const int n = std::stoi(l.substr(1));
    if (n < 1 || n > 24 || l[1] == '0') return false;
    key = {"F" + std::to_string(n), "F" + std::to_string(n), true};
    return true;
  }
  // X names PageUp and PageDown Prior and Next. Of these names only Pause may go without a
  // modifier.
  static const std::array<std::pair<const char*, const char*>, 13> named = {{
      {"Space", "space"},
      {"Tab", "Tab"},
      {"Home", "Home"},
      {"End", "End"},
      {"PageUp", "Prior"},
      {"PageDown", "Next"},
      {"Insert", "Insert"},
      {"Delete", "Delete"},
      {"Up", "Up"},
      {"Down", "Down"},
      {"Left", "Left"},
      {"Right", "Right"},
      {"Pause", "Pause"},
  }};
  for (const auto& [name, keysym] : named) {
    if (l == lower(name)) {
      key = {keysym, name, std::string_view(name) == "Pause"};
      return true;
    }
  }
  return false;
}

}  // namespace

Result<Hotkey> parse_hotkey(std::string_view text) {
  const std::string whole = trim(text);
  std::vector<std::string> pieces;
  std::size_t begin = 0;
  for (;;) {
    const auto plus = whole.find('+', begin);
    // With no "+" left, substr takes the rest. An empty piece, as in "Ctrl++B" or "Ctrl+", fails
    // below: as a modifier it matches no name, and as the key read_key refuses it.
    pieces.push_back(trim(std::string_view(whole).substr(begin, plus == std::string::npos ? plus : plus - begin)));
    if (plus == std::string::npos) break;
    begin = plus + 1;
  }
  const auto unknown = [&] { return fail("无法识别的老板键：" + whole); };
  // An empty input still left one empty piece above; it is refused before any piece is read.
  if (whole.empty()) return unknown();

  Hotkey hotkey;
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    const std::string m = lower(pieces[i]);
    bool* flag = m == "ctrl" || m == "control" ? &hotkey.ctrl
                 : m == "alt"                  ? &hotkey.alt
                 : m == "shift"                ? &hotkey.shift
                 : m == "super" || m == "win"  ? &hotkey.super
                                               : nullptr;
    // A modifier given twice, as in "Ctrl+Control+B", is refused like an unknown name.
    if (flag == nullptr || *flag) return unknown();
    *flag = true;
  }
  Key key;
  if (!read_key(pieces.back(), key)) return unknown();
  // Shift does not count here: "Shift+B" fails, while "F5" and "Shift+Pause" pass.
  if (!hotkey.ctrl && !hotkey.alt && !hotkey.super && !key.alone) {
    return fail("老板键需要 Ctrl、Alt 或 Super 键：" + whole);
  }
  hotkey.keysym = key.keysym;
  // The fixed order makes the text canonical: "shift+ctrl+b" comes out as "Ctrl+Shift+B".
  for (const auto& [on, name] : {std::pair{hotkey.ctrl, "Ctrl+"}, std::pair{hotkey.alt, "Alt+"},
                                 std::pair{hotkey.shift, "Shift+"}, std::pair{hotkey.super, "Super+"}}) {
    if (on) hotkey.text += name;
  }
  hotkey.text += key.text;
  return hotkey;
}

}  // namespace sornel::shell
