// name_encoding.cpp: a code page of Names beside the system's code page, which the byte (A) calls
// and so every path of this program take, through UTF-16.
#include <windows.h>

#include <cctype>
#include <memory>

#include "core/error.h"
#include "core/messages.h"
#include "core/name_encoding.h"
#include "platform/system.h"
#include "platform/win32/file_system.h"

namespace mv {

namespace {

// "cp932" or "932" as the number of a code page; 0 for none.
UINT CodePageNumber(const std::string& name) {
  std::string_view digits = name;
  if (digits.size() > 2 && std::tolower(static_cast<unsigned char>(digits[0])) == 'c' &&
      std::tolower(static_cast<unsigned char>(digits[1])) == 'p')
    digits.remove_prefix(2);
  if (digits.empty() || digits.size() > 5) return 0;
  UINT number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + static_cast<UINT>(c - '0');
  }
  return number;
}

// text of code page from in code page to; nothing when a character has no counterpart there.
std::optional<std::string> Recoded(std::string_view text, UINT from, UINT to) {
  if (text.empty()) return std::string();
  const int size = static_cast<int>(text.size());
  const int wide_size = ::MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (wide_size == 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
  ::MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), wide_size);
  // UTF-8 takes neither flag nor default character; every other code page is asked for no
  // likeness of a character it lacks, and to say when it put its default character instead.
  const bool utf8 = to == CP_UTF8;
  BOOL defaulted = FALSE;
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const int narrow_size =
      ::WideCharToMultiByte(to, flags, wide.data(), wide_size, nullptr, 0, nullptr, utf8 ? nullptr : &defaulted);
  if (narrow_size == 0 || defaulted) return std::nullopt;
  std::string narrow(static_cast<std::size_t>(narrow_size), '\0');
  ::WideCharToMultiByte(to, flags, wide.data(), wide_size, narrow.data(), narrow_size, nullptr, nullptr);
  return narrow;
}

class Win32Encoding final : public NameEncoding {
 public:
  Win32Encoding(std::string name, UINT code_page)
      : name_(std::move(name)),
        code_page_(code_page),
        user_code_page_(::GetACP()),
        lead_bytes_(Win32PathStyle(code_page).lead_byte),
        user_lead_bytes_(Win32PathStyle(user_code_page_).lead_byte) {}

  const std::string& Name() const override { return name_; }
  const std::array<bool, 256>& LeadBytes() const override { return lead_bytes_; }
  const std::array<bool, 256>& UserLeadBytes() const override { return user_lead_bytes_; }
  std::optional<std::string> ToUser(std::string_view text) const override {
    return Recoded(text, code_page_, user_code_page_);
  }
  std::optional<std::string> FromUser(std::string_view text) const override {
    return Recoded(text, user_code_page_, code_page_);
  }

 private:
  std::string name_;
  UINT code_page_;
  UINT user_code_page_;
  std::array<bool, 256> lead_bytes_;
  std::array<bool, 256> user_lead_bytes_;
};

}  // namespace

std::unique_ptr<NameEncoding> OpenNameEncoding(const std::string& code_page) {
  const UINT number = CodePageNumber(code_page);
  CPINFO info{};
  if (number == 0 || !::GetCPInfo(number, &info)) throw Error(UnknownCodePageText(code_page));
  // Code pages of more than two bytes a character (UTF-8 aside), or without "\" and "/" as bytes
  // of their own, hold no Names.
  if (info.MaxCharSize > 2 && number != CP_UTF8) throw Error(NoCodePageOfNamesText(code_page));
  return std::make_unique<Win32Encoding>(code_page, number);
}

}  // namespace mv
