// sornel-cli commands over web chapter pages and catalogs.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "command.h"
#include "text/decode.h"
#include "web/catalog.h"
#include "web/download.h"
#include "web/extract_page.h"
#include "web/fetch.h"
#include "web/smart/multi_page.h"
#include "web/smart/smart_catalog.h"
#include "web/smart/smart_page.h"

namespace {

std::string dump(const nlohmann::ordered_json& json) {
  return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// "--smart" anywhere among the arguments: taken out, and says whether it was there.
bool take_smart_flag(std::vector<std::string>& args) {
  const auto before = args.size();
  // std::erase removes every copy, so giving "--smart" twice counts the same as once.
  std::erase(args, std::string("--smart"));
  return args.size() != before;
}

template <typename T>
int print(const sornel::Result<T>& result) {
  if (!result) {
    std::fprintf(stderr, "%s\n", result.error().c_str());
    return 1;
  }
  std::printf("%s\n", dump(to_json(result.value())).c_str());
  return 0;
}

// Appends to bytes rather than replacing them; returns false, after printing why, on an open or
// read error.
bool read_file(const std::string& path, std::string& bytes) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) {
    std::perror(path.c_str());
    return false;
  }
  char chunk[1 << 16];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, in)) > 0;) bytes.append(chunk, got);
  const bool failed = std::ferror(in) != 0;
  std::fclose(in);
  if (failed) std::fprintf(stderr, "%s: read error\n", path.c_str());
  return !failed;
}

// Takes args by value so the flag can be erased from its own copy.
int fetch_page_command(std::vector<std::string> args) {
  const bool smart = take_smart_flag(args);
  if (args.size() != 1) {
    std::fputs("usage: sornel-cli fetch-page [--smart] URL\n", stderr);
    return 2;
  }
  if (smart) return print(sornel::web::smart::fetch_page_smart(args[0]));
  return print(sornel::web::fetch_page(args[0]));
}

int fetch_catalog_command(std::vector<std::string> args) {
  const bool smart = take_smart_flag(args);
  if (args.size() != 1) {
    std::fputs("usage: sornel-cli fetch-catalog [--smart] URL\n", stderr);
    return 2;
  }
  if (smart) return print(sornel::web::smart::fetch_catalog_smart(args[0]));
  return print(sornel::web::fetch_catalog(args[0]));
}

// A saved page, as if it had been downloaded from URL (no redirects).
template <typename Extract>
int extract_command(const char* name, const std::vector<std::string>& args, Extract extract) {
  // Counted after the caller removed "--smart", so exactly URL and FILE must remain.
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: sornel-cli %s [--smart] URL FILE\n", name);
    return 2;
  }
  // The URL is checked before the file is read, so a bad URL fails without touching the file.
  auto address = sornel::web::parse_page_address(args[0]);
  if (!address) {
    std::fprintf(stderr, "%s\n", address.error().c_str());
    return 1;
  }
  std::string bytes;
  if (!read_file(args[1], bytes)) return 1;
  // The raw bytes are decoded to text before extraction, the same way the decode command does it.
  const std::string text = sornel::text::decode_text_owned(std::move(bytes));
  std::printf("%s\n", dump(to_json(extract(address.value(), text))).c_str());
  return 0;
}

int extract_page_command(std::vector<std::string> args) {
  // Each branch passes its own lambda, so extract_command is instantiated once per extractor, and
  // each result goes through its own to_json.
  if (take_smart_flag(args)) {
    return extract_command("extract-page", args, [](const auto& url, const std::string& text) {
      return sornel::web::smart::extract_page_smart(url, text);
    });
  }
  return extract_command("extract-page", args, [](const auto& url, const std::string& text) {
    return sornel::web::extract_page(url, text);
  });
}

int extract_catalog_command(std::vector<std::string> args) {
  if (take_smart_flag(args)) {
    return extract_command("extract-catalog", args, [](const auto& url, const std::string& text) {
      return sornel::web::smart::extract_catalog_smart(url, text);
    });
  }
  return extract_command("extract-catalog", args, [](const auto& url, const std::string& text) {
    return sornel::web::extract_catalog(url, text);
  });
}

// The usage strings listed here are the ones print_usage shows, while each handler prints its own
// fuller usage line.
const sornel::cli::Registration fetch_page_registration({"fetch-page", "[--smart] URL", fetch_page_command});
const sornel::cli::Registration fetch_catalog_registration({"fetch-catalog", "[--smart] URL", fetch_catalog_command});
const sornel::cli::Registration extract_page_registration({"extract-page", "[--smart] URL FILE", extract_page_command});
const sornel::cli::Registration extract_catalog_registration({"extract-catalog", "[--smart] URL FILE",
                                                              extract_catalog_command});

}  // namespace
