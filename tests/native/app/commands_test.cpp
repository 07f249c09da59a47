/*
 * Drives register_commands through a CommandTable held in Program. Program supplies fake window
 * access that counts every request, an executor that refuses pool work, and a TextServer that
 * records each text with its window and answers with an address numbered by the count of kept
 * texts. Tests either resolve a command and run it on the calling thread, or dispatch it, where
 * pool commands go to an executor. NoPool, InlinePool and CommandPools each stand in as that
 * executor. Together the tests cover local text and EPUB books, chapter rules, search, page
 * downloads, the library, the auto-hide commands and scheduling on the command pools.
 */
#include "app/commands.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <string>
#include <vector>
#include <map>
#include <optional>
#include <utility>
#include <mutex>

#include "epub_writer.h"
#include "local/book_search.h"
#include "shell/worker_pool.h"
#include "test_server.h"
#include "text/page_path.h"
#include "web/fetch.h"

namespace sornel::app {
namespace {

using shell::Json;

// A command's answer as the page receives it, parsed back into values.
Result<Json> parsed(const shell::AnswerText& text) {
  // An error passes through unchanged; otherwise the answer text is parsed, so tests can index its
  // fields.
  if (!text) return fail(text.error());
  return Json::parse(*text);
}

// A window that records what was asked of it.
class FakeWindow : public autohide::WindowAccess {
 public:
  // Every query and action bumps the shared counter, so a test can prove no window was touched;
  // the answers themselves are fixed.
  explicit FakeWindow(int* requests) : requests_(requests) {}
  Result<bool> is_minimized() override { return count(false); }
  Result<bool> is_visible() override { return count(true); }
  // The comma operator counts the request first, then yields the fixed value as the result.
  Result<autohide::Point> outer_position() override { return (++*requests_, autohide::Point{0, 0}); }
  Result<autohide::Size> outer_size() override { return (++*requests_, autohide::Size{900, 40}); }
  Result<autohide::Point> pointer_position() override { return (++*requests_, autohide::Point{1, 1}); }
  Result<autohide::Done> show() override { return (++*requests_, autohide::Done{}); }
  Result<autohide::Done> hide() override { return (++*requests_, autohide::Done{}); }

 private:
  bool count(bool v) {
    ++*requests_;
    return v;
  }
  int* requests_;
};

// Counts each job sent to the pool and answers it at once with a failure, without running the
// task, so a test can see which commands go to the pool.
class NoPool : public shell::CommandExecutor {
 public:
  void run_on_pool(std::function<shell::AnswerText()>, shell::AnswerFn answer) override {
    ++tasks;
    answer(fail("not in this test"));
  }
  int tasks = 0;
};

// The commands registered here capture this Program through its lambdas, so they keep referring to
// this object and its counters.
struct Program {
  shell::CommandTable table;
  AppState state;
  NoPool pool;
  int window_requests = 0;
  int lookups = 0;
  std::vector<std::string> served;  // texts handed to the page by address
  std::vector<std::string> readers;  // the window each one is kept for
  bool serving_fails = false;
  std::map<std::string, std::uint64_t> turns;  // by window and slot
  std::function<void()> before_serving_in_turn;  // runs once, as a later call would meanwhile

  // The failure comes before anything is recorded. On success the address ends in the one-based
  // count of kept texts, which list_of uses to find the text again.
  Result<std::string> serve(std::string text, const std::string& reader) {
    if (serving_fails) return fail("无法取得随机数。");
    served.push_back(std::move(text));
    readers.push_back(reader);
    return "sornel://app/served/" + std::to_string(served.size());
  }

  Program() {
    register_commands(
        table, state,
        [this](const std::string&) {
          ++lookups;
          return std::make_unique<FakeWindow>(&window_requests);
        },
        TextServer{[this](std::string text, const std::string& reader) { return serve(std::move(text), reader); },
                   [this](const std::string& reader, const std::string& slot) { return ++turns[reader + "/" + slot]; },
                   [this](std::string text, const std::string& reader, const std::string& slot,
                          std::uint64_t turn) -> Result<std::optional<std::string>> {
                     // std::exchange clears the hook before running it, so it fires once even
                     // though the later call it runs also serves in turn through this same
                     // function.
                     if (auto meanwhile = std::exchange(before_serving_in_turn, nullptr)) meanwhile();
                     if (turns[reader + "/" + slot] != turn) return std::optional<std::string>();
                     auto address = serve(std::move(text), reader);
                     if (!address) return fail(address.error());
                     return std::optional<std::string>(*address);
                   }});
  }

  // Runs a command where it runs, whichever thread that is.
  Result<Json> run(const std::string& name, const Json& args) {
    // resolve checks the name and arguments; run then executes on this thread with the main
    // window's context, bypassing any pool.
    auto spec = table.resolve(name, args);
    if (!spec) return fail(spec.error());
    return (*spec)->run(args, shell::CallContext{"main"});
  }

