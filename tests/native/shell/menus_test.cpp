/*
 * Tests normalize_menu_items and find_menu_item on a sample tree. The tree holds a separator, a
 * submenu with a disabled item and a checked item, a disabled submenu and a numeric id.
 * Normalizing adds an explicit enabled flag and refuses malformed items. find_menu_item resolves a
 * path of labels to an item's id, or null.
 */
#include "shell/menus.h"

#include <gtest/gtest.h>

namespace sornel::shell {
namespace {

using Json = nlohmann::ordered_json;

// Covers each kind of entry: a plain item, a separator, a submenu, a disabled submenu and a
// non-string id.
Json sample() {
  return Json::parse(R"([
    {"id": "open", "label": "打开网页…"},
    {"separator": true},
    {"label": "阅读设置", "items": [
      {"id": "bigger", "label": "放大文字"},
      {"id": "smaller", "label": "缩小文字", "enabled": false},
      {"id": "top", "label": "窗口置顶", "checked": true}
    ]},
    {"label": "关闭的子菜单", "enabled": false, "items": [{"id": "inner", "label": "里面"}]},
    {"id": 7, "label": "数字编号"}
  ])");
}

TEST(Menus, NormalizedTreeCarriesEnabledFlags) {
  auto tree = normalize_menu_items(sample());
  ASSERT_TRUE(tree.ok()) << tree.error();
  // A missing enabled becomes true on items, while a separator comes back exactly as given.
  EXPECT_EQ((*tree)[0], Json::parse(R"({"label":"打开网页…","id":"open","enabled":true})"));
  EXPECT_EQ((*tree)[1], Json::parse(R"({"separator":true})"));
  EXPECT_EQ((*tree)[2]["items"][1]["enabled"], false);
  EXPECT_EQ((*tree)[2]["items"][2]["checked"], true);
  EXPECT_EQ((*tree)[3]["enabled"], false);
}

TEST(Menus, FindsTheItemALabelPathNames) {
  auto tree = normalize_menu_items(sample());
  ASSERT_TRUE(tree.ok());
  // The result is null for a disabled item, for anything under a disabled submenu, for a path that
  // ends on a submenu or goes past an item, for an unknown label, for an empty path and for a null
  // path. A numeric id comes back as a number.
  const std::pair<Json, Json> cases[] = {
      {Json::array({"打开网页…"}), "open"},
      {Json::array({"阅读设置", "放大文字"}), "bigger"},
      {Json::array({"数字编号"}), 7},
      {Json::array({"阅读设置", "缩小文字"}), nullptr},  // disabled
      {Json::array({"关闭的子菜单", "里面"}), nullptr},  // inside a disabled submenu
      {Json::array({"阅读设置"}), nullptr},              // a submenu is not an item
      {Json::array({"打开网页…", "更多"}), nullptr},
      {Json::array({"没有"}), nullptr},
      {Json::array(), nullptr},
      {nullptr, nullptr},
  };
  for (const auto& [path, id] : cases) EXPECT_EQ(find_menu_item(*tree, path), id) << path.dump();
}

TEST(Menus, RefusesMalformedItems) {
  // The cases are refused in order: a top level that is not an array, an item without a label, a
  // label with neither id nor items, a non-boolean enabled, a malformed item inside a submenu, and
  // an entry that is not an object.
  const char* cases[] = {
      R"({"id":"a","label":"x"})",
      R"([{"id":"a"}])",
      R"([{"label":"x"}])",
      R"([{"id":"a","label":"x","enabled":"yes"}])",
      R"([{"label":"x","items":[{"label":"y"}]}])",
      R"([3])",
  };
  for (const char* items : cases) EXPECT_FALSE(normalize_menu_items(Json::parse(items)).ok()) << items;
}

}  // namespace
}  // namespace sornel::shell
