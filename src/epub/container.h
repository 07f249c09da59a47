#pragma once
// The OCF container of an EPUB: a ZIP read entry by entry, each entry's size
// checked before it is inflated. Entry names are only looked up, never used
// as paths on disk.
#include <zip.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace sornel::epub {

// Books above this size (as the file system reports it) are refused unread.
inline constexpr std::uint64_t kMaxEpubFileSize = std::uint64_t{200} * 1024 * 1024;
// What the entries may expand to, in all and each.
inline constexpr std::uint64_t kMaxExpandedTotal = std::uint64_t{512} * 1024 * 1024;
inline constexpr std::uint64_t kMaxExpandedEntry = std::uint64_t{64} * 1024 * 1024;
// Deflate reaches about 1000:1 on a run of one byte; text stays near 10:1.
inline constexpr std::uint64_t kMaxCompressionRatio = 200;
// Small entries of blanks compress beyond any ratio and harm nothing.
inline constexpr std::uint64_t kRatioFloor = 1024 * 1024;

inline constexpr std::string_view kEpubMediaType = "application/epub+zip";

inline constexpr const char* kTooLargeOrBroken = "电子书过大或已损坏。";
inline constexpr const char* kEpubTooLarge = "电子书不能超过 200 MB。";
inline constexpr const char* kNotText = "所选文件不是文本文件。";
inline constexpr const char* kEncrypted = "此电子书受版权保护（加密），无法打开。";

struct ZipClose {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileClose {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipFile = std::unique_ptr<zip_file_t, ZipFileClose>;

// Reads may come from several threads at once: the archive is taken by one
// at a time, and deflated entries are inflated outside it.
class Container {
 public:
  // Opens the ZIP at `path` (or held in `bytes`, which must outlive the
  // container) and checks every entry's declared sizes against the limits.
  // A file that is not a ZIP, or a ZIP without the EPUB mimetype entry,
  // fails with kNotText.
  static Result<Container> open_file(const std::string& path);
  static Result<Container> open_memory(std::string_view bytes);

  // Whether the entry exists (names compared exactly, as the ZIP stores them).
  bool has(std::string_view name) const;
  // The entry's bytes, inflated within its declared size: an entry whose
  // data runs past it, or fails its checksum, fails with kTooLargeOrBroken.
  // A missing entry fails with its name.
  Result<std::string> read(std::string_view name) const;
  // What the entry declares it expands to; 0 for a missing one.
  std::uint64_t expanded_size(std::string_view name) const;
  // Every entry's name, in the archive's order.
  std::vector<std::string> names() const;
  // Whether the entry's data is encrypted by the ZIP itself.
  bool is_encrypted(std::string_view name) const;

 private:
  static Result<Container> check(zip_t* archive);
  explicit Container(zip_t* archive) : archive_(archive), lock_(std::make_unique<std::mutex>()) {}
  std::unique_ptr<zip_t, ZipClose> archive_;
  std::unique_ptr<std::mutex> lock_;
};

// Whether the file begins like a ZIP; false when it cannot be read (the
// text route then reports why).
bool starts_like_zip(const std::string& path);

}  // namespace sornel::epub