  Result<Json> call(const std::string& name, const Json& args, const std::string& label = "main") {
    // Starts as a failure so an answer that never came shows up. With NoPool, a pool command
    // answers at once with its failure, so out is set before this returns.
    Result<Json> out = fail("no answer");
    table.dispatch(name, args, shell::CallContext{label}, pool, [&](shell::AnswerText r) { out = parsed(r); });
    return out;
  }
};

// The chapter list an open served, read back: titles, the chapters' starts and the exact split's.
Json list_of(const Program& p, const Json& answer) {
  // The address's last segment is the one-based index into served.
  const std::string url = answer["listUrl"].get<std::string>();
  const std::string& text = p.served.at(std::stoul(url.substr(url.rfind('/') + 1)) - 1);
  Json titles = Json::array(), starts = Json::array(), exact = Json::array();
  long long chapter_line = 0, exact_line = 0;
  std::size_t from = 0;
  // Lines with a tab are chapters, delta-coded from the previous chapter; lines without one are
  // exact starts, delta-coded from the previous exact start. Example: "3\t甲", "2\t乙", then 1, 1,
  // 1, 2 give starts 3 and 5 and exact starts 1, 2, 3 and 5. A final line without a newline ends
  // the loop by pushing from past the size.
  while (!text.empty() && from <= text.size()) {
    std::size_t end = std::min(text.find('\n', from), text.size());
    const std::string line = text.substr(from, end - from);
    from = end + 1;
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) {
      exact.push_back(exact_line += std::stoll(line));
      continue;
    }
    starts.push_back(chapter_line += std::stoll(line.substr(0, tab)));
    titles.push_back(line.substr(tab + 1));
  }
  // With no exact lines, the exact split matched the chapters, so their starts stand in, except in
  // a smart answer.
  if (exact.empty() && !answer.contains("smart")) exact = starts;
  return {{"titles", titles}, {"starts", starts}, {"exactStarts", exact}};
}

TEST(Commands, TheTableHasTheSixCommandsWithTheirArguments) {
  Program p;
  const std::pair<const char*, Json> good[] = {
      {"fetch_page", {{"url", "http://a/"}}},
      {"fetch_catalog", {{"url", "http://a/"}}},
      {"read_text_file", {{"path", "/nonexistent/x.txt"}}},
      {"existing_files", {{"paths", Json::array()}}},
      {"set_auto_hide_on_mouse_leave", {{"enabled", false}}},
      {"set_auto_hide_menu_open", {{"open", false}}},
  };
  // Resolving dispatches nothing: the pool count below counts only the calls.
  for (const auto& [name, args] : good) EXPECT_TRUE(p.table.resolve(name, args).ok()) << name;
  // The two downloads and the file read go to the pool (a slow file never
  // freezes the window); the rest answer inside the call.
  p.call("fetch_page", {{"url", "http://a/"}});
  p.call("fetch_catalog", {{"url", "http://a/"}});
  p.call("read_text_file", {{"path", "/nonexistent/x.txt"}});
  // Only the two downloads and the file read reach the pool; existing_files adds nothing.
  EXPECT_EQ(p.pool.tasks, 3);
  p.call("existing_files", {{"paths", Json::array()}});
  EXPECT_EQ(p.pool.tasks, 3);
}

TEST(Commands, ABookIsAnsweredWithAnAddressForItsTextNotTheText) {
  Program p;
  const std::string path = ::testing::TempDir() + "commands-书.txt";
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // GBK for 第一章 你好: the page gets it decoded.
    const unsigned char gbk[] = {0xB5, 0xDA, 0xD2, 0xBB, 0xD5, 0xC2, '\n', 0xC4, 0xE3, 0xBA, 0xC3, '\n'};
    std::fwrite(gbk, 1, sizeof gbk, f);
    std::fclose(f);
  }
  // run executes on this thread, so the answer needs no pool.
  auto answer = p.run("read_text_file", {{"path", path}});
  ASSERT_TRUE(answer.ok()) << answer.error();
  // The answer holds the served address of the decoded text, never the text, and the file name
  // without its folder.
  EXPECT_EQ(answer->dump(), Json({{"path", path}, {"name", "commands-书.txt"}, {"textUrl", "sornel://app/served/1"}}).dump());
  ASSERT_EQ(p.served.size(), 1u);
  EXPECT_EQ(p.served[0], "第一章\n你好\n");

  // Nothing is kept for a file that cannot be read, and a failure to keep the text is the answer.
  EXPECT_EQ(p.run("read_text_file", {{"path", path + ".absent"}}).error(),
            "无法打开文件：No such file or directory (os error 2)");
  EXPECT_EQ(p.served.size(), 1u);
  p.serving_fails = true;
  // serving_fails makes serve fail, and its message becomes the command's error.
  EXPECT_EQ(p.run("read_text_file", {{"path", path}}).error(), "无法取得随机数。");
  std::remove(path.c_str());
}

