#pragma once
// Whether two addresses belong to one site, for following a chapter's pages:
// a chapter may move from "www." to "m." or "book." of the same domain, never
// to another domain.
#include <string>
#include <string_view>

#include "url/url.h"

namespace sornel::web::smart {

// The part of a host that one owner registers, by a simple rule instead of
// the public-suffix list: the last two labels, or the last three when the top
// label is a two-letter country code and the second is a public second level
// ("com", "net", "org", "gov", "edu", "ac", "co" and the like, or any two
// letters: "com.cn", "co.uk", "bj.cn"). An IP address, or a host of one or
// two labels, is itself.
std::string registrable_domain(std::string_view host);

// The same host, or hosts with the same registrable domain; the scheme and
// the port do not count.
bool same_site(const url::URL& a, const url::URL& b);
bool same_site(const url::URL& a, std::string_view b);

}  // namespace sornel::web::smart
