// guess_real_bench.cpp: "mvdat guess" with its defaults on archives packed from real trees of this
// machine, with names taken out of the list: how many come back, ranked first, and accepted.
//   guess_real_bench MVDAT WORK_FOLDER [--seeds N] [--removed N] [--details] [TREE_SET]...
// A tree set is one or more folders joined by "+" ("/usr/share+/usr/lib"); its Names are the
// paths of its plain files below the folders' parent, with "\" between folders. Without
// tree sets: /usr/share/locale, /usr/share/icons, /usr/share/man and /usr/share+/usr/lib.
// Each tree set is packed twice: data in path order (as a packer writes it) and in the order the
// folder listing returns; the table is in hash order. Files are cut to their first 4 KiB (the
// search reads an entry's first 512 and last 26 bytes). Each seed takes its own names out of
// the list; mvdat guess runs with its defaults and --accept. --details prints, on stderr, the
// first hit of each hash (right or wrong, with its evidence) and each accepted name.
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <tuple>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/archive.h"
#include "mvlib/mvlib.h"
#include "core/guess/slot_values.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kContentCap = 4096;

bool g_details = false;
const mv::PathStyle kStyle = mv::PathStyle::Posix();

struct Entry {
  std::string name;
  std::string content;
  std::uint32_t hash = 0;
};

// The plain files below the folders, in the order the listing returns them. Names that a list
// line could not hold, or whose hash another name has already, are left out.
std::vector<Entry> ReadTrees(const std::string& set) {
  std::vector<Entry> entries;
  std::unordered_set<std::uint32_t> hashes;
  std::stringstream folders(set);
  for (std::string folder; std::getline(folders, folder, '+');) {
    const fs::path root = fs::path(folder).parent_path();
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
         it != end; it.increment(error)) {
      if (error || !it->is_regular_file(error) || it->is_symlink(error)) continue;
      std::string name = fs::relative(it->path(), root, error).string();
      if (error || name.find_first_of("\\\r\n\t") != std::string::npos) continue;
      std::replace(name.begin(), name.end(), '/', '\\');
      const std::uint32_t hash = mv_gethash(6, name.c_str());
      if (!hashes.insert(hash).second) continue;
      std::ifstream in(it->path(), std::ios::binary);
      std::string content(kContentCap, '\0');
      in.read(content.data(), static_cast<std::streamsize>(content.size()));
      content.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, in.gcount())));
      entries.push_back({std::move(name), std::move(content), hash});
    }
  }
  return entries;
}

// The table in hash order, the data in the entries' order.
void WriteArchive(const std::string& path, const std::vector<const Entry*>& data_order) {
  std::string data;
  std::vector<mv::ArchiveEntry> table;
  const std::uint64_t start = mv::kHeaderSize + mv::kEntrySize * data_order.size();
  for (const Entry* e : data_order) {
    table.push_back({e->hash, static_cast<std::uint32_t>(start + data.size()), static_cast<std::uint32_t>(e->content.size())});
    data += e->content;
  }
  std::sort(table.begin(), table.end(), [](const mv::ArchiveEntry& a, const mv::ArchiveEntry& b) {
    return std::tie(a.name_hash, a.offset, a.size) < std::tie(b.name_hash, b.offset, b.size);
  });
  std::ofstream(path, std::ios::binary) << mv::EncodeTable(table) << data;
}

// The values that one folder's listed names give, as the default patterns use them.
struct Values {
  std::unordered_set<std::string> words, exts;  // folded
  unsigned widths = 0;                          // bit W: a stem ends in a number of W digits
  void Add(const Values& other) {
    words.insert(other.words.begin(), other.words.end());
    exts.insert(other.exts.begin(), other.exts.end());
    widths |= other.widths;
  }
};

std::string ParentOf(const std::string& folder) {
  if (folder.empty()) return folder;
  return std::string(mv::SplitName(std::string_view(folder).substr(0, folder.size() - 1), kStyle).folder);
}

// Whether one of the default patterns makes name with {dir} its folder and the other slots
// from values: {dir}{word}{ext}, {dir}{word}{num}{ext}, {dir}{word}{num:2}{ext},
// {dir}{word}_{word}{ext}. widths_all: {num} is 0 to 9999 and {num:2} is there, as with the
// whole list's values.
int Reachable(const std::string& name, const Values& values, bool widths_all) {
  const mv::NameParts parts = mv::SplitName(name, kStyle);
  const std::string stem = mv::FoldedText(parts.stem);
  if (!values.exts.contains(mv::FoldedText(parts.ext))) return 0;
  auto word = [&](std::string_view w) { return values.words.contains(std::string(w)); };
  if (word(stem)) return 1;
  std::size_t digits = 0;
  while (digits < stem.size() && std::isdigit(static_cast<unsigned char>(stem[stem.size() - 1 - digits]))) ++digits;
  int widest = 0;
  for (int w = 1; w <= 6; ++w)
    if (widths_all || (values.widths >> w & 1u)) widest = std::min(w, 4);
  for (std::size_t n = 1; n <= digits && n <= static_cast<std::size_t>(widest); ++n) {
    const std::string_view number = std::string_view(stem).substr(stem.size() - n);
    if ((n == 1 || number[0] != '0') && word(std::string_view(stem).substr(0, stem.size() - n))) return 2;
  }
  if (digits >= 2 && (widths_all || (values.widths >> 2 & 1u)) && word(std::string_view(stem).substr(0, stem.size() - 2)))
    return 3;
  for (std::size_t cut = stem.find('_'); cut != std::string::npos; cut = stem.find('_', cut + 1))
    if (word(std::string_view(stem).substr(0, cut)) && word(std::string_view(stem).substr(cut + 1))) return 4;
  return 0;
}

