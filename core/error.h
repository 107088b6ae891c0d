// error.h: the one exception type of the system; its message is the exact text a user sees.
#pragma once

#include <stdexcept>
#include <string>

namespace mv {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace mv
