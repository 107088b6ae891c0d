// bare_write_loop.cpp: the floor for writing an archive's files on Win32: every entry of a
// listing written with CreateFileA(CREATE_NEW), WriteFile and CloseHandle, nothing more
// (no temporary, no look-up, no rename). scripts/bench-window.sh times it beside the window
// program and mvdat.exe on the same archive.
//
// usage: bare_write_loop ARCHIVE LISTING OUT
// LISTING is what `mvdat list ARCHIVE --names LIST` prints: NAME<TAB>OFFSET<TAB>SIZE a line,
// the offset in hexadecimal. A file that exists already is left as it is, as unpack does.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

std::string ReadAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Makes every folder above path's last "\" that this run has not made yet.
void MakeFolders(const std::string& path, std::set<std::string>& made) {
  for (std::size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1)) {
    const std::string folder = path.substr(0, at);
    if (made.insert(folder).second) CreateDirectoryA(folder.c_str(), nullptr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: bare_write_loop ARCHIVE LISTING OUT\n");
    return 2;
  }
  const std::string archive = ReadAll(argv[1]);
  std::ifstream listing(argv[2], std::ios::binary);
  if (archive.empty() || !listing) {
    std::fprintf(stderr, "bare_write_loop: cannot read %s or %s\n", argv[1], argv[2]);
    return 1;
  }
  const std::string out = std::string(argv[3]) + "\\";
  std::set<std::string> made;
  MakeFolders(out, made);
  std::string line;
  unsigned long written = 0;
  while (std::getline(listing, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t tab = line.find('\t');
    const std::size_t tab2 = line.find('\t', tab + 1);
    if (tab == std::string::npos || tab2 == std::string::npos) continue;
    const unsigned long offset = std::stoul(line.substr(tab + 1, tab2 - tab - 1), nullptr, 16);
    const unsigned long size = std::stoul(line.substr(tab2 + 1));
    if (offset > archive.size() || size > archive.size() - offset) {
      std::fprintf(stderr, "bare_write_loop: an entry reaches past the archive: %s\n", line.c_str());
      return 1;
    }
    const std::string path = out + line.substr(0, tab);
    MakeFolders(path, made);
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      std::fprintf(stderr, "bare_write_loop: cannot create %s (error %lu)\n", path.c_str(), GetLastError());
      return 1;
    }
    DWORD put = 0;
    const bool ok = WriteFile(file, archive.data() + offset, size, &put, nullptr) && put == size;
    if (!CloseHandle(file) || !ok) {
      std::fprintf(stderr, "bare_write_loop: cannot write %s\n", path.c_str());
      return 1;
    }
    ++written;
  }
  std::printf("%lu files written\n", written);
  return 0;
}
