// guess_real_bench.cpp: "mvdat guess" on archives packed from trees of this machine, a Windows
// tree and seeded game-like trees, with names taken out of the list: how many come back, ranked
// first, and accepted.
//   guess_real_bench MVDAT WORK_FOLDER [--seeds N] [--removed N] [--details] [--args "ARGS"] [TREE]...
// A TREE is one of:
//   FOLDER[+FOLDER]...  the plain files below the folders, each Name the path below the
//                       folder's parent with "\" between folders ("/usr/share+/usr/lib");
//   wine                drive_c/windows of a Wine prefix that wineboot makes in WORK_FOLDER;
//   game:FILES[:SEED]   the game-like tree of bench/game_tree.cpp (seed 1 by default).
// Without TREEs: /usr/share/locale, /usr/share/icons, /usr/share/man, /usr/share+/usr/lib,
// wine, game:10000, game:50000, /usr/include and the Perl library
// (/usr/share/perl+/usr/share/perl5+/usr/lib/x86_64-linux-gnu/perl).
// Each tree is packed twice, the table in hash order (as the game's archives have it): its data
// once in path order (as a packer writes it) and once in the table's order. Files are cut to
// their first 4 KiB (the search reads an entry's first 512 and last 26 bytes). Each seed takes
// its own names out of the list; mvdat guess runs with --accept and ARGS (none: its defaults).
// --details prints, on stderr, the first hit of each hash (right or wrong, with its evidence),
// each accepted name and each reachable name not ranked first.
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
#include <sstream>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bench/game_tree.h"
#include "core/archive.h"
#include "core/guess/slot_values.h"
#include "mvlib/mvlib.h"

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

// Keeps an entry unless another has its hash already: an archive holds one entry a hash.
void AddEntry(std::vector<Entry>& entries, std::unordered_set<std::uint32_t>& hashes, std::string name,
              std::string content) {
  const std::uint32_t hash = mv_gethash(6, name.c_str());
  if (hashes.insert(hash).second) entries.push_back({std::move(name), std::move(content), hash});
}

// The plain files below the folders, in the order the listing returns them. Names that a list
// line could not hold are left out.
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
      std::ifstream in(it->path(), std::ios::binary);
      std::string content(kContentCap, '\0');
      in.read(content.data(), static_cast<std::streamsize>(content.size()));
      content.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, in.gcount())));
      AddEntry(entries, hashes, std::move(name), std::move(content));
    }
  }
  return entries;
}

// A Wine prefix's Windows folder, made by wineboot the first time.
std::vector<Entry> ReadWine(const std::string& work) {
  const std::string prefix = work + "/wine-prefix";
  if (!fs::exists(prefix + "/drive_c/windows/system32")) {
    const std::string command = "WINEPREFIX=" + prefix +
                                " WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' DISPLAY= wineboot --init "
                                ">/dev/null 2>&1; WINEPREFIX=" + prefix + " wineserver -w";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "wineboot failed\n");
  }
  return ReadTrees(prefix + "/drive_c/windows");
}

std::vector<Entry> ReadGame(const std::string& spec) {
  std::stringstream fields(spec.substr(5));
  std::string files, seed = "1";
  std::getline(fields, files, ':');
  std::getline(fields, seed);
  std::vector<Entry> entries;
  std::unordered_set<std::uint32_t> hashes;
  for (bench::GameFile& file : bench::GameTree(std::stoul(files), std::stoull(seed)))
    AddEntry(entries, hashes, std::move(file.name), std::move(file.content));
  return entries;
}