TEST(Commands, ABookIsSplitInTheCoreAndGivenAChapterAtATime) {
  Program p;
  const std::string path = ::testing::TempDir() + "commands-分章.txt";
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("前言\r\n第1章 甲\r\n甲文，灵石。\r\n第2章 乙\r\n\r\n第3章 丙\r\n灵石丙文。", f);
    std::fclose(f);
  }
  auto opened = p.run("open_local_book", {{"path", path}});
  ASSERT_TRUE(opened.ok()) << opened.error();
  EXPECT_EQ((*opened)["count"], 3);
  ASSERT_EQ(p.served.size(), 1u) << "no chapter's text goes with the list";
  EXPECT_EQ(p.served[0], "1\t第1章 甲\n2\t第2章 乙\n2\t第3章 丙");
  EXPECT_EQ(list_of(p, *opened)["exactStarts"], Json({1, 3, 5}));
  const Json book = (*opened)["book"];
  auto chapter = p.run("book_chapter", {{"book", book}, {"index", 1}});
  ASSERT_TRUE(chapter.ok()) << chapter.error();
  ASSERT_EQ(p.served.size(), 2u);
  // Chapter index 1 has no text, so a placeholder is served in its place.
  EXPECT_EQ(p.served[1], "（本章暂无正文）");
  // Index 3 is past the three chapters.
  EXPECT_EQ(p.run("book_chapter", {{"book", book}, {"index", 3}}).error(), "没有这一章。");
  auto hits = p.run("search_book", {{"book", book}, {"needle", "灵石"}});
  ASSERT_TRUE(hits.ok()) << hits.error();
  EXPECT_EQ(hits->dump(), Json({{"count", 2}, {"hitsUrl", "sornel://app/served/3"}}).dump());
  ASSERT_EQ(p.served.size(), 3u);
  // Each hit line is the chapter index, the character offset in the line, and the line; 灵石 is at 3
  // in chapter 0 and at 0 in chapter 2.
  EXPECT_EQ(p.served[2], "0\t3\t甲文，灵石。\n2\t0\t灵石丙文。");
  // No hits: only a count, and nothing is served.
  EXPECT_EQ(p.run("search_book", {{"book", book}, {"needle", "没有"}})->dump(), Json({{"count", 0}}).dump());
  EXPECT_EQ(p.served.size(), 3u);
  // Another window has no such book; a closed book is gone.
  auto elsewhere = p.table.resolve("book_chapter", {{"book", book}, {"index", 0}});
  ASSERT_TRUE(elsewhere.ok());
  // The book handle is the main window's; run under tool-1 it is not found.
  EXPECT_FALSE((*elsewhere)->run({{"book", book}, {"index", 0}}, shell::CallContext{"tool-1"}).ok());
  ASSERT_TRUE(p.run("close_local_book", {{"book", book}}).ok());
  // Closing removes the handle, so later calls get the closed-book error.
  EXPECT_EQ(p.run("book_chapter", {{"book", book}, {"index", 0}}).error(), "这本书已关闭，请重新打开。");
  // book and index must be non-negative integers; resolve refuses -1 and 1.5 before anything runs.
  EXPECT_FALSE(p.table.resolve("book_chapter", {{"book", -1}, {"index", 0}}).ok()) << "not a count";
  EXPECT_FALSE(p.table.resolve("book_chapter", {{"book", book}, {"index", 1.5}}).ok()) << "not a count";

  // The chapter to be shown first comes with the list.
  auto first = p.run("open_local_book", {{"path", path}, {"chapter", 1}});
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ((*first)["chapter"], 1);
  EXPECT_EQ((*first)["textUrl"], "sornel://app/served/4");
  EXPECT_EQ((*first)["listUrl"], "sornel://app/served/5");
  ASSERT_EQ(p.served.size(), 5u);
  EXPECT_EQ(p.served[3], "（本章暂无正文）");

  // The smart split is kept the same way, with the lines where its chapters start; a
  // chapter asked for past the end is the last.
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("目录\r\n第1章 甲\r\n第2章 乙\r\n第1章 甲\r\n甲文，灵石。\r\n第2章 乙\r\n乙文。", f);
    std::fclose(f);
  }
  // Chapter 99 is past the end and falls back to the last chapter, index 1.
  auto smart = p.run("open_local_book", {{"path", path}, {"smart", true}, {"chapter", 99}});
  ASSERT_TRUE(smart.ok()) << smart.error();
  EXPECT_EQ((*smart)["smart"], true);
  EXPECT_EQ((*smart)["chapter"], 1);
  ASSERT_EQ(p.served.size(), 7u);
  EXPECT_EQ(p.served[5], "乙文。");
  // The exact split's starts follow the chapters, each from the one before.
  EXPECT_EQ(p.served[6], "3\t第1章 甲\n2\t第2章 乙\n1\n1\n1\n2");
  EXPECT_EQ(list_of(p, *smart), Json({{"titles", {"第1章 甲", "第2章 乙"}}, {"starts", {3, 5}}, {"exactStarts", {1, 2, 3, 5}}}));
  ASSERT_TRUE(p.run("search_book", {{"book", (*smart)["book"]}, {"needle", "灵石"}}).ok());
  ASSERT_EQ(p.served.size(), 8u);
  EXPECT_EQ(p.served[7], "0\t3\t甲文，灵石。");
  EXPECT_EQ(p.run("open_local_book", {{"path", path + ".absent"}}).error(),
            "无法打开文件：No such file or directory (os error 2)");
  std::remove(path.c_str());
}

