// error.h: the one exception type of the system; its message is the exact text a user sees.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace mv {

class Error : public std::runtime_error {
 public:
  // The texts come from messages.h, most of them as string_view constants.
  explicit Error(std::string_view message) : std::runtime_error(std::string(message)) {}
};

}  // namespace mv
