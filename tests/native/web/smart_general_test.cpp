// The smart reading on layouts no rule was written for: made-up pages, one
// per kind of fault, whose site lines, titles and lists are told apart by
// general signs (the site's own names, the kinds of elements, numbers)
// rather than by the wording of one site.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "url/url.h"
#include "web/catalog.h"
#include "web/smart/catalog_order.h"
#include "web/smart/chapter_number.h"
#include "web/smart/learnt_lines.h"
#include "web/smart/site_names.h"
#include "web/smart/smart_catalog.h"
#include "web/smart/smart_page.h"

namespace sornel::web::smart {
namespace {

// Parses a fixture address and marks the test failed, naming the text, when it does not parse.
url::URL address(const std::string& text) {
  auto url = url::parse(text);
  EXPECT_TRUE(url) << text;
  return *url;
}

// Splits extracted text into lines; getline drops the last newline, so no empty final line
// appears.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream stream(text);
  for (std::string line; std::getline(stream, line);) out.push_back(line);
  return out;
}

// The four paragraphs every chapter fixture holds; each page must read back as exactly these
// lines.
const std::vector<std::string> kProse{
    "林动推开院门，冷风夹着雪花扑面而来，他不由得缩了缩脖子。",
    "“小师弟，你又起晚了！”院中的少女回过头，笑着朝他招手，声音清脆得像檐下的风铃。",
    "他揉了揉眼睛，只觉得今天的一切都和往常不太一样，却又说不出哪里不对。",
    "远处的钟声响了三下，山门前的石阶上已经站满了等候的弟子。",
};

// Wraps each paragraph in `open` and `close`, so one call gives p paragraphs and another gives
// br-ended lines.
std::string paragraphs(const char* open, const char* close) {
  std::string out;
  for (const std::string& line : kProse) out += open + line + close;
  return out;
}

// A chapter page: a nav menu, the given header and content, a previous/catalog/next row, and an
// optional footer.
std::string chapter_page(const std::string& title, const std::string& header, const std::string& content,
                         const std::string& footer = "") {
  return "<html><head><title>" + title +
         "</title></head><body><div class=\"nav\"><a href=\"/\">首页</a> <a "
         "href=\"/sort/1/\">玄幻</a> <a href=\"/sort/2/\">都市</a></div>" +
         header + content +
         "<div class=\"page\"><a href=\"2.html\">上一章</a> <a href=\"./\">目录</a> <a "
         "href=\"4.html\">下一章</a></div>" +
         footer + "</body></html>";
}

// Each page holds the same four paragraphs between lines of its site.
TEST(SmartGeneral, SiteLinesAtTheEndsOfTheProseGo) {
  // The address matters here because site names are taken from the host as well as from the page.
  struct Case {
    const char* name;
    std::string url;
    std::string html;
  };
  const std::string h1 = "<h1>第三章 雪夜</h1>";
  const Case cases[] = {
      {"a watermark element first and last among p paragraphs", "https://www.qingshan-wenxue.com/b/3.html",
       chapter_page("第三章 雪夜_某书_青山文学", h1,
                    "<div id=\"txt\"><div class=\"wm\">本章由网友上传</div>" + paragraphs("<p>", "</p>") +
                        "<div class=\"wm\">本文来自网络转载，仅供交流</div></div>")},
      {"the host in the last line, written in full-width letters", "http://m.yunzhongge.cc/b/3.html",
       chapter_page("第三章 雪夜", h1,
                    "<div id=\"content\">" + paragraphs("&nbsp;&nbsp;", "<br><br>") +
                        "天才一秒记住：ｙｕｎｚｈｏｎｇｇｅ．ｃｃ</div>")},
      {"the site's name from its home link in a footer inside the block",
       "https://www.shuhai.example/b/3.html",
       "<html><head><title>第三章 雪夜</title></head><body><a "
       "href=\"https://www.shuhai.example/\">书海居小说</a>" +
           h1 + "<div>" + paragraphs("<p>", "</p>") +
           "<p>喜欢本书请到书海居小说阅读最新章节</p><p>Copyright 2024 All Rights "
           "Reserved</p></div></body></html>"},
      {"a mail address and a load notice in place of the rest", "https://read.example.org/b/3.html",
       chapter_page("第三章 雪夜", h1,
                    "<div class=\"read\">" + paragraphs("<p>", "</p>") +
                        "<p>内容加载失败，请重载或更换浏览器</p><p>投稿请联系 editor@example.org</p></div>")},
      {"a report link and a span watermark in br paragraphs", "https://www.example.net/b/3.html",
       chapter_page("第三章 雪夜", h1,
                    "<div id=\"chaptercontent\"><span class=\"mark\">快眼看书 免费阅读</span><br>" +
                        paragraphs("", "<br>") + "<a href=\"/report\">章节错误,点此举报</a></div>")},
  };
  for (const Case& c : cases) {
    SmartPage smart = extract_page_smart(address(c.url), c.html);
    EXPECT_EQ(smart.page.title, "第三章 雪夜") << c.name;
    EXPECT_EQ(lines_of(smart.page.text), kProse) << c.name;
  }
}

// Lines that only look like a site's stay: a story may name an address or
// a station, and a line of another element inside the prose is not at an end.
TEST(SmartGeneral, ProseThatLooksLikeSiteLinesStays) {
  // A bold line in the middle and a long last line that ends in the page's own host name; the bold
  // line is kept without its tags, and the long line is kept whole because it is prose.
  const std::vector<std::string> prose{
      kProse[0],
      "<b>他低声道：“走吧。”</b>",
      kProse[1],
      "她在信的末尾写道：你若是想我，就照着这个地址来找我，路上小心，不要让任何人知道你要去哪里，也不要告诉师"
      "父，他老人家年纪大了，经不起担心，"
      "等你到了，我会把一切都讲给你听，包括那年冬天发生的事情，以及我为什么离开，还有那个始终没有说出口的秘密"
      "，和师父藏在后山石洞里的那封旧信。www.example.com",
  };
  std::string content = "<div id=\"content\">";
  for (const std::string& line : prose) content += "<p>" + line + "</p>";
  content += "</div>";
  SmartPage smart = extract_page_smart(address("https://www.example.com/b/3.html"),
                                       chapter_page("第三章 雪夜", "<h1>第三章 雪夜</h1>", content));
  const std::vector<std::string> got = lines_of(smart.page.text);
  ASSERT_EQ(got.size(), 4u) << smart.page.text;
  EXPECT_EQ(got[1], "他低声道：“走吧。”");
  EXPECT_EQ(got[3], prose[3]);

  // Emphasis on the last line of br paragraphs is the prose's own.
  SmartPage emphasis = extract_page_smart(address("https://www.example.com/b/3.html"),
                                          chapter_page("第三章 雪夜", "<h1>第三章 雪夜</h1>",
                                                       "<div id=\"content\">" + paragraphs("", "<br>") +
                                                           "<strong>他终于明白了。</strong></div>"));
  // A strong element as the last br line is kept as text, not dropped as a site line.
  EXPECT_EQ(lines_of(emphasis.page.text).back(), "他终于明白了。");

  // site_names takes the label from the host and the names from the home link's text and the
  // title's last part; the generic 首页 link adds no name.
  const SiteNames site =
      site_names(address("https://www.qingshan.example/b/1.html"), "第三章 雪夜_某书_青山文学",
                 {PageLink{"首页", "https://www.qingshan.example/"},
                  PageLink{"青山书屋", "https://www.qingshan.example/"}});
  EXPECT_EQ(site.labels, std::vector<std::string>{"qingshan"});
  EXPECT_EQ(site.names, (std::vector<std::string>{"青山书屋", "青山文学"}));
  // A line naming the site, its label in capitals, a site-wide disclaimer or a full-width domain
  // speaks for the site; a line that only starts with the name's first characters, a decimal
  // number and a mailbox with no address do not.
  for (const char* line :
       {"请收藏青山书屋", "访问 QINGSHAN 获取更新", "本站所有小说均来自网络", "ｗｗｗ．ｘｘｘ．ｃｏｍ"}) {
    EXPECT_TRUE(speaks_for_site(line, site)) << line;
  }
  for (const char* line : {"青山依旧在，几度夕阳红。", "他把1.5斤肉放在桌上。", "她的邮箱是空的。"}) {
    EXPECT_FALSE(speaks_for_site(line, site)) << line;
  }
}

// A line the site puts at the ends of every page is learnt from two pages
// of the same host; a line seen on one page, or on another host, stays.
TEST(SmartGeneral, LinesRecurringAtTheEndsOfTwoPagesOfAHostAreLearnt) {
  // The ad is the last line of every page built below, so only learning can tell it from prose.
  const std::string ad = "新书《剑来》火热连载中，欢迎品鉴";
  const std::vector<std::string> next_chapter{
      "第二天，雪停了，院子里积了厚厚一层，踩上去咯吱作响。",
      "少女早早起来扫雪，见他出门，便把扫帚往他手里一塞。",
      "“今天轮到你了。”她说完就跑，留下一串清脆的笑声。",
      "他无奈地摇摇头，低头扫起雪来，心里却莫名地轻快。",
  };
  const auto page = [&](const std::vector<std::string>& prose, const std::string& last) {
    std::string content = "<div id=\"content\">";
    for (const std::string& line : prose) content += "<p>" + line + "</p>";
    content += "<p>" + last + "</p></div>";
    return chapter_page("第三章 雪夜", "<h1>第三章 雪夜</h1>", content);
  };
  // The learnt lines are shared across calls through the pointer, so each extraction both reads
  // and adds to them.
  LearntLines learnt;
  SmartPage first = extract_page_smart(address("https://a.example/b/3.html"), page(kProse, ad), &learnt);
  EXPECT_EQ(lines_of(first.page.text).back(), ad);  // seen once: stays
  // The same chapter again, under another address too, teaches nothing new;
  // another host's page does not count.
  for (const char* again : {"https://a.example/b/3.html", "https://a.example/b/3.html?from=list"}) {
    // Reading the same chapter again, or under a query string, must not count as a second page, so
    // the ad stays.
    first = extract_page_smart(address(again), page(kProse, ad), &learnt);
    EXPECT_EQ(lines_of(first.page.text),
              (std::vector<std::string>{kProse[0], kProse[1], kProse[2], kProse[3], ad}));
  }
  // A page of another host with the same ad keeps it and teaches nothing about the first host.
  SmartPage other =
      extract_page_smart(address("https://b.example/b/4.html"), page(next_chapter, ad), &learnt);
  EXPECT_EQ(lines_of(other.page.text).back(), ad);
  EXPECT_FALSE(learnt.recurs("a.example", ad));

  // A second, different chapter of the first host ends in the same ad: the line is now learnt and
  // dropped, while the prose is not learnt.
  SmartPage second =
      extract_page_smart(address("https://a.example/b/4.html"), page(next_chapter, ad), &learnt);
  EXPECT_EQ(lines_of(second.page.text), next_chapter);
  EXPECT_TRUE(learnt.recurs("a.example", ad));
  EXPECT_FALSE(learnt.recurs("a.example", next_chapter.front()));
  // Short lines recur in any novel and are never learnt.
  learnt.learn("a.example", {"……", "一句"});
  // "……" recurs on two pages of the host but is too short to learn; the different second lines
  // show that only the shared line was tried.
  learnt.learn("a.example", {"……", "另一句"});
  EXPECT_FALSE(learnt.recurs("a.example", "……"));
}

// The header holds the chapter's heading among volume lines, short number headings and book links;
// the title must be that chapter's own heading, completed from the document title when the heading
// gives only the number.
TEST(SmartGeneral, TheTitleIsTheChaptersOwnHeading) {
  struct Case {
    const char* name;
    std::string header;
    const char* title;
  };
  const Case cases[] = {
      {"a volume line nearer the prose than the chapter heading",
       "<h1>第十二章 雪夜</h1><h2 class=\"volume\">第三卷 风起云涌</h2>", "第十二章 雪夜"},
      {"a volume line before it, and the same heading with the volume in the title element",
       "<div class=\"volume\"><h2>第三卷 风起云涌</h2></div><h1>第十二章 雪夜</h1>", "第十二章 雪夜"},
      {"a short number heading beside the full one in another element",
       "<div class=\"chapter-name\">第十二章 雪夜</div><h1>第１２章</h1>", "第十二章 雪夜"},
      {"a short number heading, the full one in the document title only", "<h1>第12章</h1>", "第12章 雪夜"},
      {"the book's link before the chapter heading", "<h1><a href=\"/b/\">某书</a> 第十二章 雪夜</h1>",
       "第十二章 雪夜"},
      {"the volume and the chapter in one heading", "<h1>第三卷 风起云涌 第十二章 雪夜</h1>",
       "第三卷 风起云涌 第十二章 雪夜"},
  };
  for (const Case& c : cases) {
    SmartPage smart =
        extract_page_smart(address("https://novel.example/b/12.html"),
                           chapter_page("某书_第12章 雪夜_某某小说网", c.header,
                                        "<div id=\"content\">" + paragraphs("<p>", "</p>") + "</div>"));
    EXPECT_EQ(smart.page.title, c.title) << c.name;
    EXPECT_EQ(lines_of(smart.page.text), kProse) << c.name;
  }
}

// Volume and chapter numbers from Arabic, full-width and Chinese numerals, including 两 and 〇;
// names without a number give neither.
TEST(SmartGeneral, ChapterNumbers) {
  struct Case {
    const char* heading;
    std::optional<std::uint32_t> volume;
    std::optional<std::uint32_t> chapter;
  };
  // A zero-like mark counts only inside a Chinese numeral: 第一○一章 gives 101, but 第○章 and 第1○章 give
  // nothing.
  const Case cases[] = {
      {"第二十三卷 第6章 归来", 23, 6},       {"第6章", std::nullopt, 6},
      {"第三卷 风起", 3, std::nullopt},       {"卷三 第6章 归来", 3, 6},
      {"第一卷 风起 第3章 开端", 1, 3},       {"上部 第五十四章", std::nullopt, 54},
      {"006. 开端", std::nullopt, 6},         {"章十一 魔法", std::nullopt, 11},
      {"Chapter 11 Rain", std::nullopt, 11},  {"第两百零一章", std::nullopt, 201},
      {"第一〇一章", std::nullopt, 101},      {"三国演义", std::nullopt, std::nullopt},
      {"十年后", std::nullopt, std::nullopt}, {"第１２章", std::nullopt, 12},
      // A zero written with a look-alike inside a numeral, and nowhere else.
      {"第一○一章", std::nullopt, 101},      {"第二O章 夜", std::nullopt, 20},
      {"第三卷 第一◯○章", 3, 100},            {"第○章", std::nullopt, std::nullopt},
      {"第1○章", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const ChapterNumber number = chapter_number(c.heading);
    EXPECT_EQ(number.volume, c.volume) << c.heading;
    EXPECT_EQ(number.chapter, c.chapter) << c.heading;
  }
}

// List items linking each title to its number in `folder`, so the order and addresses can be
// checked.
std::string list_items(const std::vector<std::pair<std::string, int>>& items, const char* folder = "/b/") {
  std::string out;
  for (const auto& [title, number] : items) {
    out += "<li><a href=\"" + std::string(folder) + std::to_string(number) + ".html\">" + title + "</a></li>";
  }
  return out;
}

// A catalog page with a one-link nav row and the book's heading before the given body.
std::string catalog_html(const std::string& body) {
  return "<html><head><title>某书目录_某站</title></head><body><div class=\"nav\"><a "
         "href=\"/\">首页</a></div><h1>某书</h1>" +
         body + "</body></html>";
}

// Two volumes listed newest first, each restarting its chapter numbers, with the volume named only
// on each group's first item; the result must run from chapter 1 of the older volume to chapter 6
// of the newer.
TEST(SmartGeneral, CatalogsListedNewestFirstComeInReadingOrder) {
  // Two volumes whose chapter numbers start again, the newest first.
  std::vector<std::pair<std::string, int>> items;
  for (int chapter = 6; chapter >= 1; --chapter) {
    items.emplace_back((chapter == 6 ? "第二十三卷 第" : "第") + std::to_string(chapter) + "章 标题",
                       100 + chapter);
  }
  for (int chapter = 9; chapter >= 1; --chapter) {
    items.emplace_back((chapter == 9 ? "第二十二卷 第" : "第") + std::to_string(chapter) + "章 旧题",
                       chapter);
  }
  Catalog catalog = extract_catalog_smart(address("https://novel.example/b/"),
                                          catalog_html("<ul>" + list_items(items) + "</ul>"));
  ASSERT_EQ(catalog.chapters.size(), 15u);
  EXPECT_EQ(catalog.chapters.front().url, "https://novel.example/b/1.html");
  EXPECT_EQ(catalog.chapters.back().url, "https://novel.example/b/106.html");

  // Plain names say nothing; the page's control, offering the oldest first, does.
  std::vector<std::pair<std::string, int>> plain;
  for (int i = 12; i >= 1; --i) plain.emplace_back("风起云涌之" + std::to_string(i), i);
  // For plain names, a link offering 正序 shows the list is newest first and is reversed; a link
  // offering 倒序 keeps it, and both words as plain spans give no direction, so the order stays.
  for (const auto& [control, first] : {std::pair<std::string, int>{"<a href=\"?asc\">正序↑</a>", 1},
                                       {"<a href=\"?desc\">倒序↓</a>", 12},
                                       {"<span>正序</span> <span>倒序</span>", 12}}) {
    Catalog listed = extract_catalog_smart(address("https://novel.example/b/"),
                                           catalog_html(control + "<ul>" + list_items(plain) + "</ul>"));
    ASSERT_EQ(listed.chapters.size(), 12u) << control;
    EXPECT_EQ(listed.chapters.front().url, "https://novel.example/b/" + std::to_string(first) + ".html")
        << control;
  }
  // The numbers outweigh a control.
  std::vector<std::pair<std::string, int>> ascending;
  for (int i = 1; i <= 12; ++i) ascending.emplace_back("第" + std::to_string(i) + "章", i);
  // Chapter numbers already ascending keep their order even next to a control offering 正序.
  Catalog kept =
      extract_catalog_smart(address("https://novel.example/b/"),
                            catalog_html("<a href=\"?asc\">正序</a><ul>" + list_items(ascending) + "</ul>"));
  EXPECT_EQ(kept.chapters.front().url, "https://novel.example/b/1.html");
}

// 841 chapters in a full list, plus a latest block linking chapter 842, whether the list is
// hidden, in a template or shown.
TEST(SmartGeneral, ACatalogNeverLosesTheListToALatestBlock) {
  std::vector<std::pair<std::string, int>> all;
  for (int i = 1; i <= 841; ++i)
    all.emplace_back("第" + std::to_string(i) + "章 标题" + std::to_string(i), i);
  const std::string latest =
      "<div class=\"latest\">最新章节：<a href=\"/b/842.html\">第842章 大结局</a></div>";
  struct Case {
    const char* name;
    std::string body;
    std::size_t count;
  };
  const Case cases[] = {
      {"the full list hidden until opened",
       latest + "<ul style=\"display:none\">" + list_items(all) + "</ul>", 842},
      {"the full list in a template", latest + "<template><ul>" + list_items(all) + "</ul></template>", 842},
      {"the full list shown", latest + "<ul>" + list_items(all) + "</ul>", 842},
  };
  // Every case must give 842 entries from chapter 1 in order, with the latest chapter last; the
  // latest block must never replace the list.
  for (const Case& c : cases) {
    const std::string html = catalog_html(c.body);
    Catalog smart = extract_catalog_smart(address("https://novel.example/b/"), html);
    EXPECT_EQ(smart.chapters.size(), c.count) << c.name;
    ASSERT_FALSE(smart.chapters.empty()) << c.name;
    EXPECT_EQ(smart.chapters[1].url, "https://novel.example/b/2.html") << c.name;
    EXPECT_EQ(smart.chapters.front().url, "https://novel.example/b/1.html") << c.name;
    EXPECT_EQ(smart.chapters.back().url, "https://novel.example/b/842.html") << c.name;
  }
}

}  // namespace
}  // namespace sornel::web::smart
