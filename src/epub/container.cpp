#include "epub/container.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libdeflate.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "common/fd.h"

namespace sornel::epub {
namespace {

constexpr std::string_view kMimetypeEntry = "mimetype";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// OCF puts the mimetype entry first and stored: a damaged EPUB still shows it.
bool starts_like_epub(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd.valid()) return false;
  char head[58] = {};
  ssize_t got;
  do {
    got = ::read(fd.get(), head, sizeof head);
  } while (got < 0 && errno == EINTR);
  return got == 58 && std::string_view(head + 30, 28) == "mimetypeapplication/epub+zip";
}

struct DecompressorFree {
  void operator()(libdeflate_decompressor* decompressor) const { libdeflate_free_decompressor(decompressor); }
};

// One per thread, kept for the thread's life: it holds only tables.
libdeflate_decompressor* decompressor() {
  thread_local const std::unique_ptr<libdeflate_decompressor, DecompressorFree> owner(libdeflate_alloc_decompressor());
  return owner.get();
}

// A deflated entry whose whole compressed data can be taken at once: inflated
// in one pass (several times faster than libzip's stream through zlib) and
// checked against the directory's checksum.
bool inflates_whole(const zip_stat_t& stat) {
  constexpr zip_uint64_t kNeeded = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
  if ((stat.valid & kNeeded) != kNeeded || stat.comp_method != ZIP_CM_DEFLATE) return false;
  const bool encrypted = (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE;
  return !encrypted && decompressor() != nullptr;
}

// The entry's data as stored, to be inflated apart from the archive.
Result<std::unique_ptr<char[]>> take_packed(zip_t* archive, zip_uint64_t index, const zip_stat_t& stat) {
  if (stat.comp_size > kMaxEpubFileSize) return fail(kTooLargeOrBroken);
  ZipFile file(zip_fopen_index(archive, index, ZIP_FL_COMPRESSED));
  if (!file) return fail(kTooLargeOrBroken);
  const auto packed_size = static_cast<std::size_t>(stat.comp_size);
  std::unique_ptr<char[]> packed(new (std::nothrow) char[packed_size + 1]);
  if (!packed) return fail(kTooLargeOrBroken);
  std::size_t filled = 0;
  while (filled < packed_size) {
    const zip_int64_t got = zip_fread(file.get(), packed.get() + filled, packed_size - filled);
    if (got <= 0) return fail(kTooLargeOrBroken);
    filled += static_cast<std::size_t>(got);
  }
  return packed;
}

Result<std::string> inflate_packed(const char* packed, const zip_stat_t& stat) {
  std::string bytes;
  try {
    bytes.resize(static_cast<std::size_t>(stat.size));
  } catch (const std::bad_alloc&) {
    return fail(kTooLargeOrBroken);
  }
  // Data that would run past the declared size stops the inflating; data
  // that ends short of it is told by the count.
  std::size_t inflated = 0;
  if (libdeflate_deflate_decompress(decompressor(), packed, static_cast<std::size_t>(stat.comp_size), bytes.data(),
                                    bytes.size(), &inflated) != LIBDEFLATE_SUCCESS ||
      inflated != bytes.size() || libdeflate_crc32(0, bytes.data(), bytes.size()) != stat.crc) {
    return fail(kTooLargeOrBroken);
  }
  return bytes;
}

}  // namespace

bool starts_like_zip(const std::string& path) {
  if (path.find('\0') != std::string::npos) return false;
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd.valid()) return false;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  char head[4] = {};
  ssize_t got;
  do {
    got = ::read(fd.get(), head, sizeof head);
  } while (got < 0 && errno == EINTR);
  if (got != 4) return false;
  // A local file header, or the end record of an empty archive.
  return std::memcmp(head, "PK\x03\x04", 4) == 0 || std::memcmp(head, "PK\x05\x06", 4) == 0;
}

Result<Container> Container::open_file(const std::string& path) {
  struct stat info {};
  if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &info) != 0) {
    return fail("无法打开文件：" + os_error_text(errno == 0 ? EINVAL : errno));
  }
  if (!S_ISREG(info.st_mode)) return fail("所选路径不是文件。");
  if (static_cast<std::uint64_t>(info.st_size) > kMaxEpubFileSize) return fail(kEpubTooLarge);
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (archive == nullptr) {
    if (error == ZIP_ER_OPEN || error == ZIP_ER_READ) return fail("无法读取文件：" + os_error_text(errno));
    return fail(starts_like_epub(path) ? kTooLargeOrBroken : kNotText);
  }
  return check(archive);
}

Result<Container> Container::open_memory(std::string_view bytes) {
  if (bytes.size() > kMaxEpubFileSize) return fail(kEpubTooLarge);
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (source == nullptr) {
    zip_error_fini(&error);
    return fail(kNotText);
  }
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  zip_error_fini(&error);
  if (archive == nullptr) {
    zip_source_free(source);
    return fail(kNotText);
  }
  return check(archive);
}