// Each text is kept for the window that asked; an open overtaken by a later
// one of the same window keeps no text (its page would never take it).
TEST(Commands, TextsAreForTheCallingWindowAndAnOvertakenOpenKeepsNone) {
  Program p;
  const std::string path = ::testing::TempDir() + "commands-overtaken.txt";
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("第1章 甲\n甲文。\n第2章 乙\n乙文。\n", f);
    std::fclose(f);
  }
  auto spec = p.table.resolve("open_local_book", {{"path", path}, {"chapter", 0}});
  ASSERT_TRUE(spec.ok());
  Result<Json> later = fail("not run");
  // Stands for a second open from the same window arriving meanwhile. It takes a newer turn, so
  // when the first open reaches its turn check, the check fails.
  p.before_serving_in_turn = [&] {
    later = (*spec)->run({{"path", path}, {"chapter", 1}}, shell::CallContext{"main"});
  };
  // The later open runs entirely inside this one, so its chapter text and list are served before
  // this open's list.
  auto overtaken = (*spec)->run({{"path", path}, {"chapter", 0}}, shell::CallContext{"main"});
  ASSERT_TRUE(overtaken.ok()) << overtaken.error();
  ASSERT_TRUE(later.ok()) << later.error();
  EXPECT_FALSE(overtaken->contains("textUrl")) << "the overtaken open keeps no text";
  EXPECT_TRUE(overtaken->contains("book")) << "its answer is whole otherwise";
  EXPECT_EQ((*later)["textUrl"], "sornel://app/served/1");
  // Besides the lists, which the page takes with every answer.
  EXPECT_EQ(p.served, (std::vector<std::string>{"乙文。", "0\t第1章 甲\n2\t第2章 乙", "0\t第1章 甲\n2\t第2章 乙"}));

  // Another window's open is no overtaking; each text is for its own window.
  auto tool = (*spec)->run({{"path", path}, {"chapter", 0}}, shell::CallContext{"tool-1"});
  ASSERT_TRUE(tool.ok());
  EXPECT_TRUE(tool->contains("textUrl"));
  auto chapter = p.table.resolve("book_chapter", {{"book", (*tool)["book"]}, {"index", 1}});
  ASSERT_TRUE((*chapter)->run({{"book", (*tool)["book"]}, {"index", 1}}, shell::CallContext{"tool-1"}).ok());
  // Three texts for main, then tool-1's chapter, list and book_chapter text.
  EXPECT_EQ(p.readers, (std::vector<std::string>{"main", "main", "main", "tool-1", "tool-1", "tool-1"}));
}

// An EPUB is known by its content (here under a .txt name) and answers like
// a text book; a file that is not text is refused.
TEST(Commands, AnEpubOpensLikeATextBookAndBinaryFilesAreRefused) {
  Program p;
  const std::string path = ::testing::TempDir() + "commands-电子书.txt";
  {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"mimetype", "application/epub+zip"},
        {"META-INF/container.xml",
         "<container><rootfiles><rootfile full-path=\"content.opf\" media-type=\"application/oebps-package+xml\"/>"
         "</rootfiles></container>"},
        {"content.opf",
         "<package><manifest><item id=\"a\" href=\"a.xhtml\" media-type=\"application/xhtml+xml\"/>"
         "<item id=\"b\" href=\"b.xhtml\" media-type=\"application/xhtml+xml\"/></manifest>"
         "<spine><itemref idref=\"a\"/><itemref idref=\"b\"/></spine></package>"},
        {"a.xhtml", "<html><body><h1>序</h1><p>灵石在此。</p></body></html>"},
        {"b.xhtml", "<html><body><h1>尾声</h1><p>完。</p></body></html>"},
    };
    for (const auto& [name, content] : entries) {
      // With a free flag of 0, libzip neither copies nor frees the buffer, so entries must live
      // until zip_close.
      zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
      ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(archive), 0);
  }
  auto opened = p.run("open_local_book", {{"path", path}, {"chapter", 1}});
  ASSERT_TRUE(opened.ok()) << opened.error();
  EXPECT_EQ((*opened)["path"], path);
  EXPECT_EQ((*opened)["name"], "commands-电子书.txt");
  EXPECT_EQ(list_of(p, *opened), Json({{"titles", {"序", "尾声"}}, {"starts", {0, 2}}, {"exactStarts", {0, 2}}}));
  ASSERT_EQ(p.served.size(), 2u);
  // Chapter 1 was asked for, so its text is served first, then the list.
  EXPECT_EQ(p.served[0], "完。");
  auto hits = p.run("search_book", {{"book", (*opened)["book"]}, {"needle", "灵石"}});
  ASSERT_TRUE(hits.ok()) << hits.error();
  // The third served text is the hits list; the hit is in chapter 0 at offset 0.
  EXPECT_EQ(p.served.at(2), "0\t0\t灵石在此。");

  // The explicit lengths keep the embedded zero bytes, which a C string would cut off.
  for (const std::string& bytes : {std::string("%PDF-1.4\n1 0 obj\n"), std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
                                  std::string("PK\x05\x06", 4) + std::string(18, '\0')}) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    // Each file is refused before anything is served.
    EXPECT_EQ(p.run("open_local_book", {{"path", path}}).error(), "所选文件不是文本文件。");
  }
}

