#include "web/chapter_title.h"

#include <gtest/gtest.h>

namespace sornel::web {
namespace {

TEST(ChapterTitle, HeadingsThatCount) {
  const char* titles[] = {
      "第1章",
      "第12章 归来",
      "第 12 章 归来",
      "第\u300012\u3000章",
      "第一章",
      "第一百零八章 大结局",
      "第两千三百章",
      "第〇章 序",
      "第十卷 终焉",
      "第三部",
      "第二回 洪太尉误走妖魔",
      "第五节",
      "第六篇",
      "第1章第2节",
      "第12章\u3000归来（求收藏！）",
      "第12章\r",  // "." takes a carriage return
      "第\n1章",   // \s takes a line feed
      "chapter 12",
      "CHAPTER 12: Rain",
      "Chapter\u00A07 The Sea",
      "chapter  3",
      "chapter １２",  // any decimal digit after "chapter"
      "chapter ٣ three",
      "ChApTeR 1",
  };
  for (const char* title : titles) EXPECT_TRUE(is_chapter_title(title)) << title;
}

TEST(ChapterTitle, TextsThatDoNot) {
  const char* texts[] = {
      "",
      "第",
      "第章",
      "第十",
      "第１２章",  // full-width digits are not in the class after 第
      "第十二",
      "第十二话",
      "第X章",
      "序章",
      "楔子",
      "番外 第一章",   // anchored at the start
      " 第一章",       // callers trim; the pattern itself does not
      "第一章\n归来",  // "." never takes a line feed, "$" is the very end
      "第一章\n",
      "chapter",
      "chapter12",
      "chapter twelve",
      "chapter 12\nRain",
      "chapters 12",
      "prologue",
      "Ｃhapter 1",
      "最新章节 第一章",
  };
  for (const char* text : texts) EXPECT_FALSE(is_chapter_title(text)) << text;
}

}  // namespace
}  // namespace sornel::web
