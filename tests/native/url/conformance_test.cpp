// The URL Standard's shared test data, run through our parser. Cases that
// fail for a known reason are listed in known-failures.txt; any other failure,
// and any listed case that now passes, fails the test so the list stays true.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "url/url.h"
#include "url/urlencoded.h"

namespace sornel::url {
namespace {

using nlohmann::json;

std::filesystem::path shared_dir() {
  if (const char* env = std::getenv("SORNEL_SHARED_DIR"); env != nullptr && *env != '\0') return env;
  return SORNEL_SHARED_DIR;
}

std::filesystem::path conformance_file(const std::string& name) {
  return shared_dir() / "conformance" / "wpt-url" / name;
}

// JSON text may escape lone surrogates, which a URL string would hold as
// U+FFFD; nlohmann rejects them, so they are replaced before parsing.
std::string replace_lone_surrogate_escapes(const std::string& text) {
  auto escape_at = [&](std::size_t i, char lo, char hi) {
    if (i + 6 > text.size() || text[i] != '\\' || (text[i + 1] != 'u')) return false;
    const char d = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 2])));
    const char x = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 3])));
    return d == 'd' && x >= lo && x <= hi;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    // Skip other escapes whole, so "\\uD800" (an escaped backslash) is left alone.
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] != 'u') {
      out.append(text, i, 2);
      i += 2;
      continue;
    }
    if (escape_at(i, '8', 'b')) {
      if (escape_at(i + 6, 'c', 'f')) {
        out.append(text, i, 12);
        i += 12;
      } else {
        out += "\\uFFFD";
        i += 6;
      }
      continue;
    }
    if (escape_at(i, 'c', 'f')) {
      out += "\\uFFFD";
      i += 6;
      continue;
    }
    out += text[i++];
  }
  return out;
}

std::optional<json> load(const std::string& name) {
  std::ifstream in(conformance_file(name), std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream buffer;
  buffer << in.rdbuf();
  return json::parse(replace_lone_surrogate_escapes(buffer.str()));
}

std::string quote(const std::string& text) {
  return json(text).dump(-1, ' ', true, json::error_handler_t::replace);
}

// A failed case: its identity (source and input) and what went wrong.
struct Outcome {
  std::map<std::string, std::string> failures;  // key -> problem
  int total = 0;
};

std::string case_key(const std::string& source, const json& input, const json& base) {
  return source + "\t" + json::array({input, base}).dump(-1, ' ', true, json::error_handler_t::replace);
}

void compare(std::string& problems, const char* field, const std::string& got, const std::string& want) {
  if (got != want) problems += std::string(field) + ": got " + quote(got) + ", want " + quote(want) + "; ";
}

std::string check_url_case(const json& test) {
  const std::string input = test["input"];
  std::optional<URL> base;
  if (!test["base"].is_null()) {
    base = parse(test["base"].get<std::string>());
    if (!base) return "the base does not parse";
  }
  const std::optional<URL> url = parse(input, base ? &*base : nullptr);
  if (test.value("failure", false)) {
    if (url) return "parsed as " + quote(url->href()) + ", want failure";
    if (test.contains("relativeTo")) {
      // Such input parses against a base without an opaque path (of its own
      // scheme, when it names one), and with "any-base" against one with an
      // opaque path too.
      std::string scheme = "http";
      if (const std::size_t colon = input.find(':'); colon != std::string::npos) {
        if (is_special_scheme(input.substr(0, colon)) && input.substr(0, colon) != "file") {
          scheme = input.substr(0, colon);
        }
      }
      std::vector<std::string> bases = {scheme + "://example.org/foo/bar"};
      if (test["relativeTo"] == "any-base") bases.push_back("sc:x");
      for (const std::string& text : bases) {
        const std::optional<URL> other = parse(text);
        if (!parse(input, &*other)) return "fails against the base " + text;
      }
    }
    return {};
  }
  if (!url) return "failure, want " + quote(test["href"]);
  std::string problems;
  compare(problems, "href", url->href(), test["href"]);
  compare(problems, "protocol", url->protocol(), test["protocol"]);
  compare(problems, "username", url->username(), test["username"]);
  compare(problems, "password", url->password(), test["password"]);
  compare(problems, "host", url->host(), test["host"]);
  compare(problems, "hostname", url->hostname(), test["hostname"]);
  compare(problems, "port", url->port(), test["port"]);
  compare(problems, "pathname", url->pathname(), test["pathname"]);
  compare(problems, "search", url->search(), test["search"]);
  compare(problems, "hash", url->hash(), test["hash"]);
  if (test.contains("origin")) compare(problems, "origin", url->origin(), test["origin"]);
  if (test.contains("searchParams")) {
    compare(problems, "searchParams", serialize_urlencoded(parse_urlencoded(url->query().value_or(""))),
            test["searchParams"]);
  }
  // The serialization parses back to itself.
  const std::optional<URL> again = parse(url->href());
  if (!again) {
    problems += "the serialization does not parse; ";
  } else if (*again != *url) {
    compare(problems, "reparsed href", again->href(), url->href());
    if (again->href() == url->href()) problems += "reparsed record differs; ";
  }
  return problems;
}

// toascii.json and IdnaTestV2.json: a domain put in an https URL.
std::string check_domain_case(const json& test) {
  const std::string input = test["input"];
  const std::optional<URL> url = parse("https://" + input + "/x");
  if (test["output"].is_null()) {
    return url ? "parsed with host " + quote(url->host()) + ", want failure" : std::string();
  }
  const std::string output = test["output"];
  if (!url) return "failure, want " + quote(output);
  std::string problems;
  compare(problems, "host", url->host(), output);
  compare(problems, "hostname", url->hostname(), output);
  compare(problems, "pathname", url->pathname(), "/x");
  compare(problems, "href", url->href(), "https://" + output + "/x");
  return problems;
}

std::string check_percent_encoding_case(const json& test) {
  const std::string input = test["input"];
  const std::string output = test["output"]["utf-8"];
  const std::optional<URL> url = parse("https://doesnotmatter.invalid/?" + input + "#" + input);
  if (!url) return "failure";
  std::string problems;
  compare(problems, "search", url->search(), "?" + output);
  compare(problems, "hash", url->hash(), "#" + output);
  return problems;
}

std::map<std::string, std::string> read_known_failures() {
  std::map<std::string, std::string> known;
  std::ifstream in(URL_KNOWN_FAILURES);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t first = line.find('\t');
    const std::size_t second = line.find('\t', first + 1);
    if (first == std::string::npos) continue;
    known[line.substr(0, second)] = second == std::string::npos ? "" : line.substr(second + 1);
  }
  return known;
}