// The chapter asked for comes before the rest of an EPUB is read; the list
// follows when the page asks for it, and says when the whole book split the
// chapter shown first otherwise.
TEST(Commands, AnEpubShowsItsChapterBeforeItsListComes) {
  using epub::testing::EpubWriter;
  using epub::testing::package_document;
  using epub::testing::xhtml;
  EpubWriter chapters;
  std::vector<epub::testing::Item> items = {{"nav", "nav.xhtml", "application/xhtml+xml", "nav"}};
  std::vector<std::string> spine;
  std::string list;
  for (int i = 1; i <= 4; ++i) {
    const std::string n = std::to_string(i);
    items.push_back({"c" + n, "c" + n + ".xhtml"});
    spine.push_back("c" + n);
    list += "<li><a href=\"c" + n + ".xhtml\">第" + n + "章</a></li>";
    chapters.add("OEBPS/c" + n + ".xhtml", xhtml("<h2>第" + n + "章</h2><p>正文" + n + "。</p>"));
  }
  chapters.add("OEBPS/content.opf", package_document(items, spine))
      .add("OEBPS/nav.xhtml", epub::testing::nav_document(list));
  // Four chapters, each listed in the navigation document and in the spine.
  const std::string path = chapters.write("先到.epub");

  Program p;
  // A middle chapter answers with its text and an opening handle, without the book, list or count.
  auto opened = p.run("open_local_book", {{"path", path}, {"chapter", 1}});
  ASSERT_TRUE(opened.ok()) << opened.error();
  EXPECT_EQ((*opened)["chapter"], 1);
  EXPECT_EQ((*opened)["title"], "第2章");
  EXPECT_EQ((*opened)["name"], "先到.epub");
  EXPECT_FALSE(opened->contains("book") || opened->contains("listUrl") || opened->contains("count"));
  ASSERT_EQ(p.served, (std::vector<std::string>{"正文2。"}));
  const Json opening = (*opened)["opening"];
  // The opening is the calling window's.
  auto elsewhere = p.table.resolve("book_list", {{"opening", opening}});
  ASSERT_TRUE(elsewhere.ok());
  EXPECT_FALSE((*elsewhere)->run({{"opening", opening}}, shell::CallContext{"tool-1"}).ok());
  // book_list reads the rest of the book and answers like a whole open; moved is absent because
  // the full split kept the chapter shown first.
  auto listed = p.run("book_list", {{"opening", opening}});
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_EQ((*listed)["count"], 4);
  EXPECT_FALSE(listed->contains("moved"));
  EXPECT_EQ(list_of(p, *listed)["titles"], Json({"第1章", "第2章", "第3章", "第4章"}));
  ASSERT_TRUE(p.run("book_chapter", {{"book", (*listed)["book"]}, {"index", 3}}).ok());
  EXPECT_EQ(p.served.back(), "正文4。");
  // An opening is listed once; its second use gets the closed-book error.
  EXPECT_EQ(p.run("book_list", {{"opening", opening}}).error(), "这本书已关闭，请重新打开。") << "listed once";
  // Without a chapter asked for, or for the last one, the whole book comes at once.
  for (const Json& args : {Json{{"path", path}}, Json{{"path", path}, {"chapter", 3}}}) {
    auto whole = p.run("open_local_book", args);
    ASSERT_TRUE(whole.ok()) << whole.error();
    EXPECT_FALSE(whole->contains("opening"));
    EXPECT_EQ((*whole)["count"], 4);
  }

  // Only the whole book shows the heading lines in the last volume outnumber its contents.
  const EpubWriter volumes = epub::testing::volumes_then_headings();
  auto early = p.run("open_local_book", {{"path", volumes.write("后定.epub")}, {"chapter", 0}, {"smart", true}});
  ASSERT_TRUE(early.ok()) << early.error();
  EXPECT_EQ((*early)["title"], "书名页");
  EXPECT_EQ((*early)["smart"], true);
  // Here the full smart split, with what precedes the first heading plus ten chapters, changed the
  // chapter shown first, so moved is true.
  auto moved = p.run("book_list", {{"opening", (*early)["opening"]}});
  ASSERT_TRUE(moved.ok()) << moved.error();
  EXPECT_EQ((*moved)["moved"], true);
  EXPECT_EQ((*moved)["smart"], true);
  EXPECT_EQ((*moved)["count"], 11) << "what comes before the first heading, and ten chapters";
  EXPECT_EQ(list_of(p, *moved)["titles"][1], "第1章 后");
}

TEST(Commands, AReadersRuleSplitsTheBookAndSizesFollowTheSplit) {
  Program p;
  const std::string path = ::testing::TempDir() + "commands-规则.txt";
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("卷一 山\n山中。\n第1章 甲\n甲。\n卷二 水\n水  边。", f);
    std::fclose(f);
  }
  // The rule is a pattern on lines that replaces the built-in split, and smart too.
  auto ruled = p.run("open_local_book", {{"path", path}, {"rule", "^卷"}, {"smart", true}, {"chapter", 1}});
  ASSERT_TRUE(ruled.ok()) << ruled.error();
  EXPECT_EQ(list_of(p, *ruled), Json({{"titles", {"卷一 山", "卷二 水"}}, {"starts", {0, 4}}, {"exactStarts", {0, 4}}}));
  EXPECT_EQ((*ruled)["ruleMatched"], true);
  EXPECT_FALSE(ruled->contains("smart")) << "a rule splits instead of the smart way";
  ASSERT_EQ(p.served.size(), 2u);
  EXPECT_EQ(p.served[0], "水  边。");
  auto sizes = p.run("book_sizes", {{"book", (*ruled)["book"]}});
  ASSERT_TRUE(sizes.ok()) << sizes.error();
  // Sizes are given one per chapter of the ruled split.
  EXPECT_EQ((*sizes)["sizes"], Json({12, 4}));

  // An empty rule is the built-in split; a rule matching nothing leaves one chapter and says so.
  auto plain = p.run("open_local_book", {{"path", path}, {"rule", ""}});
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(list_of(p, *plain)["titles"], Json({"第1章 甲"}));
  EXPECT_FALSE(plain->contains("ruleMatched"));
  // Nothing matches, so the whole file is one chapter titled with the file name without its
  // extension.
  auto none = p.run("open_local_book", {{"path", path}, {"rule", "^Chapter"}});
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(list_of(p, *none)["titles"], Json({"commands-规则"}));
  EXPECT_EQ((*none)["ruleMatched"], false);
  // An invalid pattern fails with a fixed prefix; rfind at position 0 tests for that prefix.
  EXPECT_EQ(p.run("open_local_book", {{"path", path}, {"rule", "卷("}}).error().rfind("章节规则无效：", 0), 0u);
  std::remove(path.c_str());
}

// Runs pool tasks inside the call, so a test sees the answer at once.
class InlinePool : public shell::CommandExecutor {
 public:
  void run_on_pool(std::function<shell::AnswerText()> task, shell::AnswerFn answer) override {
    answer(task());
  }
};

