#pragma once
// The shared sample pages, read where they stand (never copied into the project).
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "text/decode.h"

namespace sornel::web {

inline const std::filesystem::path kSamplePages = std::filesystem::path(SORNEL_SHARED_DIR) / "pages";

// The page's text as download_page would hand it on, or nothing when the samples are absent.
inline std::optional<std::string> sample_page_text(const std::string& name) {
  std::ifstream in(kSamplePages / name, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream bytes;
  bytes << in.rdbuf();
  return text::decode_text(bytes.str());
}

}  // namespace sornel::web
