// make_workload.cpp: the seeded workloads of scripts/bench.sh: an archive, its name list and,
// for the tools it is compared with, a tar of the same tree. The same bytes on every run.
//   make_workload tree    OUT ENTRIES FOLDERS [ORDER]  W1: ENTRIES files of 1-8 KiB in FOLDERS folders
//   make_workload large   OUT ENTRIES SIZE             W2: ENTRIES files of SIZE bytes (no tar: cp copies the archive)
//   make_workload empties OUT ENTRIES NAMES [ORDER]    W3: ENTRIES empty files, NAMES of them known
// writes OUT.dat, OUT.list, OUT.paths (the path that each entry of the table unpacks to, one a
// line, for bench/floor) and (tree, empties) OUT.tar. ORDER is the table's: hash (the default:
// a real archive's table is sorted by hash, so consecutive entries go to folders all over the
// tree) or path (the entries of one folder together). The tar holds the tree in path order, as
// tar -c of the folder would.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/archive.h"
#include "mvlib/mvlib.h"
#include "tools/seeded_random.h"

namespace {

struct Item {
  std::string name;  // as the name list holds it, "\\" between folders
  std::uint32_t hash;
  std::uint32_t size;
  std::size_t seed = 0;  // which content it holds, whatever its place in the table
};

enum class Order { kHash, kPath };

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File Create(const std::string& path) {
  File f(std::fopen(path.c_str(), "wb"));
  if (!f) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::setvbuf(f.get(), nullptr, _IOFBF, 1 << 20);
  return f;
}

void Put(std::FILE* f, const void* bytes, std::size_t size) {
  if (size > 0 && std::fwrite(bytes, 1, size, f) != size) {
    std::perror("make_workload: write");
    std::exit(1);
  }
}

// The content of item k: its own seeded bytes, so the archive and the tar agree.
void Content(std::size_t k, std::uint32_t size, std::vector<char>& bytes) {
  SeededRandom random{0xC0FFEEull * (k + 1)};
  bytes.resize((size + 7) / 8 * 8);
  for (std::size_t i = 0; i < bytes.size(); i += 8) {
    std::uint64_t v = random.Next();
    std::memcpy(bytes.data() + i, &v, 8);
  }
  bytes.resize(size);
}

// ustar headers: what tar -c writes for a tree of plain files and folders.
class TarWriter {
 public:
  explicit TarWriter(const std::string& path) : file_(Create(path)) {}

  void Add(const std::string& name, std::uint32_t size, const std::vector<char>& bytes) {
    for (std::size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
      std::string folder = name.substr(0, slash + 1);
      if (folders_.insert(folder).second) Header(folder, 0, '5');
    }
    Header(name, size, '0');
    Put(file_.get(), bytes.data(), size);
    Pad(size);
  }

  ~TarWriter() {
    const char zeros[1024] = {};
    Put(file_.get(), zeros, sizeof zeros);
  }

 private:
  void Header(const std::string& name, std::uint32_t size, char type) {
    char h[512] = {};
    if (name.size() >= 100) {
      std::fprintf(stderr, "make_workload: name too long for a tar header: %s\n", name.c_str());
      std::exit(1);
    }
    std::memcpy(h, name.data(), name.size());
    std::snprintf(h + 100, 8, "%07o", type == '5' ? 0755 : 0644);
    std::snprintf(h + 108, 8, "%07o", 0);
    std::snprintf(h + 116, 8, "%07o", 0);
    std::snprintf(h + 124, 12, "%011o", size);
    std::snprintf(h + 136, 12, "%011o", 1700000000);
    std::memset(h + 148, ' ', 8);
    h[156] = type;
    std::memcpy(h + 257, "ustar", 6);
    std::memcpy(h + 263, "00", 2);
    std::memcpy(h + 265, "root", 4);
    std::memcpy(h + 297, "root", 4);
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    std::snprintf(h + 148, 8, "%06o", sum);
    h[155] = ' ';
    Put(file_.get(), h, sizeof h);
  }

  void Pad(std::uint32_t size) {
    const char zeros[512] = {};
    Put(file_.get(), zeros, (512 - size % 512) % 512);
  }

