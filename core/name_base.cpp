// name_base.cpp: loading the name list file.
#include "core/name_base.h"

#include <new>

#include "core/error.h"
#include "core/messages.h"

namespace mv {

std::string DefaultNameListPath(std::string_view program_folder, const PathStyle& style) {
  return std::string(program_folder) + "Projects" + style.separator + "FileNames.list";
}

// Goes from hash to line number through the index, then from line number to reason, so the keys of
// not_converted hold only while the lines keep their order and count. The pointer returned points
// into that map.
const std::string* NameBase::NotConverted(std::uint32_t hash) const {
  if (not_converted.empty()) return nullptr;
  const std::optional<std::size_t> line = index.Find(hash);
  if (!line) return nullptr;
  auto it = not_converted.find(*line);
  return it == not_converted.end() ? nullptr : &it->second;
}

std::vector<std::string> NameListHints(const NameList& names, std::string_view path) {
  std::vector<std::string> hints;
  if (names.AnyLineHolds('/') && !names.AnyLineHolds('\\')) hints.push_back(SlashListHintText(path));
  if (!names.empty() && names[0].starts_with(kUtf8ByteOrderMark)) hints.push_back(ByteOrderMarkHintText(path));
  return hints;
}

NameBase LoadNameLists(FileSystem& fs, const std::vector<std::string>& paths, std::vector<std::string>* hints,
                       const std::function<void()>& tick) {
  NameBase base;
  std::string_view reading;
  try {
    for (const std::string& path : paths) {
      // Kept outside the try so that the handler can name the list being read; once the loop is
      // done it still names the last one, which an index build that runs out of memory then
      // reports.
      reading = path;
      NameList list = NameList::FromBytes(fs.ReadTextFile(path));
      if (hints != nullptr)
        for (std::string& hint : NameListHints(list, path)) hints->push_back(std::move(hint));
      // Moving the first list in spares a copy of its bytes.
      if (base.names.empty()) {
        base.names = std::move(list);
      } else {
        base.names.Append(list);
      }
    }
    // Built once over the joined lines, since the index answers with line numbers of the whole
    // list.
    base.index = HashIndex::Build(base.names, tick);
  } catch (const std::bad_alloc&) {
    throw Error(NameListTooLargeText(reading));
  }
  return base;
}

}  // namespace mv