TEST(Commands, TheSmartOptionOffGivesTheExactRecords) {
  const std::string chapter =
      "<html><head><title>书_第一章 开始_站</title></head><body><div>当前位置：首页 &gt; 书 &gt; 第一章</div>"
      "<div id='content'><script>GetCol();</script>第一段，雨下了一整夜。<br>第二段，天亮时雨停了。<br>第1/2页</div>"
      "<a href='/b/1_2.html'>下一页</a><a href='/b/'>目录</a></body></html>";
  const std::string second = "<body><div id='content'>第三段，院子里积满了水，屋檐还在滴答作响。<br>第2/2页</div><a href='/b/2.html'>下一章</a></body>";
  const std::map<std::string, std::string> pages{{"/b/1.html", chapter}, {"/b/1_2.html", second}};
  web::testing::TestServer server([&](const web::testing::Request& request, web::testing::Connection& connection) {
    auto found = pages.find(request.target);
    connection.respond(found == pages.end() ? 404 : 200, found == pages.end() ? "" : found->second);
  });
  Program p;
  InlinePool pool;
  auto call = [&](const std::string& name, const Json& args) {
    Result<Json> out = fail("no answer");
    p.table.dispatch(name, args, shell::CallContext{"main"}, pool, [&](shell::AnswerText r) { out = parsed(r); });
    return out;
  };
  const std::string url = server.url("/b/1.html");
  // The reference records come straight from fetch_page and fetch_catalog, so smart missing, false
  // or null must match them byte for byte.
  const std::string exact_page = web::to_json(*web::fetch_page(url)).dump();
  const std::string exact_catalog = web::to_json(*web::fetch_catalog(url)).dump();
  for (const Json& off : {Json{{"url", url}}, Json{{"url", url}, {"smart", false}}, Json{{"url", url}, {"smart", nullptr}}}) {
    auto page = call("fetch_page", off);
    ASSERT_TRUE(page.ok()) << page.error();
    EXPECT_EQ(page->dump(), exact_page) << off.dump();
    auto catalog = call("fetch_catalog", off);
    ASSERT_TRUE(catalog.ok());
    EXPECT_EQ(catalog->dump(), exact_catalog) << off.dump();
  }
  // On, the chapter comes whole and clean.
  auto smart = call("fetch_page", {{"url", url}, {"smart", true}});
  ASSERT_TRUE(smart.ok()) << smart.error();
  EXPECT_EQ((*smart)["title"], "第一章 开始");
  // Smart mode strips the breadcrumb, script and page marker and joins the second page's text.
  EXPECT_EQ((*smart)["text"], "第一段，雨下了一整夜。\n第二段，天亮时雨停了。\n第三段，院子里积满了水，屋檐还在滴答作响。");
  EXPECT_EQ((*smart)["nextChapterUrl"], server.url("/b/2.html"));
  // smart must be a boolean or null; a string is refused.
  EXPECT_FALSE(call("fetch_page", {{"url", url}, {"smart", "yes"}}).ok());
}