struct Run {
  std::size_t names = 0, removed = 0, reachable = 0, reachable_whole = 0, found = 0, first = 0, reachable_first = 0,
              first_evidence = 0, accepted = 0, accepted_right = 0, wrong = 0;
  double seconds = 0;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n' || c == '\r') {
      if (!line.empty()) lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

Run RunSeed(const std::string& mvdat, const std::string& work, const std::string& archive,
            const std::vector<Entry>& entries, unsigned seed, std::size_t removed_count, const std::string& tag) {
  Run run;
  run.names = entries.size();
  std::vector<std::size_t> order(entries.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::mt19937 random(seed);
  std::shuffle(order.begin(), order.end(), random);
  std::vector<bool> removed(entries.size(), false);
  for (std::size_t k = 0; k < removed_count && k < order.size(); ++k) removed[order[k]] = true;

  std::string list;
  std::map<std::string, Values> folders;  // folded folder -> its values
  Values whole;
  std::map<std::uint32_t, std::string> truth;  // hash -> removed name
  std::map<std::uint32_t, int> reachable_by;   // hash -> the first default pattern that reaches it
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string& name = entries[i].name;
    if (removed[i]) {
      truth[entries[i].hash] = name;
      continue;
    }
    list += name + "\r\n";
    const mv::NameParts parts = mv::SplitName(name, kStyle);
    Values& v = folders[mv::FoldedText(parts.folder)];
    for (const std::string& w : mv::StemWords(parts.stem, kStyle)) v.words.insert(mv::FoldedText(w));
    v.exts.insert(mv::FoldedText(parts.ext));
    std::size_t digits = 0;
    while (digits < parts.stem.size() && std::isdigit(static_cast<unsigned char>(parts.stem[parts.stem.size() - 1 - digits])))
      ++digits;
    if (digits >= 1 && digits <= 6) v.widths |= 1u << digits;
  }
  for (const auto& [folder, v] : folders) whole.Add(v);
  run.removed = truth.size();
  for (const auto& [hash, name] : truth) {
    const std::string folder = mv::FoldedText(mv::SplitName(name, kStyle).folder);
    if (!folders.contains(folder)) continue;  // {dir} takes listed folders only
    const std::string parent = ParentOf(folder);
    Values near = folders.at(folder);
    for (const auto& [other, v] : folders)
      if (other == parent || (ParentOf(other) == parent && other != folder)) near.Add(v);
    const int pattern = Reachable(name, near, false);
    if (pattern > 0) reachable_by[hash] = pattern;
    run.reachable += pattern > 0;
    run.reachable_whole += Reachable(name, whole, true) > 0;
  }

  const std::string list_path = work + "/list", accept_path = work + "/accepted", hits_path = work + "/hits-" + tag,
                    err_path = work + "/err-" + tag;
  std::ofstream(list_path, std::ios::binary) << list;
  std::ofstream(accept_path, std::ios::binary).flush();
  const std::string command = mvdat + " guess " + archive + " --names " + list_path + " --accept " + accept_path +
                              " >" + hits_path + " 2>" + err_path;
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (status != 0) std::fprintf(stderr, "mvdat guess failed (%d):\n%s\n", status, ReadFile(err_path).c_str());

  std::set<std::uint32_t> seen;
  std::map<std::string, std::string> evidence_of;  // the first hit of each hash: its evidence
  for (const std::string& line : Lines(ReadFile(hits_path))) {
    std::vector<std::string> f;
    std::stringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) f.push_back(cell);
    if (f.size() != 4) continue;
    const std::uint32_t hash = static_cast<std::uint32_t>(std::stoul(f[0], nullptr, 16));
    auto t = truth.find(hash);
    const bool first = seen.insert(hash).second;
    if (first) evidence_of[f[1]] = f[3];
    if (first && g_details)
      std::fprintf(stderr, "  first: %s %s (%s)\n",
                   t != truth.end() && mv::FoldedText(t->second) == mv::FoldedText(f[1]) ? "right" : "wrong", f[1].c_str(),
                   f[3].c_str());
    if (t == truth.end() || mv::FoldedText(t->second) != mv::FoldedText(f[1])) continue;
    ++run.found;
    if (!first) continue;
    ++run.first;
    reachable_by.erase(hash);
    const bool content = f[3].starts_with("content=");
    const bool place = f[3].find("folder") != std::string::npos || f[3].find("neighbours") != std::string::npos;
    run.first_evidence += content && place;
  }
  run.reachable_first = run.reachable - reachable_by.size();
  for (const auto& [hash, pattern] : reachable_by)
    std::fprintf(stderr, "  reachable, not ranked first: %s (default pattern %d)\n", truth[hash].c_str(), pattern);
  for (const std::string& name : Lines(ReadFile(accept_path))) {
    ++run.accepted;
    auto t = truth.find(mv_gethash(6, name.c_str()));
    if (t != truth.end() && mv::FoldedText(t->second) == mv::FoldedText(name)) {
      ++run.accepted_right;
      if (g_details) std::fprintf(stderr, "  accepted right: %s (%s)\n", name.c_str(), evidence_of[name].c_str());
    } else {
      ++run.wrong;
      std::fprintf(stderr, "  accepted wrong: %s (%s) for %s\n", name.c_str(), evidence_of[name].c_str(),
                   t == truth.end() ? "?" : t->second.c_str());
    }
  }
  return run;
}

