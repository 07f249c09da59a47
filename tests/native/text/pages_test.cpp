// Real pages of novel sites, in their original bytes: decode_text gives what
// ICU's gb18030 converter gives for the GBK ones, and UTF-8 pages unchanged
// but for a byte-order mark.
#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "text/decode.h"

namespace sornel::text {
namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

std::string icu_gb18030_to_utf8(const std::string& bytes) {
  std::string out(bytes.size() * 3 + 16, '\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = ucnv_convert("UTF-8", "gb18030", out.data(), static_cast<int32_t>(out.size()),
                                      bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  out.resize(U_SUCCESS(status) ? length : 0);
  return out;
}

// The list is written by a spreadsheet: a field with a comma or a quote
// comes in double quotes, its own quotes doubled.
std::string unquoted(const std::string& field) {
  if (field.size() < 2 || field.front() != '"' || field.back() != '"') return field;
  std::string out;
  for (std::size_t i = 1; i + 1 < field.size(); ++i) {
    out += field[i];
    if (field[i] == '"' && field[i + 1] == '"') ++i;
  }
  return out;
}

TEST(RealPages, DecodeLikeTheirDeclaredEncoding) {
  const std::string dir = std::string(SORNEL_SHARED_DIR) + "/pages/";
  std::ifstream sources(dir + "SOURCES.tsv");
  if (!sources) GTEST_SKIP() << "sample pages not found under " << dir;
  int checked = 0;
  std::string line;
  std::getline(sources, line);  // header
  while (std::getline(sources, line)) {
    std::istringstream fields(line);
    std::string file, kind, site, encoding;
    std::getline(fields, file, '\t');
    std::getline(fields, kind, '\t');
    std::getline(fields, site, '\t');
    std::getline(fields, encoding, '\t');
    encoding = unquoted(encoding);
    const std::string bytes = read_file(dir + file);
    ASSERT_FALSE(bytes.empty()) << file;
    const std::string text = decode_text(bytes);
    if (encoding.rfind("GBK", 0) == 0) {
      EXPECT_EQ(text, icu_gb18030_to_utf8(bytes)) << file;
    } else {
      ASSERT_EQ(encoding.rfind("UTF-8", 0), 0u) << file << ": " << encoding;
      const bool marked = bytes.rfind("\xEF\xBB\xBF", 0) == 0;
      EXPECT_EQ(marked, encoding.find("BOM") != std::string::npos) << file;
      EXPECT_EQ(text, marked ? bytes.substr(3) : bytes) << file;
    }
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace sornel::text
