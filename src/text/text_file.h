#pragma once
// Local novel files: read one whole and decoded, and tell which remembered
// files still exist.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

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
Result<TextFile> read_text_file(const std::string& path);

// The entries naming an existing regular file (links followed), in the
// given order, duplicates kept. Never fails.
std::vector<std::string> existing_files(const std::vector<std::string>& paths);

// {"path","name","text"}, in that order.
nlohmann::ordered_json to_json(const TextFile& file);
nlohmann::ordered_json to_json(TextFile&& file);

// The last component of `path`, or kDefaultBookName when there is none.
std::string file_name_of(const std::string& path);

}  // namespace sornel::text
