// driver_support.h: failures, bounded waits and text helpers shared by the end-to-end scenarios.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>

namespace e2e {

using std::chrono::milliseconds;
using namespace std::chrono_literals;

// How long the program gets for each kind of step. A step that takes longer fails its
// scenario; nothing in the run waits without a bound.
inline constexpr milliseconds kStartTimeout = 30s;   // program start until its window shows
inline constexpr milliseconds kStepTimeout = 10s;    // a dialog or box appearing or going
inline constexpr milliseconds kUnpackTimeout = 60s;  // a small archive unpacked
inline constexpr milliseconds kBigUnpackTimeout = 180s;
inline constexpr milliseconds kSettle = 500ms;  // time given to something that must not happen
inline constexpr milliseconds kPollInterval = 15ms;

// A scenario ends at its first failed expectation; the runner reports the message.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

[[noreturn]] inline void Fail(const std::string& message) { throw Failure(message); }

inline void Expect(bool condition, const std::string& message) {
  if (!condition) Fail(message);
}

inline std::string Quote(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted.append(1, '"').append(text).append(1, '"');
  return quoted;
}

inline void ExpectEq(std::string_view what, const std::string& actual, const std::string& expected) {
  if (actual != expected) Fail(std::string(what) + ": expected " + Quote(expected) + ", got " + Quote(actual));
}

inline bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Calls probe until it reports success: true, or an engaged optional whose value is
// returned. Fails with "timed out after N ms waiting for WHAT" when timeout passes first;
// when given, state() then tells what was seen instead.
template <class Probe, class State = std::nullptr_t>
auto WaitFor(std::string_view what, milliseconds timeout, Probe probe, State state = nullptr) {
  using Result = decltype(probe());
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    Result result = probe();
    if constexpr (std::is_same_v<Result, bool>) {
      if (result) return;
    } else {
      if (result) return std::move(*result);
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      std::string message =
          "timed out after " + std::to_string(timeout.count()) + " ms waiting for " + std::string(what);
      if constexpr (!std::is_same_v<State, std::nullptr_t>) message += "; " + state();
      Fail(message);
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

}  // namespace e2e