// With the library on, the page asks the core to keep what it drew; the
// download's answer itself is the same either way.
TEST(Commands, ADrawnPageIsKeptFromTheWindowsLastAnswerAndReadBackUnchanged) {
  const std::string chapter =
      "<html><head><title>第一章 开始</title></head><body><h1>第一章 开始</h1>"
      "<div id='content'>第一段，雨下了一整夜。<br>第二段，天亮时雨停了。</div>"
      "<a href='/b/'>目录</a><a href='/b/2.html'>下一章</a></body></html>";
  const std::string catalog = "<html><body><h1>书</h1><a href='/b/1.html'>第一章 开始</a><a href='/b/2.html'>第二章 继续</a></body></html>";
  const std::map<std::string, std::string> pages{{"/b/1.html", chapter}, {"/b/", catalog}};
  web::testing::TestServer server([&](const web::testing::Request& request, web::testing::Connection& connection) {
    auto found = pages.find(request.target);
    connection.respond(found == pages.end() ? 404 : 200, found == pages.end() ? "" : found->second);
  });
  const std::string folder = ::testing::TempDir() + "commands-library-" + std::to_string(::getpid());
  struct RemovedAtEnd {
    std::string folder;
    ~RemovedAtEnd() { std::filesystem::remove_all(folder); }
  } removed{folder};  // after the library closes: declared before it
  Program p;
  // The library file lives under the temporary folder, which RemovedAtEnd deletes after the
  // library is gone.
  p.state.library.set_path(folder + "/library.sqlite3");
  InlinePool pool;
  auto call = [&](const std::string& name, const Json& args, const std::string& label = "main") {
    Result<Json> out = fail("no answer");
    p.table.dispatch(name, args, shell::CallContext{label}, pool, [&](shell::AnswerText r) { out = parsed(r); });
    return out;
  };
  const std::string url = server.url("/b/1.html");
  const std::string book = server.url("/b/");
  // Nothing is kept yet, so the answer is null.
  EXPECT_EQ(call("library_page", {{"url", url}})->dump(), "null");
  auto page = call("fetch_page", {{"url", url}});
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ(page->dump(), web::to_json(*web::fetch_page(url)).dump());

  // A keep is accepted only against the calling window's last download in the same view: tool-1
  // downloaded nothing, and smart asks for a view that was not fetched.
  EXPECT_EQ(call("library_keep_page", {{"url", url}, {"book", book}}, "tool-1")->dump(), R"({"kept":false})")
      << "another window's download";
  EXPECT_EQ(call("library_keep_page", {{"url", url}, {"smart", true}, {"book", book}})->dump(), R"({"kept":false})")
      << "the other view";
  EXPECT_EQ(call("library_keep_page", {{"url", url}, {"book", book}, {"bookTitle", "书"}})->dump(), R"({"kept":true})");
  // The same page cannot be kept a second time.
  EXPECT_EQ(call("library_keep_page", {{"url", url}, {"book", book}})->dump(), R"({"kept":false})") << "kept once";

  auto stored = call("library_page", {{"url", url}});
  ASSERT_TRUE(stored.ok()) << stored.error();
  ASSERT_TRUE(stored->contains("storedAt"));
  Json without = *stored;
  without.erase("storedAt");
  // The stored record is the download's answer plus storedAt.
  EXPECT_EQ(without.dump(), page->dump());
  EXPECT_EQ(call("library_page", {{"url", url}, {"smart", true}})->dump(), "null");

  ASSERT_TRUE(call("fetch_catalog", {{"url", book}}).ok());
  EXPECT_EQ(call("library_keep_catalog", {{"url", book}, {"book", book}})->dump(), R"({"kept":true,"changed":true})");
  auto books = call("library_books", Json::object());
  ASSERT_TRUE(books.ok()) << books.error();
  ASSERT_EQ(books->size(), 1u);
  EXPECT_EQ((*books)[0]["stored"], 1);
  // One chapter of the catalog's two is stored.
  EXPECT_EQ((*books)[0]["total"], 2);
  EXPECT_EQ((*books)[0]["title"], "书");
  EXPECT_EQ(call("library_progress", Json::object())->dump(), "[]");
  EXPECT_EQ((*call("library_status", Json::object()))["notice"], "");
  EXPECT_TRUE(call("library_settings", {{"pauseMs", 300}, {"sizeLimitBytes", 0}}).ok());
  auto exported = call("library_export", {{"book", book}, {"format", "txt"}, {"path", folder + "/书.txt"}});
  ASSERT_TRUE(exported.ok()) << exported.error();
  // Only the first chapter is stored, so the export writes one chapter and names the other as
  // missing.
  EXPECT_EQ(exported->dump(), R"({"chapters":1,"missing":["第二章 继续"],"missingCount":1})");
  // A file name that is not UTF-8 comes from the dialog as its address, and is written under its own bytes.
  const std::string gbk_name = folder + "/\xca\xe9.txt";
  // path_for_page turns the raw file name into the form the dialog would hand over; the file must
  // exist under the original bytes.
  ASSERT_TRUE(call("library_export", {{"book", book}, {"format", "txt"}, {"path", text::path_for_page(gbk_name)}}).ok());
  EXPECT_TRUE(std::filesystem::exists(gbk_name));
  // Without a books argument the check is refused.
  EXPECT_FALSE(call("library_check_updates", Json::object()).ok());
  auto updates = call("library_check_updates", {{"books", {{{"book", book}, {"catalogUrl", book}, {"pageUrl", url}}}}});
  ASSERT_TRUE(updates.ok()) << updates.error();
  // The catalog has one chapter past the kept page.
  EXPECT_EQ(updates->dump(), "[{\"book\":\"" + book + "\",\"newChapters\":1,\"error\":\"\"}]");
  EXPECT_TRUE(call("library_delete_book", {{"book", book}}).ok());
  EXPECT_EQ(call("library_page", {{"url", url}})->dump(), "null");
}

TEST(Commands, RefusedCallsChangeNothing) {
  Program p;
  const std::pair<const char*, Json> bad[] = {
      {"set_auto_hide_menu_open", Json::object()},
      {"set_auto_hide_menu_open", {{"open", "true"}}},
      {"set_auto_hide_on_mouse_leave", {{"enabled", "yes"}}},
      {"set_auto_hide_on_mouse_leave", {{"open", true}}},
      {"set_auto_hide", {{"enabled", true}}},
      {"fetch_page", {{"url", Json::array({"http://a/"})}}},
  };
  // Snapshot of the state before the refused calls, compared at the end.
  const std::string before = to_json(p.state).dump();
  for (const auto& [name, args] : bad) {
    auto r = p.call(name, args);
    EXPECT_FALSE(r.ok()) << name << " " << args.dump();
  }
  EXPECT_EQ(to_json(p.state).dump(), before);
  // Refused arguments touch no window, look up none and send nothing to the pool.
  EXPECT_EQ(p.window_requests, 0);
  EXPECT_EQ(p.lookups, 0);
  EXPECT_EQ(p.pool.tasks, 0);
}

TEST(Commands, AutoHideCommandsActOnTheSharedState) {
  Program p;
  ASSERT_TRUE(p.call("set_auto_hide_on_mouse_leave", {{"enabled", true}}).ok());
  ASSERT_TRUE(p.call("set_auto_hide_menu_open", {{"open", true}}).ok());
  auto json = to_json(p.state);
  EXPECT_EQ(json["auto_hide"]["enabled"], true);
  EXPECT_EQ(json["auto_hide"]["menu_open"], true);

  // Only the main window may change auto-hide; the state keeps its earlier value.
  auto from_tool = p.call("set_auto_hide_menu_open", {{"open", false}}, "tool-1");
  ASSERT_FALSE(from_tool.ok());
  EXPECT_EQ(from_tool.error(), "仅主阅读窗口可设置自动隐藏。");
  EXPECT_EQ(to_json(p.state)["auto_hide"]["menu_open"], true);
}

