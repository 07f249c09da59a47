// The smart reading of real pages saved from novel sites. The expected values
// were read off the pages by hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "text/decode.h"
#include "url/url.h"
#include "web/catalog.h"
#include "web/smart/smart_catalog.h"
#include "web/smart/smart_page.h"
#include "sample_pages.h"

namespace sornel::web::smart {
namespace {

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream stream(text);
  for (std::string line; std::getline(stream, line);) out.push_back(line);
  return out;
}

TEST(SmartSamplePages, ChaptersStartWithTheProseAndEndWithIt) {
  struct Expected {
    const char* file;
    const char* url;
    const char* title;
    std::size_t lines;
    const char* first;
    const char* last;
    const char* continuation;
  };
  const Expected pages[] = {
      {"biquge.com.tw_chapter_zhushenjueqi_04.html", "http://www.biquge.com.tw/17_17275/7633258.html",
       "第四章 队友（求收藏！！！）", 89, "“主神殿开启！请轮回者做好准备！”", "【所有轮回者确认！开始本次任务！】", ""},
      // The scripts outweigh the container in the exact reading; here the 70 paragraphs are the text.
      {"qidian.com_chapter_mushenji_02.html",
       "https://read.qidian.com/chapter/rCo0cx0UxW08kjk6dUsm_A2/8yNI9L7ye4tMs5iq0oQwLQ2", "第二章 四灵血", 70,
       "司婆婆拉着他兴冲冲的往村里走，笑道：“别看了，快点过来，今天是你的大日子！村长，马爷，都出来！”",
       "村长重重点头：“只要有信念，凡体即霸体！”", ""},
      // Menus, the breadcrumb and the page links go; 22255 is the next chapter, not a page.
      {"kanunu8.com_chapter_bubujingxin_54.html", "http://www.kanunu8.com/book3/1416/22254.html", "上部 第五十四章",
       29, "康熙五十年故宫", nullptr, ""},
      // "請記住本站域名" and the book link before the heading go.
      {"hjwzw.com_chapter_kongbuxiuxianshijie_0001.html", "http://tw.hjwzw.com/Book/Read/37656,1", "第1章 黑暗恐懼",
       56,
       "周凡勉力眨了一下眼睛，黃泥與干草混合搭建的房墻上只有一扇小窗，窗內投進一束光，屋頂的天窗也有白光泄進來，"
       "塵埃在光線內微微蕩漾。",
       "那是木門被推開的聲音，是他們回來了嗎？", ""},
      {"hetushu.com_chapter_zhuixu_xiezi.html", "https://www.hetushu.com/book/1640/1099715.html",
       "楔子 繁华过眼开一季", 38, "咔嚓……砰——", "夜风中，他喃喃地说着。", ""},
      // The book's link in the heading and the site's footer after the prose go.
      {"piaotian.com_chapter_dadaochaotian_02.html", "http://www.piaotian.com/html/9/9054/5941036.html",
       "第二章 斩天一剑", 86, "“稍后看着何等样的天地异变，都莫要惊慌。”",
       "无论是镇上的民宅还是峰间的崖洞，都镀上了一层金光，仿佛真实的仙境，或者神国。", ""},
      {"luoxia.com_chapter_longzu3_01-2.html", "http://www.luoxia.com/longzu/87862.htm", "第一章 风与潮之夜 · 二", 39,
       nullptr,
       "古天皇二九年，渔夫曾在蒲川捕获过人鱼；宽政十二年，大阪西崛附近又钓起了人鱼的幼体，很多人都曾见过那条幼体，"
       "史书上记载它的叫声就像是婴儿的啼哭；考古学家还曾从平安时代的古墓中挖出过人鱼形状的木乃伊，它被层层绫罗绸缎包裹着，"
       "躺在墓主的怀里。种种证据都表明在遥远的古代曾有人身鱼尾的物种出没于日本近海，但它们从未大规模地进入陆地。",
       ""},
      // The first of three pages: its "下一章" link continues the chapter.
      {"mobilemirror/1047591.html", "https://example.github.io/xs/1047591.html", "第1章", 28,
       "豪华的萧家别墅，一片灯火通明。", "“我看他借钱是假，故意扫老太太寿宴……",
       "https://example.github.io/xs/1047591_2.html"},
  };
  bool any = false;
  for (const Expected& expected : pages) {
    auto html = sample_page_text(expected.file);
    if (!html) continue;
    any = true;
    SmartPage smart = extract_page_smart(*url::parse(expected.url), *html);
    EXPECT_EQ(smart.page.title, expected.title) << expected.file;
    auto text = lines(smart.page.text);
    ASSERT_EQ(text.size(), expected.lines) << expected.file;
    if (expected.first) {
      EXPECT_EQ(text.front(), expected.first) << expected.file;
    }
    if (expected.last) {
      EXPECT_EQ(text.back(), expected.last) << expected.file;
    }
    EXPECT_EQ(smart.continuation_url, expected.continuation) << expected.file;
    EXPECT_FALSE(smart.catalog) << expected.file;
    for (const std::string& line : text) {
      EXPECT_EQ(line.find("function"), std::string::npos) << expected.file << ": " << line;
      EXPECT_EQ(line.find("記住本站"), std::string::npos) << expected.file << ": " << line;
    }
  }
  if (!any) GTEST_SKIP() << "sample pages not found in " << kSamplePages;
}

TEST(SmartSamplePages, Catalogs) {
  struct Expected {
    const char* file;
    const char* url;
    std::size_t count;
    const char* first;
    const char* last;
  };
  const Expected pages[] = {
      // The newest chapter above the list goes; the list's own order is kept.
      {"biquge.com.tw_catalog_zhushenjueqi.html", "http://www.biquge.com.tw/17_17275/", 821,
       "第一章 穿越（新书求支持，求推荐！求收藏！）", "第八百二十章 波及"},
      {"qidian.com_bookpage_mushenji.html", "https://book.qidian.com/info/1009704712", 13, "第一章 天黑别出门",
       "第十三章 敲死"},
      // "章十一　第一个魔法" and the notices standing in the run are entries here.
      {"17k.com_catalog_zuiezhicheng.html", "https://www.17k.com/list/117302.html", 1294, "新书《罪恶之城》发布公告",
       "章一一九 神构装师"},
      // The dl's "最新章节" section repeats the end of its "正文" section.
      {"xbiquge.bz_catalog_shenyinwangzuo2.html", "https://www.xbiquge.bz/book/54019/", 220, "引子：皓月当空",
       "第二百二十章 陷阱，绝境？"},
      {"mobilemirror/mulu.html", "https://example.github.io/xs/mulu.html", 3325, "第1章", "第1678章 拖出去杀了！"},
      {"siluke.tw_catalog_quanzhigaoshou.html", "http://www.siluke.tw/ny10354/", 1777, "上架感言(文)",
       "最后一次上传,完本感言。(文)"},
      // A second volume's first chapter stands last, after the first volume's 164.
      {"piaotian.com_catalog_dadaochaotian.html", "http://www.piaotian.com/html/9/9054/", 434, "第一章 三千里禁",
       "第一章剑峰生于天地间"},
      // The newest chapter above the list goes to its place at the end.
      {"luoxia.com_catalog_longzu3_zhong.html", "http://www.luoxia.com/longzu/lz-3-2/", 83, "序言",
       "第十一章 末代皇帝&最后一个克格勃 · 八"},
  };
  bool any = false;
  for (const Expected& expected : pages) {
    auto html = sample_page_text(expected.file);
    if (!html) continue;
    any = true;
    const url::URL url = *url::parse(expected.url);
    Catalog catalog = extract_catalog_smart(url, *html);
    ASSERT_EQ(catalog.chapters.size(), expected.count) << expected.file;
    EXPECT_EQ(catalog.chapters.front().title, expected.first) << expected.file;
    EXPECT_EQ(catalog.chapters.back().title, expected.last) << expected.file;
    // Every chapter the exact reading finds is kept.
    EXPECT_GE(catalog.chapters.size(), extract_catalog(url, *html).chapters.size()) << expected.file;
    // The address is a catalog: fetch_page would open the catalog window.
    SmartPage smart = extract_page_smart(url, *html);
    ASSERT_TRUE(smart.catalog) << expected.file;
    EXPECT_EQ(smart.catalog->chapters.size(), expected.count) << expected.file;
  }
  if (!any) GTEST_SKIP() << "sample pages not found in " << kSamplePages;
}

}  // namespace
}  // namespace sornel::web::smart
