#pragma once
#include <string>

namespace sornel::web {

// "404 Not Found"; "599 <unknown status code>" for a code without a registered reason phrase.
std::string status_text(long code);

}  // namespace sornel::web