std::string Load() {
  std::ifstream in("/proc/loadavg");
  std::string one;
  in >> one;
  return one;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: guess_real_bench MVDAT WORK_FOLDER [--seeds N] [--removed N] [--details] [TREE_SET]...\n");
    return 2;
  }
  const std::string mvdat = argv[1], work = argv[2];
  unsigned seeds = 5;
  std::size_t removed = 200;
  std::vector<std::string> sets;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--seeds" && i + 1 < argc) {
      seeds = static_cast<unsigned>(std::atoi(argv[++i]));
    } else if (a == "--details") {
      g_details = true;
    } else if (a == "--removed" && i + 1 < argc) {
      removed = static_cast<std::size_t>(std::atol(argv[++i]));
    } else {
      sets.push_back(a);
    }
  }
  if (sets.empty()) sets = {"/usr/share/locale", "/usr/share/icons", "/usr/share/man", "/usr/share+/usr/lib"};
  fs::create_directories(work);
  std::printf("| tree | data order | names | removed | reachable | reachable from the whole list | found | ranked first "
              "| reachable ranked first | first with content + folder/neighbours | accepted | accepted wrong | seconds (max) "
              "| load |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
  for (const std::string& set : sets) {
    const std::vector<Entry> entries = ReadTrees(set);
    std::vector<const Entry*> listing;
    for (const Entry& e : entries) listing.push_back(&e);
    std::vector<const Entry*> path_order = listing;
    std::sort(path_order.begin(), path_order.end(),
              [](const Entry* a, const Entry* b) { return mv::FoldedText(a->name) < mv::FoldedText(b->name); });
    for (const auto& [order_name, order] : {std::pair{"path", &path_order}, std::pair{"listing", &listing}}) {
      const std::string archive = work + "/tree.dat";
      WriteArchive(archive, *order);
      Run total;
      double worst = 0, worst_first = 1, worst_accept = 1;
      std::string loads;
      for (unsigned seed = 1; seed <= seeds; ++seed) {
        if (!loads.empty()) loads += ' ';
        loads += Load();
        const Run r = RunSeed(mvdat, work, archive, entries, seed, removed,
                              std::string(order_name) + "-" + std::to_string(seed));
        std::fprintf(stderr,
                     "%s %s seed %u: reachable %zu (whole %zu), found %zu, first %zu (reachable %zu), "
                     "first+evidence %zu, accepted %zu (%zu wrong), %.1f s\n",
                     set.c_str(), order_name, seed, r.reachable, r.reachable_whole, r.found, r.first, r.reachable_first,
                     r.first_evidence, r.accepted, r.wrong, r.seconds);
        total.names = r.names;
        total.removed += r.removed;
        total.reachable += r.reachable;
        total.reachable_whole += r.reachable_whole;
        total.found += r.found;
        total.first += r.first;
        total.reachable_first += r.reachable_first;
        total.first_evidence += r.first_evidence;
        total.accepted += r.accepted;
        total.accepted_right += r.accepted_right;
        total.wrong += r.wrong;
        worst = std::max(worst, r.seconds);
        if (r.reachable > 0)
          worst_first = std::min(worst_first, static_cast<double>(r.reachable_first) / static_cast<double>(r.reachable));
        if (r.first_evidence > 0)
          worst_accept =
              std::min(worst_accept, static_cast<double>(r.accepted_right) / static_cast<double>(r.first_evidence));
      }
      std::printf("| %s | %s | %zu | %zu | %zu | %zu | %zu | %zu | %zu | %zu | %zu | %zu | %.1f | %s |\n", set.c_str(),
                  order_name, total.names, total.removed, total.reachable, total.reachable_whole, total.found,
                  total.first, total.reachable_first, total.first_evidence, total.accepted, total.wrong, worst,
                  loads.c_str());
      std::fprintf(stderr, "  worst seed: reachable ranked first / reachable %.3f, accepted / first with evidence %.3f\n",
                   worst_first, worst_accept);
      std::fflush(stdout);
    }
  }
  return 0;
}
