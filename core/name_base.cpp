// name_base.cpp: loading the name list file.
#include "name_base.h"

namespace mv {

NameBase LoadNameList(FileSystem& fs, const std::string& path, const std::function<void()>& tick) {
  NameBase base;
  base.names = NameList::FromBytes(fs.ReadWholeFile(path));
  base.index = HashIndex::Build(base.names, tick);
  return base;
}

}  // namespace mv