std::vector<Entry> ReadTree(const std::string& spec, const std::string& work) {
  if (spec == "wine") return ReadWine(work);
  if (spec.starts_with("game:")) return ReadGame(spec);
  return ReadTrees(spec);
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

std::size_t TrailingDigits(std::string_view stem) {
  std::size_t digits = 0;
  while (digits < stem.size() && std::isdigit(static_cast<unsigned char>(stem[stem.size() - 1 - digits]))) ++digits;
  return digits;
}

// What the list left after the removal holds, folded: its folders with the number widths
// their stems end in, its extensions and the words of its stems.
struct ListValues {
  std::unordered_map<std::string, unsigned> folder_widths;  // bit W: a stem ends in W digits
  std::unordered_set<std::string> words, exts;
};

// A removed name is reachable when its folder and extension are listed and its stem is a
// listed word, or a word and a number as wide as numbers of its folder, or two words joined by
// "_" or "-": what the default patterns make from the list's values. Decided from the name and
// the list alone, not from what the search did.
bool Reachable(const std::string& name, const ListValues& list) {
  const mv::NameParts parts = mv::SplitName(name, kStyle);
  auto folder = list.folder_widths.find(mv::FoldedText(parts.folder));
  if (folder == list.folder_widths.end() || !list.exts.contains(mv::FoldedText(parts.ext))) return false;
  const std::string stem = mv::FoldedText(parts.stem);
  auto word = [&](std::string_view w) { return !w.empty() && list.words.contains(std::string(w)); };
  if (word(stem)) return true;
  const std::size_t digits = TrailingDigits(stem);
  for (std::size_t n = 1; n <= digits && n < 32; ++n)
    if ((folder->second >> n & 1u) && word(std::string_view(stem).substr(0, stem.size() - n))) return true;
  for (std::size_t cut = 0; cut < stem.size(); ++cut)
    if ((stem[cut] == '_' || stem[cut] == '-') && word(std::string_view(stem).substr(0, cut)) &&
        word(std::string_view(stem).substr(cut + 1)))
      return true;
  return false;
}

struct Run {
  std::size_t names = 0, removed = 0, reachable = 0, found = 0, first = 0, first_in_case = 0, reachable_first = 0,
              backed_first = 0, accepted = 0, accepted_right = 0, wrong = 0, wrong_case = 0;
  double seconds = 0, search_seconds = -1, forecast = -1;
  void Add(const Run& r) {
    names = r.names;
    removed += r.removed;
    reachable += r.reachable;
    found += r.found;
    first += r.first;
    first_in_case += r.first_in_case;
    reachable_first += r.reachable_first;
    backed_first += r.backed_first;
    accepted += r.accepted;
    accepted_right += r.accepted_right;
    wrong += r.wrong;
    wrong_case += r.wrong_case;
  }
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

// The seconds of a duration as mvdat writes it ("1h02m", "4m10s", "7.3s"), or -1.
double ParseDuration(const std::string& text) {
  double seconds = 0;
  bool any = false;
  for (const char* at = text.c_str();;) {
    char* end = nullptr;
    const double value = std::strtod(at, &end);
    if (end == at || (*end != 'h' && *end != 'm' && *end != 's')) break;
    seconds += value * (*end == 'h' ? 3600 : *end == 'm' ? 60 : 1);
    any = true;
    if (*end == 's') break;
    at = end + 1;
  }
  return any ? seconds : -1;
}

// The plan's forecast of the time its steps take: the duration after "which takes ".
double Forecast(const std::string& err) {
  const std::size_t at = err.find("which takes ");
  return at == std::string::npos ? -1 : ParseDuration(err.substr(at + 12));
}

// The seconds the search took, as its summary says: "... names tried in 12.3 s".
double SearchSeconds(const std::string& err) {
  const std::size_t at = err.find(" names tried in ");
  return at == std::string::npos ? -1 : std::atof(err.c_str() + at + 16);
}

Run RunSeed(const std::string& mvdat, const std::string& args, const std::string& work, const std::string& archive,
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
  ListValues values;
  std::map<std::uint32_t, std::string> truth;  // hash -> removed name
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string& name = entries[i].name;
    if (removed[i]) {
      truth[entries[i].hash] = name;
      continue;
    }
    list += name + "\r\n";
    const mv::NameParts parts = mv::SplitName(name, kStyle);
    unsigned& widths = values.folder_widths[mv::FoldedText(parts.folder)];
    for (const std::string& w : mv::StemWords(parts.stem, kStyle)) values.words.insert(mv::FoldedText(w));
    values.exts.insert(mv::FoldedText(parts.ext));
    const std::size_t digits = TrailingDigits(parts.stem);
    if (digits >= 1 && digits < 32) widths |= 1u << digits;
  }
  run.removed = truth.size();
  std::set<std::uint32_t> reachable;
  for (const auto& [hash, name] : truth)
    if (Reachable(name, values)) reachable.insert(hash);
  run.reachable = reachable.size();

  const std::string list_path = work + "/list", accept_path = work + "/accepted", hits_path = work + "/hits-" + tag,
                    err_path = work + "/err-" + tag;
  std::ofstream(list_path, std::ios::binary) << list;
  std::ofstream(accept_path, std::ios::binary).flush();
  const std::string command = mvdat + " guess " + archive + " --names " + list_path + " --accept " + accept_path +
                              " " + args + " >" + hits_path + " 2>" + err_path;
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::string err = ReadFile(err_path);
  if (status != 0) std::fprintf(stderr, "mvdat guess failed (%d):\n%s\n", status, err.c_str());
  run.forecast = Forecast(err);
  run.search_seconds = SearchSeconds(err);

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
    const bool right = t != truth.end() && mv::FoldedText(t->second) == mv::FoldedText(f[1]);
    if (first && g_details)
      std::fprintf(stderr, "  first: %s %s (%s)\n", right ? (t->second == f[1] ? "right" : "right but its case") : "wrong",
                   f[1].c_str(), f[3].c_str());
    if (!right) continue;
    ++run.found;
    if (!first) continue;
    ++run.first;
    run.first_in_case += t->second == f[1];
    run.reachable_first += reachable.erase(hash);
    run.backed_first += f[3].find("folder") != std::string::npos || f[3].find("neighbours") != std::string::npos;
  }
  if (g_details)
    for (std::uint32_t hash : reachable) std::fprintf(stderr, "  reachable, not ranked first: %s\n", truth[hash].c_str());
  for (const std::string& name : Lines(ReadFile(accept_path))) {
    ++run.accepted;
    auto t = truth.find(mv_gethash(6, name.c_str()));
    if (t != truth.end() && t->second == name) {
      ++run.accepted_right;
      if (g_details) std::fprintf(stderr, "  accepted right: %s (%s)\n", name.c_str(), evidence_of[name].c_str());
    } else {
      ++run.wrong;
      const bool only_case = t != truth.end() && mv::FoldedText(t->second) == mv::FoldedText(name);
      run.wrong_case += only_case;
      std::fprintf(stderr, "  accepted wrong%s: %s (%s) for %s\n", only_case ? " (letter case)" : "", name.c_str(),
                   evidence_of[name].c_str(), t == truth.end() ? "?" : t->second.c_str());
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

std::string Percent(std::size_t part, std::size_t whole) {
  if (whole == 0) return "-";
  char text[16];
  std::snprintf(text, sizeof text, "%.0f %%", 100.0 * static_cast<double>(part) / static_cast<double>(whole));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: guess_real_bench MVDAT WORK_FOLDER [--seeds N] [--removed N] [--details] [--args \"ARGS\"] "
                 "[TREE]...\n");
    return 2;
  }
  // Absolute, as Wine takes its prefix only so.
  const std::string mvdat = argv[1], work = fs::absolute(argv[2]).string();
  unsigned seeds = 5;
  std::size_t removed = 200;
  std::string args;
  std::vector<std::string> sets;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--seeds" && i + 1 < argc) {
      seeds = static_cast<unsigned>(std::atoi(argv[++i]));
    } else if (a == "--details") {
      g_details = true;
    } else if (a == "--removed" && i + 1 < argc) {
      removed = static_cast<std::size_t>(std::atol(argv[++i]));
    } else if (a == "--args" && i + 1 < argc) {
      args = argv[++i];
    } else {
      sets.push_back(a);
    }
  }
  if (sets.empty())
    sets = {"/usr/share/locale", "/usr/share/icons", "/usr/share/man", "/usr/share+/usr/lib", "wine", "game:10000",
            "game:50000", "/usr/include", "/usr/share/perl+/usr/share/perl5+/usr/lib/x86_64-linux-gnu/perl"};
  fs::create_directories(work);
  std::printf(
      "| tree | data order | names | removed | reachable | found | ranked first | in its case | reachable ranked first "
      "(worst seed) | first with folder or neighbours | accepted | accepted wrong (of them letter case) | accepted of "
      "first with folder or neighbours (worst seed) | seconds (slowest) | forecast / search time | load |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
  for (const std::string& set : sets) {
    const std::vector<Entry> entries = ReadTree(set, work);
    std::vector<const Entry*> path_order, table_order;
    for (const Entry& e : entries) path_order.push_back(&e);
    table_order = path_order;
    std::sort(path_order.begin(), path_order.end(),
              [](const Entry* a, const Entry* b) { return mv::FoldedText(a->name) < mv::FoldedText(b->name); });
    std::sort(table_order.begin(), table_order.end(), [](const Entry* a, const Entry* b) { return a->hash < b->hash; });
    for (const auto& [order_name, order] : {std::pair{"path", &path_order}, std::pair{"table", &table_order}}) {
      const std::string archive = work + "/tree.dat";
      WriteArchive(archive, *order);
      Run total;
      double slowest = 0, worst_first = 1, worst_accept = 1, low_ratio = 1e9, high_ratio = 0;
      std::string loads;
      for (unsigned seed = 1; seed <= seeds; ++seed) {
        if (!loads.empty()) loads += ' ';
        loads += Load();
        const Run r = RunSeed(mvdat, args, work, archive, entries, seed, removed,
                              std::string(order_name) + "-" + std::to_string(seed));
        std::fprintf(stderr,
                     "%s %s seed %u: reachable %zu, found %zu, first %zu (in its case %zu, reachable %zu), "
                     "first with folder or neighbours %zu, accepted %zu (%zu wrong, %zu by case), %.1f s (search %.1f s, "
                     "forecast %.1f s)\n",
                     set.c_str(), order_name, seed, r.reachable, r.found, r.first, r.first_in_case, r.reachable_first,
                     r.backed_first, r.accepted, r.wrong, r.wrong_case, r.seconds, r.search_seconds, r.forecast);
        total.Add(r);
        slowest = std::max(slowest, r.seconds);
        if (r.forecast >= 0 && r.search_seconds > 0) {
          low_ratio = std::min(low_ratio, r.forecast / r.search_seconds);
          high_ratio = std::max(high_ratio, r.forecast / r.search_seconds);
        }
        if (r.reachable > 0)
          worst_first = std::min(worst_first, static_cast<double>(r.reachable_first) / static_cast<double>(r.reachable));
        if (r.backed_first > 0)
          worst_accept = std::min(worst_accept, static_cast<double>(r.accepted_right) / static_cast<double>(r.backed_first));
      }
      char ratio[64] = "-";
      if (high_ratio > 0) std::snprintf(ratio, sizeof ratio, "%.2f to %.2f", low_ratio, high_ratio);
      std::printf("| %s | %s | %zu | %zu | %zu | %zu | %zu | %zu | %zu = %s (%.0f %%) | %zu | %zu | %zu (%zu) | %s (%.0f %%) | %.1f | %s | %s |\n",
                  set.c_str(), order_name, total.names, total.removed, total.reachable, total.found, total.first,
                  total.first_in_case, total.reachable_first, Percent(total.reachable_first, total.reachable).c_str(),
                  100 * worst_first, total.backed_first, total.accepted, total.wrong, total.wrong_case,
                  Percent(total.accepted_right, total.backed_first).c_str(), 100 * worst_accept, slowest, ratio,
                  loads.c_str());
      std::fflush(stdout);
    }
  }
  return 0;
}
