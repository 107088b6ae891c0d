// messages.h: the texts the unpacker shows, shared by the window program and the command line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mv {

inline constexpr std::string_view kProgramTitle = "Morvane DAT Unpacker";
inline constexpr std::string_view kVersionText = "v0.0.2a [r4]";
inline constexpr std::string_view kInvalidArchive = "Invalid DAT archive!";
inline constexpr std::string_view kUnpacked = "DAT Archive Successfully Unpacked.";
inline constexpr std::string_view kStreamReadError = "Stream read error";
inline constexpr std::string_view kStreamWriteError = "Stream write error";

// "Cannot open file "PATH". REASON" and "Cannot create file "PATH". REASON".
std::string OpenErrorText(std::string_view path, std::string_view reason);
std::string CreateErrorText(std::string_view path, std::string_view reason);

// A system's error description without the blanks, control characters and full stops at its end.
std::string TrimSystemText(std::string_view text);

// The message as the standard error box shows it: a "." is added when the last character
// has a code above that of ".", so "...!" or "...)" stay as they are and "...y" gets one.
std::string WithClosingPeriod(std::string_view message);

// "Base Records: N", the count of names in the hash index.
std::string BaseRecordsText(std::uint64_t count);

}  // namespace mv
