// html-tree FILE: the parsed document as an html5lib tree-construction "#document" section.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "command.h"
#include "html/document.h"
#include "html/tree_dump.h"

namespace {

int html_tree(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    std::fputs("usage: sornel-cli html-tree FILE\n", stderr);
    return 2;
  }
  std::ifstream file(args[0], std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "cannot open %s\n", args[0].c_str());
    return 1;
  }
  std::ostringstream bytes;
  bytes << file.rdbuf();
  if (file.bad()) {
    std::fprintf(stderr, "cannot read %s\n", args[0].c_str());
    return 1;
  }
  // The file is taken as UTF-8, as the pages are after decoding.
  const std::string tree = sornel::html::dump_tree(sornel::html::Document::parse(bytes.str()));
  std::fwrite(tree.data(), 1, tree.size(), stdout);
  return 0;
}

const sornel::cli::Registration registration{{"html-tree", "FILE", html_tree}};

}  // namespace
