// glob.h: matching Names against the patterns of "mvdat unpack --only".
#pragma once

#include <string_view>

namespace mv {

// Case-insensitive (ASCII letters). "*" matches within one folder level, "?" one byte
// other than a separator, "**" anything, separators included. "\" and "/" are both
// separators and match each other.
bool MatchGlob(std::string_view pattern, std::string_view name);

}  // namespace mv