  File file_;
  std::set<std::string> folders_;
};

std::string TarName(const Item& item) {
  std::string name = item.name;
  for (char& c : name)
    if (c == '\\') c = '/';
  return name;
}

// Writes the archive (count, table in the order asked, then every item's bytes in table
// order), the name list, the paths and, when with_tar, the tar of the tree that unpacking
// gives, in path order.
void Write(const std::string& out, std::vector<Item> items, const std::vector<std::string>& list, bool with_tar,
           Order order) {
  for (std::size_t k = 0; k < items.size(); ++k) items[k].seed = k;
  if (with_tar) {
    std::vector<const Item*> by_path;
    for (const Item& item : items) by_path.push_back(&item);
    std::sort(by_path.begin(), by_path.end(), [](const Item* a, const Item* b) { return TarName(*a) < TarName(*b); });
    TarWriter tar(out + ".tar");
    std::vector<char> bytes;
    for (const Item* item : by_path) {
      Content(item->seed, item->size, bytes);
      tar.Add(TarName(*item), item->size, bytes);
    }
  }
  if (order == Order::kHash)
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.hash < b.hash; });
  File dat = Create(out + ".dat");
  const mv::HeaderBytes header = mv::EncodeHeader({static_cast<std::uint32_t>(items.size())});
  Put(dat.get(), header.data(), header.size());
  std::uint64_t offset = mv::kHeaderSize + mv::kEntrySize * items.size();
  for (const Item& item : items) {
    if (offset + item.size > 0xFFFFFFFFull) {
      std::fprintf(stderr, "make_workload: the data does not fit in 4 GiB\n");
      std::exit(1);
    }
    const mv::EntryBytes record = mv::EncodeEntry({item.hash, static_cast<std::uint32_t>(offset), item.size});
    Put(dat.get(), record.data(), record.size());
    offset += item.size;
  }
  std::vector<char> bytes;
  File paths = Create(out + ".paths");
  for (const Item& item : items) {
    Content(item.seed, item.size, bytes);
    Put(dat.get(), bytes.data(), bytes.size());
    const std::string path = TarName(item);
    Put(paths.get(), path.data(), path.size());
    Put(paths.get(), "\n", 1);
  }
  File names = Create(out + ".list");
  for (const std::string& line : list) {
    Put(names.get(), line.data(), line.size());
    Put(names.get(), "\r\n", 2);
  }
}

// Adds the name made from k (and a retry counter) whose hash no earlier name has.
template <typename MakeName>
Item UniqueItem(std::unordered_set<std::uint32_t>& hashes, MakeName make) {
  for (unsigned attempt = 0;; ++attempt) {
    std::string name = make(attempt);
    std::uint32_t hash = mv_gethash(6, name.c_str());
    if (hashes.insert(hash).second) return {name, hash, 0};
  }
}

std::string Format(const char* format, auto... values) {
  char text[128];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

void Tree(const std::string& out, std::uint32_t entries, std::uint32_t folders, Order order) {
  SeededRandom random{1};
  std::unordered_set<std::uint32_t> hashes;
  std::vector<Item> items;
  std::vector<std::string> list;
  const std::uint32_t per_folder = (entries + folders - 1) / folders;
  for (std::uint32_t k = 0; k < entries; ++k) {
    const std::uint32_t folder = k / per_folder;
    Item item = UniqueItem(hashes, [&](unsigned attempt) {
      return Format("Art\\Pack%02u\\Dir%04u\\asset_%06u%.*s.bin", folder / 100, folder, k, attempt, "xxxxxxxx");
    });
    item.size = 1024 + random.Below(8192 - 1024 + 1);
    list.push_back(item.name);
    items.push_back(item);
  }
  Write(out, items, list, true, order);
}

void Large(const std::string& out, std::uint32_t entries, std::uint32_t size) {
  std::unordered_set<std::uint32_t> hashes;
  std::vector<Item> items;
  std::vector<std::string> list;
  for (std::uint32_t k = 0; k < entries; ++k) {
    Item item = UniqueItem(hashes, [&](unsigned attempt) { return Format("Movies\\intro_%u%.*s.bik", k, attempt, "xxxxxxxx"); });
    item.size = size;
    list.push_back(item.name);
    items.push_back(item);
  }
  Write(out, items, list, false, Order::kPath);
}

void Empties(const std::string& out, std::uint32_t entries, std::uint32_t names, Order order) {
  SeededRandom random{3};
  std::unordered_set<std::uint32_t> hashes;
  std::vector<Item> items;
  std::vector<std::string> list;
  for (std::uint32_t k = 0; k < names; ++k) {
    Item item = UniqueItem(hashes, [&](unsigned attempt) {
      return Format("World\\Zone%04u\\prop_%07u%.*s.mesh", k % 1000, k, attempt, "xxxxxxxx");
    });
    list.push_back(item.name);
    items.push_back(item);
  }
  while (items.size() < entries) {
    std::uint32_t hash = static_cast<std::uint32_t>(random.Next());
    if (hashes.insert(hash).second) items.push_back({Format("__Unknown\\%08X", hash), hash, 0});
  }
  Write(out, items, list, true, order);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string order_name = argc == 6 ? argv[5] : "hash";
  if ((argc != 5 && argc != 6) || (order_name != "hash" && order_name != "path")) {
    std::fprintf(stderr,
                 "usage: make_workload tree OUT ENTRIES FOLDERS [hash|path] | large OUT ENTRIES SIZE |"
                 " empties OUT ENTRIES NAMES [hash|path]\n");
    return 2;
  }
  const Order order = order_name == "hash" ? Order::kHash : Order::kPath;
  const std::string kind = argv[1];
  const std::string out = argv[2];
  const auto a = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
  const auto b = static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 10));
  if (kind == "tree" && b > 0) {
    Tree(out, a, b, order);
  } else if (kind == "large") {
    Large(out, a, b);
  } else if (kind == "empties" && b <= a) {
    Empties(out, a, b, order);
  } else {
    std::fprintf(stderr, "make_workload: unknown kind or bad counts\n");
    return 2;
  }
  return 0;
}
