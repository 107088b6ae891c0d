// name_encoding.cpp: a code page of Names beside UTF-8, through iconv.
#include <iconv.h>

#include <cerrno>
#include <memory>
#include <mutex>

#include "core/error.h"
#include "core/messages.h"
#include "core/name_encoding.h"
#include "platform/system.h"

namespace mv {

namespace {

constexpr const char* kUserEncoding = "UTF-8";

// One direction of iconv; a descriptor keeps state between calls, so one call at a time.
class Converter {
 public:
  Converter(const char* to, const char* from) : descriptor_(::iconv_open(to, from)) {}
  ~Converter() {
    if (Opened()) ::iconv_close(descriptor_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool Opened() const { return descriptor_ != reinterpret_cast<iconv_t>(-1); }

  // text converted whole; nothing at a byte that is no character, or a character cut short.
  std::optional<std::string> Convert(std::string_view text) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    ::iconv(descriptor_, nullptr, nullptr, nullptr, nullptr);
    std::string out(text.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t in_left = text.size();
    std::size_t done = 0;
    for (;;) {
      char* at = out.data() + done;
      std::size_t out_left = out.size() - done;
      const std::size_t result = ::iconv(descriptor_, &in, &in_left, &at, &out_left);
      done = out.size() - out_left;
      // A character converted to a likeness of itself is one with no counterpart.
      if (result != static_cast<std::size_t>(-1)) {
        if (result > 0) return std::nullopt;
        break;
      }
      if (errno != E2BIG) return std::nullopt;
      out.resize(out.size() * 2);
    }
    // The shift back to the initial state, for the encodings that have shifts.
    for (;;) {
      char* at = out.data() + done;
      std::size_t out_left = out.size() - done;
      const std::size_t result = ::iconv(descriptor_, nullptr, nullptr, &at, &out_left);
      done = out.size() - out_left;
      if (result != static_cast<std::size_t>(-1)) break;
      if (errno != E2BIG) return std::nullopt;
      out.resize(out.size() * 2);
    }
    out.resize(done);
    return out;
  }

  // True when the byte alone starts a character that it does not end.
  bool StartsLongerCharacter(unsigned char byte) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    ::iconv(descriptor_, nullptr, nullptr, nullptr, nullptr);
    char in_byte = static_cast<char>(byte);
    char out[16];
    char* in = &in_byte;
    char* at = out;
    std::size_t in_left = 1;
    std::size_t out_left = sizeof out;
    return ::iconv(descriptor_, &in, &in_left, &at, &out_left) == static_cast<std::size_t>(-1) && errno == EINVAL;
  }

 private:
  iconv_t descriptor_;
  mutable std::mutex mutex_;
};

class IconvEncoding final : public NameEncoding {
 public:
  explicit IconvEncoding(std::string name)
      : name_(std::move(name)), to_user_(kUserEncoding, name_.c_str()), from_user_(name_.c_str(), kUserEncoding) {
    if (!to_user_.Opened() || !from_user_.Opened()) throw Error(UnknownCodePageText(name_));
    for (int byte = 0; byte < 256; ++byte) lead_bytes_[byte] = to_user_.StartsLongerCharacter(byte);
    // "\" and "/" must be characters of their own for a Name to have folders.
    if (lead_bytes_['\\'] || lead_bytes_['/']) throw Error(NoCodePageOfNamesText(name_));
  }

  const std::string& Name() const override { return name_; }
  const std::array<bool, 256>& LeadBytes() const override { return lead_bytes_; }
  const std::array<bool, 256>& UserLeadBytes() const override { return utf8_lead_bytes_; }
  std::optional<std::string> ToUser(std::string_view text) const override { return to_user_.Convert(text); }
  std::optional<std::string> FromUser(std::string_view text) const override { return from_user_.Convert(text); }

 private:
  std::string name_;
  Converter to_user_;
  Converter from_user_;
  std::array<bool, 256> lead_bytes_{};
  // No byte of UTF-8 that could be "\" or "/" follows another of a character.
  const std::array<bool, 256> utf8_lead_bytes_{};
};

}  // namespace

std::unique_ptr<NameEncoding> OpenNameEncoding(const std::string& code_page) {
  return std::make_unique<IconvEncoding>(code_page);
}

}  // namespace mv