Result<Container> Container::check(zip_t* archive) {
  Container container(archive);
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  if (count < 0) return fail(kNotText);
  // Every entry's declared sizes, before anything is inflated.
  std::uint64_t total = 0;
  std::uint64_t compressed = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0) return fail(kTooLargeOrBroken);
    if ((stat.valid & ZIP_STAT_SIZE) == 0 || (stat.valid & ZIP_STAT_COMP_SIZE) == 0) return fail(kTooLargeOrBroken);
    if (stat.size > kMaxExpandedEntry) return fail(kTooLargeOrBroken);
    if (stat.size >= kRatioFloor && stat.size / kMaxCompressionRatio > stat.comp_size) return fail(kTooLargeOrBroken);
    total += stat.size;
    compressed += stat.comp_size;
    if (total > kMaxExpandedTotal) return fail(kTooLargeOrBroken);
  }
  if (total >= kRatioFloor && total / kMaxCompressionRatio > compressed) return fail(kTooLargeOrBroken);
  // OCF: the first entry names the media type; readers also accept it elsewhere.
  auto mimetype = container.read(kMimetypeEntry);
  if (!mimetype) return fail(mimetype.error() == kTooLargeOrBroken ? kTooLargeOrBroken : kNotText);
  std::string_view type = *mimetype;
  while (!type.empty() && is_blank(type.front())) type.remove_prefix(1);
  while (!type.empty() && is_blank(type.back())) type.remove_suffix(1);
  if (type != kEpubMediaType) return fail(kNotText);
  return container;
}

bool Container::has(std::string_view name) const {
  const std::lock_guard hold(*lock_);
  return zip_name_locate(archive_.get(), std::string(name).c_str(), 0) >= 0;
}

std::vector<std::string> Container::names() const {
  std::vector<std::string> names;
  const std::lock_guard hold(*lock_);
  const zip_int64_t count = zip_get_num_entries(archive_.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    if (const char* name = zip_get_name(archive_.get(), static_cast<zip_uint64_t>(i), 0)) names.emplace_back(name);
  }
  return names;
}

std::uint64_t Container::expanded_size(std::string_view name) const {
  const std::lock_guard hold(*lock_);
  const zip_int64_t index = zip_name_locate(archive_.get(), std::string(name).c_str(), 0);
  zip_stat_t stat;
  if (index < 0 || zip_stat_index(archive_.get(), static_cast<zip_uint64_t>(index), 0, &stat) != 0) return 0;
  return (stat.valid & ZIP_STAT_SIZE) != 0 ? stat.size : 0;
}

bool Container::is_encrypted(std::string_view name) const {
  const std::lock_guard hold(*lock_);
  const zip_int64_t index = zip_name_locate(archive_.get(), std::string(name).c_str(), 0);
  if (index < 0) return false;
  zip_stat_t stat;
  if (zip_stat_index(archive_.get(), static_cast<zip_uint64_t>(index), 0, &stat) != 0) return false;
  return (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE;
}

Result<std::string> Container::read(std::string_view name) const {
  const std::string key(name);
  if (key.empty() || key.find('\0') != std::string::npos) return fail(key);
  std::unique_lock hold(*lock_);
  const zip_int64_t index = zip_name_locate(archive_.get(), key.c_str(), 0);
  if (index < 0) return fail(key);
  zip_stat_t stat;
  if (zip_stat_index(archive_.get(), static_cast<zip_uint64_t>(index), 0, &stat) != 0) return fail(kTooLargeOrBroken);
  // Checked when the container was opened, but the entry's own header decides here.
  if ((stat.valid & ZIP_STAT_SIZE) == 0 || stat.size > kMaxExpandedEntry) return fail(kTooLargeOrBroken);
  if (inflates_whole(stat)) {
    auto packed = take_packed(archive_.get(), static_cast<zip_uint64_t>(index), stat);
    if (!packed) return fail(packed.error());
    // The archive is free for another reader while this one inflates.
    hold.unlock();
    return inflate_packed(packed->get(), stat);
  }
  ZipFile file(zip_fopen_index(archive_.get(), static_cast<zip_uint64_t>(index), 0));
  if (!file) return fail(kTooLargeOrBroken);
  std::string bytes;
  try {
    // One byte more than declared: data that fills it runs past the header's size.
    bytes.resize(static_cast<std::size_t>(stat.size) + 1);
  } catch (const std::bad_alloc&) {
    return fail(kTooLargeOrBroken);
  }
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const zip_int64_t got = zip_fread(file.get(), bytes.data() + filled, bytes.size() - filled);
    if (got < 0) return fail(kTooLargeOrBroken);
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  if (filled != stat.size) return fail(kTooLargeOrBroken);
  bytes.resize(filled);
  return bytes;
}

}  // namespace sornel::epub
