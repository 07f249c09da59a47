// The html5lib tree-construction suite, whole documents only, compared with the
// checked-in list of cases this parser is known to get wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "html/document.h"
#include "html/tree_dump.h"

namespace {

namespace fs = std::filesystem;
using sornel::html::Document;
using sornel::html::Scripting;

struct Case {
  std::string id;  // "tests1.dat:12", numbered from 1 within the file
  std::string data;
  std::string expected;
  bool fragment = false;
  std::optional<bool> scripting;  // unset: the case holds either way
};

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Splits a .dat file into its cases. Each section runs from a "#name" line to
// the next; a case ends at a blank line followed by "#data" or at the end.
std::vector<Case> read_cases(const fs::path& path) {
  std::vector<Case> cases;
  std::istringstream in(read_all(path));
  std::string line;
  std::string section;
  std::vector<std::string> lines;
  auto finish_section = [&](Case& c) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) text += '\n';
      text += lines[i];
    }
    if (section == "data") c.data = text;
    if (section == "document") c.expected = text.empty() ? text : text + '\n';
    lines.clear();
  };
  Case current;
  bool in_case = false;
  while (std::getline(in, line)) {
    if (line == "#data") {
      if (in_case) {
        // The blank line before "#data" separates cases and belongs to neither.
        if (!lines.empty() && lines.back().empty()) lines.pop_back();
        finish_section(current);
        cases.push_back(current);
      }
      current = Case{};
      current.id = path.filename().string() + ":" + std::to_string(cases.size() + 1);
      in_case = true;
      section = "data";
      continue;
    }
    // Data may hold lines starting with "#" and so may the text nodes of the
    // expected tree; elsewhere such a line opens the next section.
    const bool opens_section = in_case && !line.empty() && line[0] == '#' &&
                               (section == "data" ? line == "#errors" : section != "document");
    if (opens_section) {
      finish_section(current);
      section = line.substr(1);
      if (section == "document-fragment") current.fragment = true;
      if (section == "script-on") current.scripting = true;
      if (section == "script-off") current.scripting = false;
      continue;
    }
    lines.push_back(line);
  }
  if (in_case) {
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    finish_section(current);
    cases.push_back(current);
  }
  return cases;
}

std::map<std::string, std::string> read_known_failures() {
  std::map<std::string, std::string> known;
  std::istringstream in(read_all(HTML_KNOWN_FAILURES));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    size_t space = line.find(' ');
    known[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
  }
  return known;
}

TEST(TreeConstruction, Html5libDocumentsMatchExceptTheKnownFailures) {
  const fs::path folder = fs::path(SORNEL_SHARED_DIR) / "conformance/html5lib-tests/tree-construction";
  if (!fs::is_directory(folder)) GTEST_SKIP() << "html5lib tree-construction tests not found at " << folder;

  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".dat") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());

  const auto known = read_known_failures();
  std::set<std::string> failed;
  size_t run = 0;
  size_t script_on_run = 0;
  size_t script_on_failures = 0;
  for (const auto& file : files) {
    for (const Case& c : read_cases(file)) {
      if (c.fragment) continue;
      ++run;
      if (c.scripting == true) ++script_on_run;
      // A case without a flag holds in both modes; pages are parsed with scripting on.
      bool passed = true;
      for (Scripting scripting : {Scripting::enabled, Scripting::disabled}) {
        if (c.scripting.value_or(scripting == Scripting::enabled) != (scripting == Scripting::enabled))
          continue;
        const std::string actual = sornel::html::dump_tree(Document::parse(c.data, scripting));
        if (actual == c.expected) continue;
        passed = false;
        if (getenv("HTML5LIB_VERBOSE") != nullptr) {
          std::cout << "== " << c.id
                    << (scripting == Scripting::enabled ? " (scripting on)" : " (scripting off)") << "\n"
                    << c.data << "\n-- expected\n"
                    << c.expected << "-- actual\n"
                    << actual;
        }
      }
      if (passed) continue;
      failed.insert(c.id);
      if (c.scripting == true) ++script_on_failures;
    }
  }

  std::vector<std::string> newly_failing;
  std::vector<std::string> newly_passing;
  for (const auto& id : failed) {
    if (known.count(id) == 0) newly_failing.push_back(id);
  }
  for (const auto& [id, reason] : known) {
    if (failed.count(id) == 0) newly_passing.push_back(id);
  }
  const double pass_rate =
      run == 0 ? 0 : 100.0 * static_cast<double>(run - failed.size()) / static_cast<double>(run);
  std::cout << "html5lib tree construction: " << run - failed.size() << " of " << run << " documents pass ("
            << pass_rate << " %)\n";

  auto joined = [](const std::vector<std::string>& ids) {
    std::string s;
    for (const auto& id : ids) s += " " + id;
    return s;
  };
  EXPECT_TRUE(newly_failing.empty()) << "newly failing:" << joined(newly_failing);
  EXPECT_TRUE(newly_passing.empty()) << "now passing, remove from the known failures:"
                                     << joined(newly_passing);
  EXPECT_GT(script_on_run, 0u);
  EXPECT_EQ(script_on_failures, 0u) << "of " << script_on_run << " scripting-on documents";
  EXPECT_GE(pass_rate, 96.9);
}

}  // namespace
