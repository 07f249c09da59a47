#pragma once
// Real library files in a fresh folder, and chapter pages to store.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "library/chapter_store.h"

namespace sornel::library::testing {

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/sornel-library-XXXXXX";
    path_ = ::mkdtemp(pattern);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A chapter of about `lines` lines of plain Chinese prose, varied enough that
// it compresses as a real chapter does rather than as a repeated sentence.
inline std::string chapter_text(int seed, int lines = 40) {
  static const char* const kWords[] = {"他", "她", "说道", "一声", "剑光", "山门", "长老", "弟子", "修炼", "灵气",
                                       "只见", "忽然", "冷笑", "天地", "之间", "何人", "竟然", "此时", "心中", "暗道",
                                       "不过", "如此", "大殿", "前方", "少年", "目光", "一闪", "却是", "并未", "回答",
                                       "众人", "纷纷", "退后", "三步", "江湖", "传闻", "秘籍", "宝物", "夜色", "渐深"};
  std::string text;
  unsigned state = static_cast<unsigned>(seed) * 2654435761u + 12345u;
  for (int line = 0; line < lines; ++line) {
    if (line > 0) text += '\n';
    const int words = 20 + static_cast<int>(state % 30);
    for (int w = 0; w < words; ++w) {
      state = state * 1664525u + 1013904223u;
      text += kWords[(state >> 16) % std::size(kWords)];
      if ((state >> 8) % 7 == 0) text += "，";
    }
    text += "。";
  }
  return text;
}

// A fetch_page answer as the command gives it.
inline Json page_answer(const std::string& url, const std::string& title, const std::string& text) {
  return Json{{"title", title},          {"text", text},
              {"url", url},              {"host", "example.com"},
              {"bookTitle", ""},         {"nextPageUrl", ""},
              {"previousPageUrl", ""},   {"nextChapterUrl", url + "?next"},
              {"previousChapterUrl", ""}, {"catalogUrl", "http://example.com/book/"}};
}

}  // namespace sornel::library::testing
