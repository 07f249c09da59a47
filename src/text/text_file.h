#pragma once
// Local novel files: read one whole and decoded, and tell which remembered
// files still exist.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/fd.h"
#include "common/result.h"

namespace sornel::text {

// Files above this size (as the file system reports it) are refused unread.
inline constexpr std::uint64_t kMaxTextFileSize = std::uint64_t{20} * 1024 * 1024;

// Shown when a path has no final name component.
inline constexpr const char* kDefaultBookName = "本地小说";

struct TextFile {
  std::string path;  // exactly as the caller passed it
  std::string name;  // the last component, extension kept
  std::string text;  // decode_text of the content
};

// Fails with "无法打开文件：…", "所选路径不是文件。", "文本文件不能超过 20 MB。"
// or "无法读取文件：…"; the cause is the system's text and " (os error N)".
// Whatever takes the file's place meanwhile (a FIFO, a device, a file that
// grows), the call neither waits on it nor reads more than the limit.
// `path` is as a page holds it (see page_path.h). With `refuse_binary`,
// content that is not text (is_binary_content) fails with
// "所选文件不是文本文件。" instead of being decoded.
Result<TextFile> read_text_file(const std::string& path, bool refuse_binary = false);

// The two steps after the path's metadata, apart so that a file swapped or
// changed between them can be tested.
struct OpenedFile {
  Fd fd;
  std::uint64_t size = 0;  // as the opened descriptor reports it
};
// Opens without waiting and checks the descriptor itself: a regular file of
// at most `limit` bytes.
Result<OpenedFile> open_text_file(const std::string& path, std::uint64_t limit = kMaxTextFileSize);
// Reads to the end, but never more than `limit` + 1 bytes: a file that has
// grown past the limit fails with the size message.
Result<TextFile> read_opened_file(OpenedFile file, const std::string& path,
                                  std::uint64_t limit = kMaxTextFileSize, bool refuse_binary = false);

// The entries naming an existing regular file (links followed), in the
// given order, duplicates kept; paths as the pages hold them. Never fails.
std::vector<std::string> existing_files(const std::vector<std::string>& paths);

// {"path","name","text"}, in that order.
nlohmann::ordered_json to_json(const TextFile& file);
nlohmann::ordered_json to_json(TextFile&& file);

// The last component of `path`, or kDefaultBookName when there is none.
std::string file_name_of(const std::string& path);

}  // namespace sornel::text
