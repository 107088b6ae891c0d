// error.h: the one exception type of the system: the exact text a user sees, what failed,
// and the system's own code when the system gave one.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace mv {

// What failed, for the callers that act on an error rather than show it.
enum class ErrorKind {
  kRead,    // a read of an archive or a file failed or came short ("Stream read error")
  kWrite,   // a write failed ("Stream write error")
  kOpen,    // a file or folder could not be opened (the open error)
  kCreate,  // a file or folder could not be made or named (the create error)
  kOther,   // a rule or a limit of the system, which the text alone tells
};

class Error : public std::runtime_error {
 public:
  // The texts come from messages.h, and so do the errors of the kinds above (OpenError, ...).
  explicit Error(std::string_view message, ErrorKind kind = ErrorKind::kOther, std::error_code code = {})
      : std::runtime_error(std::string(message)), kind_(kind), code_(code) {}

  ErrorKind kind() const { return kind_; }
  // The system's reason, empty (false) when there was none: a read that came short, a rule.
  const std::error_code& code() const { return code_; }

 private:
  ErrorKind kind_;
  std::error_code code_;
};

}  // namespace mv
