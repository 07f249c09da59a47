// sornel-cli commands over local text files and decoding.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "command.h"
#include "text/decode.h"
#include "text/text_file.h"

namespace {

// Paths from the command line need not be UTF-8; JSON output must be.
std::string dump(const nlohmann::ordered_json& json) {
  // Indent -1 gives one compact line; the replace handler puts U+FFFD for invalid UTF-8 bytes
  // instead of throwing.
  return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

int read_text_file_command(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    std::fputs("usage: sornel-cli read-text-file PATH\n", stderr);
    return 2;
  }
  auto file = sornel::text::read_text_file(args[0]);
  // Failures print the reader's message and exit 1; wrong argument counts exit 2.
  if (!file) {
    std::fprintf(stderr, "%s\n", file.error().c_str());
    return 1;
  }
  std::printf("%s\n", dump(sornel::text::to_json(std::move(file).value())).c_str());
  return 0;
}

int existing_files_command(const std::vector<std::string>& args) {
  // Accepts any number of paths, none included, and always exits 0.
  std::printf("%s\n", dump(sornel::text::existing_files(args)).c_str());
  return 0;
}

int decode_command(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    std::fputs("usage: sornel-cli decode FILE\n", stderr);
    return 2;
  }
  std::FILE* in = std::fopen(args[0].c_str(), "rb");
  if (!in) {
    std::perror(args[0].c_str());
    return 1;
  }
  std::string bytes;
  char chunk[1 << 16];
  // fread returns 0 both at end of file and on error, so ferror below tells the two apart.
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, in)) > 0;) bytes.append(chunk, got);
  const bool failed = std::ferror(in) != 0;
  // Closed before the error is reported, so every path leaves no open handle.
  std::fclose(in);
  if (failed) {
    std::fprintf(stderr, "%s: read error\n", args[0].c_str());
    return 1;
  }
  const std::string text = sornel::text::decode_text_owned(std::move(bytes));
  std::fwrite(text.data(), 1, text.size(), stdout);
  // A failed flush turns into exit 1, so a decoded text that could not be written out is not
  // reported as success.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

const sornel::cli::Registration read_text_file_registration({"read-text-file", "PATH",
                                                             read_text_file_command});
const sornel::cli::Registration existing_files_registration({"existing-files", "PATH...",
                                                             existing_files_command});
const sornel::cli::Registration decode_registration({"decode", "FILE", decode_command});

}  // namespace