using Checker = std::string (*)(const json&);

void run_file(const std::string& source, const std::string& file, Checker check) {
  const std::optional<json> tests = load(file);
  if (!tests) {
    GTEST_SKIP() << "conformance data not found: " << conformance_file(file)
                 << " (set SORNEL_SHARED_DIR); skipped";
  }
  std::map<std::string, std::string> known;
  for (const auto& [key, reason] : read_known_failures()) {
    if (key.compare(0, source.size() + 1, source + "\t") == 0) known[key] = reason;
  }
  int total = 0;
  int failed = 0;
  std::set<std::string> seen;
  std::string unexpected;
  for (const json& test : *tests) {
    if (!test.is_object()) continue;
    // An empty input cannot become a host in "https://" + input + "/x".
    if (test.contains("output") && test["input"] == "") continue;
    ++total;
    const std::string key = case_key(source, test["input"], test.value("base", json()));
    const std::string problem = check(test);
    seen.insert(key);
    if (problem.empty()) {
      if (known.count(key)) unexpected += "now passes (remove from the list): " + key + "\n";
      continue;
    }
    ++failed;
    if (!known.count(key)) unexpected += "new failure: " + key + "\n    " + problem + "\n";
  }
  for (const auto& [key, reason] : known) {
    if (!seen.count(key)) unexpected += "listed but not in the data: " + key + "\n";
  }
  std::printf("%s: %d of %d cases pass (%.2f %%), %d known failures\n", source.c_str(), total - failed, total,
              total == 0 ? 0.0 : 100.0 * (total - failed) / total, failed);
  EXPECT_TRUE(unexpected.empty()) << unexpected;
}

TEST(UrlConformance, UrlTestData) { run_file("urltestdata", "urltestdata.json", check_url_case); }
TEST(UrlConformance, ToAscii) { run_file("toascii", "toascii.json", check_domain_case); }
TEST(UrlConformance, IdnaTestV2) { run_file("IdnaTestV2", "IdnaTestV2.json", check_domain_case); }
TEST(UrlConformance, PercentEncoding) {
  run_file("percent-encoding", "percent-encoding.json", check_percent_encoding_case);
}

TEST(UrlConformance, LoneSurrogateEscapesBecomeReplacementCharacters) {
  EXPECT_EQ(replace_lone_surrogate_escapes(R"("a\uD800b")"), R"("a\uFFFDb")");
  EXPECT_EQ(replace_lone_surrogate_escapes(R"("\udc00")"), R"("\uFFFD")");
  EXPECT_EQ(replace_lone_surrogate_escapes(R"("\uD83D\uDE00")"), R"("\uD83D\uDE00")");
  EXPECT_EQ(replace_lone_surrogate_escapes(R"("\\uD800")"), R"("\\uD800")");
}

}  // namespace
}  // namespace sornel::url
