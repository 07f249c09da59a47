#pragma once
// Who a site is, as its own pages say it: the words of its host name, the
// names its links to the home page carry, the site part of the document
// title. A short line that names the site, or that holds a web or mail
// address, speaks for the site rather than for the novel.
#include <string>
#include <string_view>
#include <vector>

#include "url/url.h"
#include "web/links.h"

namespace sornel::web::smart {

// Site lines are short: a longer line is prose even when it names the site.
inline constexpr std::size_t kMaxSiteLineCharacters = 120;

struct SiteNames {
  std::vector<std::string> labels;  // of the host, ASCII lower case: "piaotian"
  std::vector<std::string> names;   // "飘天文学"
};

// `title` is the text of the document's title element.
SiteNames site_names(const url::URL& page, std::string_view title, const std::vector<PageLink>& links);

// Whether a trimmed line holds a web or mail address ("www.", "http",
// "example.com", "name@example.com", also written in full-width letters).
bool holds_address(std::string_view line);

// Whether a short trimmed line names the site, holds an address, or says
// what sites say of themselves (本站, copyright).
bool speaks_for_site(std::string_view line, const SiteNames& site);

}  // namespace sornel::web::smart