TEST(Commands, ABrokenLockMakesTheAutoHideCommandsFail) {
  Program p;
  try {
    // The lock is broken directly through the state, as an abrupt holder elsewhere would break it.
    p.state.auto_hide.with([](autohide::AutoHideState&) { throw std::runtime_error("abrupt"); });
  } catch (const std::runtime_error&) {
  }
  for (const auto& [name, args] : {std::pair{"set_auto_hide_on_mouse_leave", Json{{"enabled", true}}},
                                   std::pair{"set_auto_hide_menu_open", Json{{"open", true}}}}) {
    auto r = p.call(name, args);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "自动隐藏状态暂时不可用。");
  }
}

// A word on every character: the first ten thousand hits go to the page, all are counted.
TEST(Commands, ASearchListsTheFirstHitsAndCountsThemAll) {
  Program p;
  const std::string path = ::testing::TempDir() + "commands-长.txt";
  // Three more hits than are listed, one for each character.
  const std::size_t count = local::kMaxListedHits + 3;
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("第1章 甲\n第2章 乙\n", f);
    // The characters follow on one line with no newline, so every hit is in chapter 1.
    for (std::size_t i = 0; i < count; ++i) std::fputs("长", f);
    std::fclose(f);
  }
  auto opened = p.run("open_local_book", {{"path", path}});
  ASSERT_TRUE(opened.ok()) << opened.error();
  auto found = p.run("search_book", {{"book", (*opened)["book"]}, {"needle", "长"}});
  ASSERT_TRUE(found.ok()) << found.error();
  EXPECT_EQ((*found)["count"], count);
  ASSERT_EQ(p.served.size(), 2u);
  const std::string& lines = p.served[1];
  // One line per listed hit, joined by newlines, so the count of newlines plus one is the number
  // listed.
  EXPECT_EQ(static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n')) + 1, local::kMaxListedHits);
  // Hits are listed in order, starting at chapter 1, offset 0.
  EXPECT_TRUE(lines.starts_with("1\t0\t")) << lines.substr(0, 40);
  EXPECT_NE(lines.find("\n1\t" + std::to_string(local::kMaxListedHits - 1) + "\t"), std::string::npos);
  // The empty first chapter shows a placeholder, which is never found.
  EXPECT_EQ(p.run("search_book", {{"book", (*opened)["book"]}, {"needle", "正文"}})->dump(), Json({{"count", 0}}).dump());
  std::remove(path.c_str());
}

// Four long core jobs hold every core thread, as four big books opening at
// once do: a page download still goes at once, and a book opened meanwhile
// waits its turn. Only the order of the answers is checked.
TEST(Commands, LongCoreJobsNeverHoldUpADownload) {
  web::testing::TestServer server([](const web::testing::Request&, web::testing::Connection& connection) {
    connection.respond(200, "<html><head><title>第1章 雨</title></head><body><h1>第1章 雨</h1><div id='content'>"
                            "第一段，雨下了一整夜，院子里积满了水。<br>第二段，天亮时雨停了，屋檐还在滴答作响。</div></body></html>");
  });
  const std::string path = ::testing::TempDir() + "commands-pools.txt";
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("第1章 甲\n甲文。\n", f);
    std::fclose(f);
  }
  Program p;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> answers;  // in the order they came
  int holding = 0;
  bool released = false;
  constexpr auto kPatience = std::chrono::seconds(60);
  // The answers are taken on the pools' threads here.
  shell::CommandPools pools([](std::function<void()> deliver) { deliver(); });
  auto record = [&](std::string name) {
    return [&, name](shell::AnswerText text) {
      std::lock_guard<std::mutex> hold(mutex);
      answers.push_back(text ? name : name + " failed: " + text.error());
      changed.notify_all();
    };
  };
  // Each job counts itself as holding, then blocks until released, keeping its core thread busy.
  for (int i = 0; i < 4; ++i) {
    pools.run_on_pool(
        [&]() -> shell::AnswerText {
          std::unique_lock<std::mutex> hold(mutex);
          ++holding;
          changed.notify_all();
          changed.wait(hold, [&] { return released; });
          return std::string("null");
        },
        record("long"));
  }
  {
    std::unique_lock<std::mutex> hold(mutex);
    // Waits until all four jobs hold their threads before dispatching.
    ASSERT_TRUE(changed.wait_for(hold, kPatience, [&] { return holding == 4; }));
  }
  const shell::CallContext context{"main"};
  p.table.dispatch("open_local_book", {{"path", path}}, context, pools, record("open_local_book"));
  p.table.dispatch("fetch_page", {{"url", server.url("/1.html")}}, context, pools, record("fetch_page"));
  std::vector<std::string> while_held;
  {
    std::unique_lock<std::mutex> hold(mutex);
    // Takes whatever answers came first; only the download may answer while the four jobs hold the
    // core threads.
    changed.wait_for(hold, kPatience, [&] { return !answers.empty(); });
    while_held = answers;
    // Released whatever came, so that no job outlives the test.
    released = true;
    changed.notify_all();
    // Six answers in all: the four long jobs, the open and the download.
    ASSERT_TRUE(changed.wait_for(hold, kPatience, [&] { return answers.size() == 6; }));
  }
  EXPECT_EQ(while_held, std::vector<std::string>{"fetch_page"});
  EXPECT_EQ(std::count(answers.begin(), answers.end(), "long"), 4);
  EXPECT_EQ(std::count(answers.begin(), answers.end(), "open_local_book"), 1);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace sornel::app
