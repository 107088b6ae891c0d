// name_encoding.h: Names written in a code page (an archive of Windows' cp1252 or cp932) as file
// names in the user's encoding, and the user's file names back as Names: mvdat --name-encoding.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/name_base.h"

namespace mv {

// A code page beside the user's encoding (UTF-8; on Windows the system's code page). The
// platform makes it (OpenNameEncoding in platform/system.h).
class NameEncoding {
 public:
  virtual ~NameEncoding() = default;
  // The code page as the user named it: "cp932".
  virtual const std::string& Name() const = 0;
  // The code page's lead bytes: the byte after one belongs to the same character; and those of
  // the user's encoding (none in UTF-8; the system's code page's on Windows).
  virtual const std::array<bool, 256>& LeadBytes() const = 0;
  virtual const std::array<bool, 256>& UserLeadBytes() const = 0;
  // Characters of the code page in the user's encoding, and back; nothing when one of them has
  // no counterpart there. Either may be called from several threads.
  virtual std::optional<std::string> ToUser(std::string_view text) const = 0;
  virtual std::optional<std::string> FromUser(std::string_view text) const = 0;
};

// A Name converted, or why it was not.
struct ConvertedName {
  std::string name;
  std::string failure;  // empty when it converted
};

// A Name of the code page in the user's encoding: split at its "\" and "/" by the code page's
// character rule first (the byte after a lead byte is never a separator), then each component
// converted, the separators kept. A component that does not convert, or becomes one that holds
// "\", "/" or a zero byte, or becomes "." or "..", is the failure.
ConvertedName NameToUser(std::string_view name, const NameEncoding& encoding);
// A Name in the user's encoding (a file's path below a folder, "\" between folders; a Name typed)
// in the code page, by the same rule the other way; a component must also come back from the
// code page as it was, so that the Name unpacks to the same file name.
ConvertedName NameFromUser(std::string_view name, const NameEncoding& encoding);

// Every line of names in the user's encoding, the hash index kept as the lines' own bytes made
// it: a lookup gives the converted Name. A line that does not convert stays as it was, and
// names.NotConverted tells why.
void ConvertNames(NameBase& names, const NameEncoding& encoding);

// True when text is UTF-8 throughout (plain ASCII included).
bool IsUtf8(std::string_view text);

// The hint for lists whose lines hold bytes that are no UTF-8, read without --name-encoding:
// file names get those bytes as they are.
std::optional<std::string> CodePageHint(const NameList& names);

}  // namespace mv
