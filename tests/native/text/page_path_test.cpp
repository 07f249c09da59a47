#include "text/page_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "text/text_file.h"
#include "text/utf8.h"

namespace sornel::text {
namespace {

TEST(PagePath, UTF8PathsGoAsTheyAreOthersComeBackToTheirBytes) {
  struct Case {
    std::string path;
    bool as_address;
  };
  const std::vector<Case> cases = {
      {"/书/第一卷.txt", false},
      {"/books/a|b.txt", false},
      {"/100% sure?#x.txt", false},
      {std::string("/books/\xb6\xc1\xca\xe9.txt"), true},
      {std::string("/\xff/50% of \xfe?#.txt"), true},
  };
  for (const auto& c : cases) {
    const std::string page = path_for_page(c.path);
    EXPECT_TRUE(is_valid_utf8(page)) << c.path;
    // Only the non-UTF-8 paths become addresses; "%", "?" and "#" in a UTF-8 path do not force
    // one.
    EXPECT_EQ(page.rfind("file:///", 0) == 0, c.as_address) << c.path;
    EXPECT_EQ(path_from_page(page), c.path);
  }
}

TEST(PagePath, TextsThatAreNoAddressOfOursStayAsTheyAre) {
  // Host forms, truncated or invalid percent escapes, and an escaped NUL are not our addresses and
  // come back unchanged. A valid %20 decodes to a space.
  for (const std::string text : {"relative/file://x", "file://host/a.txt", "file:///a%2", "file:///a%zz",
                                 "file:///a%00b"}) {
    EXPECT_EQ(path_from_page(text), text);
  }
  EXPECT_EQ(path_from_page("file:///a%20b"), "/a b");
}

// A book whose name is not UTF-8 opens by the text a page holds for it.
TEST(PagePath, ABookNamedInBytesOpensByItsPageText) {
  std::string pattern = (std::filesystem::temp_directory_path() / "sornel-page-path-XXXXXX").string();
  // mkdtemp rewrites the XXXXXX in place, so pattern becomes the directory's name.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::string path = pattern + "/\xb6\xc1.txt";
  std::ofstream(path) << "第一章\n正文\n";
  const std::string page = path_for_page(path);
  auto file = read_text_file(page);
  ASSERT_TRUE(file) << file.error();
  // The result carries the page text it was given, not the raw file name.
  EXPECT_EQ(file->path, page) << "the page gets back what it gave";
  EXPECT_EQ(file->text, "第一章\n正文\n");
  // existing_files accepts page text too, and drops the name that does not exist.
  EXPECT_EQ(existing_files({page, page + "x"}), std::vector<std::string>{page});
  std::filesystem::remove_all(pattern);
}

}  // namespace
}  // namespace sornel::text
