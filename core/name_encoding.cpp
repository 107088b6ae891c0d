// name_encoding.cpp: converting Names component by component, with the checks that keep a
// converted Name from naming another place.
#include "core/name_encoding.h"

#include <utility>

#include "core/messages.h"
#include "core/paths.h"

namespace mv {

namespace {

// What a converted component must not be: it would name another folder or end the name.
std::string ComponentFailure(std::string_view from, std::string_view to, const PathStyle& to_style) {
  if (to == "." || to == "..") return from == to ? std::string() : ConvertedToDotsReason(from, to);
  for (std::size_t i = 0; i < to.size(); i += CharacterSize(to, i, to_style))
    if (IsNameSeparator(to[i]) || to[i] == '\0') return ConvertedToSeparatorReason(from, to);
  return {};
}

// name split by from_style's character rule, each component converted and checked in to_style's.
template <class Convert>
ConvertedName Converted(std::string_view name, const PathStyle& from_style, const PathStyle& to_style,
                        const Convert& convert, const std::string& code_page, bool to_user) {
  ConvertedName result;
  ComponentIterator components(name, from_style, Separators::kName);
  while (std::optional<Component> c = components.Next()) {
    const std::optional<std::string> converted = convert(c->text);
    if (!converted) {
      result.failure = NotConvertedReason(c->text, code_page, to_user);
    } else {
      result.failure = ComponentFailure(c->text, *converted, to_style);
    }
    if (!result.failure.empty()) return result;
    result.name += *converted;
    if (c->separator != '\0') result.name += c->separator;
  }
  return result;
}

PathStyle StyleOf(const std::array<bool, 256>& lead_bytes) {
  PathStyle style;
  style.lead_byte = lead_bytes;
  return style;
}

}  // namespace

ConvertedName NameToUser(std::string_view name, const NameEncoding& encoding) {
  return Converted(
      name, StyleOf(encoding.LeadBytes()), StyleOf(encoding.UserLeadBytes()),
      [&](std::string_view text) { return encoding.ToUser(text); }, encoding.Name(), true);
}

ConvertedName NameFromUser(std::string_view name, const NameEncoding& encoding) {
  auto there_and_back = [&](std::string_view text) -> std::optional<std::string> {
    std::optional<std::string> converted = encoding.FromUser(text);
    if (!converted || encoding.ToUser(*converted) != text) return std::nullopt;
    return converted;
  };
  return Converted(name, StyleOf(encoding.UserLeadBytes()), StyleOf(encoding.LeadBytes()), there_and_back,
                   encoding.Name(), false);
}

void ConvertNames(NameBase& names, const NameEncoding& encoding) {
  std::string text;
  for (std::size_t k = 0; k < names.names.size(); ++k) {
    ConvertedName converted = NameToUser(names.names[k], encoding);
    if (converted.failure.empty()) {
      text += converted.name;
    } else {
      text += names.names[k];
      names.not_converted.emplace(k, std::move(converted.failure));
    }
    text += '\n';
  }
  // Each line ends in its own break, so the lines come back as they were cut, one for one.
  names.names = NameList::FromBytes(std::move(text));
}

bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t size = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                             : lead >= 0xF0 && lead < 0xF5                   ? 4
                                                                             : 0;
    if (size == 0 || i + size > text.size()) return false;
    for (std::size_t k = 1; k < size; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    // No overlong three- and four-byte forms, no surrogates, nothing past U+10FFFF.
    const auto second = static_cast<unsigned char>(text[i + 1 < text.size() ? i + 1 : i]);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) || (lead == 0xF0 && second < 0x90) ||
        (lead == 0xF4 && second >= 0x90))
      return false;
    i += size;
  }
  return true;
}

std::optional<std::string> CodePageHint(const NameList& names) {
  std::size_t count = 0;
  std::string_view first;
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (IsUtf8(names[k])) continue;
    if (count++ == 0) first = names[k];
  }
  if (count == 0) return std::nullopt;
  return CodePageHintText(count, first);
}

}  // namespace mv
