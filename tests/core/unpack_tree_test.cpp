// unpack_tree_test.cpp: the tree of an unpack against what the unpack itself writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/glob.h"
#include "core/list_archive.h"
#include "platform/system.h"
#include "tests/test_support.h"
#include "core/unpack.h"
#include "core/unpack_tree.h"

namespace mv {
namespace {

using test::ArchiveBuilder;
using Tree = std::map<std::string, std::string>;


struct Built {
  std::optional<UnpackTree> tree;
  std::vector<std::string> left_out;  // "INDEX REASON PATH" each
  Tree files;                          // as test::ReadTree reads a folder
};

const char* ReasonText(LeftOutReason reason) {
  switch (reason) {
    case LeftOutReason::kNoFilePart: return "no-file-part";
    case LeftOutReason::kFileInTheWay: return "file-in-the-way";
    case LeftOutReason::kFolderInTheWay: return "folder-in-the-way";
    case LeftOutReason::kTooLong: return "too-long";
    case LeftOutReason::kNotConverted: return "not-converted";
  }
  return "?";
}

// Every file of the tree with its bytes from the archive, and every empty folder.
void Collect(const UnpackTree& tree, UnpackTree::NodeId folder, const std::string& prefix, const std::string& bytes,
             Tree& out) {
  if (folder != UnpackTree::kRoot && tree.Children(folder).empty()) out[prefix] = "";
  for (UnpackTree::NodeId child : tree.Children(folder)) {
    const std::string path = prefix + std::string(tree.Name(child));
    EXPECT_EQ(tree.Find(folder, tree.Name(child)), child) << path;
    if (tree.IsFolder(child)) {
      Collect(tree, child, path + "/", bytes, out);
    } else {
      const std::uint64_t end = std::uint64_t{tree.Offset(child)} + tree.Size(child);
      out[path] = end <= bytes.size() ? bytes.substr(tree.Offset(child), tree.Size(child)) : "(past the end)";
    }
  }
}

// A path of size bytes: folders of 200 bytes between sep, then a file that fills the rest.
std::string LongPath(std::size_t size, char sep) {
  std::string path;
  while (path.size() + 201 < size) path += std::string(200, 'd') + sep;
  return path + std::string(size - path.size(), 'f');
}

class UnpackTreeTest : public ::testing::Test {
 protected:
  Built Build(const ArchiveBuilder& archive, const NameBase& names,
              const std::function<bool(std::string_view)>& include = {}) {
    const std::string path = scratch->text() + "data.dat";
    const std::string bytes = archive.Bytes();
    test::WriteFile(path, bytes);
    std::unique_ptr<ReadableFile> file = fs->OpenArchive(path);
    Built built;
    built.tree = UnpackTree::Build(*file, names, include, fs->Style(), [&](const LeftOutEntry& e) {
      built.left_out.push_back(std::to_string(e.index) + " " + ReasonText(e.reason) + " " + e.path);
    });
    if (built.tree) Collect(*built.tree, UnpackTree::kRoot, "", bytes, built.files);
    return built;
  }

  // What unpack writes into an empty folder.
  Tree Unpacked(const NameBase& names, const std::function<bool(std::string_view)>& include = {}) {
    test::QuietView view;
    UnpackSummary summary;
    UnpackRequest request{scratch->text() + "data.dat", scratch->text() + "out", include};
    EXPECT_EQ(RunUnpack(request, names, *fs, view, summary), ArchiveStatus::kValid);
    return test::ReadTree(scratch->path() / "out");
  }

  void ScratchReset() { scratch = std::make_unique<test::ScratchFolder>(); }

  std::unique_ptr<test::ScratchFolder> scratch = std::make_unique<test::ScratchFolder>();
  std::unique_ptr<FileSystem> fs = NewSystemFileSystem();
};

// Archives whose every entry unpack writes or skips: the tree is what it wrote, byte for byte.
TEST_F(UnpackTreeTest, IsWhatUnpackWritesIntoAnEmptyFolder) {
  struct Case {
    const char* what;
    const char* list;
    std::vector<std::string> entries;  // Names hashed into the table, in table order
  };
  std::vector<Case> cases = {
      {"folders and files", "a\\b\\c.txt\r\na\\d.txt\r\ne.bin\r\n", {"a\\b\\c.txt", "e.bin", "a\\d.txt"}},
      {"shared Name: the first entry wins", "x\\same.txt\n", {"x\\same.txt", "x\\same.txt", "x\\same.txt"}},
      {"Names that confine to one path", "p\\.\\q.txt\n\\p\\q.txt\n", {"p\\.\\q.txt", "\\p\\q.txt"}},
      {"unknown entries", "known.txt\n", {"known.txt", "not listed 1", "not listed 2"}},
      {"hostile Names", "..\\..\\up.txt\na\\..\\..\\x\nx/../../y\nC:\\drive.txt\nD:z\n/tmp/abs\n\\lead\n.\\dot\nCON\n",
       {"..\\..\\up.txt", "a\\..\\..\\x", "x/../../y", "C:\\drive.txt", "D:z", "/tmp/abs", "\\lead", ".\\dot", "CON"}},
      {"empty archive", "", {}},
      {"names of the longest length", "", {std::string(255, 'n') + "\\" + std::string(255, 'f')}},
  };
  // Far more folders than entries: the tables grow past what the entry count reserved.
  Case deep{"deep folders of their own", "", {}};
  for (int k = 0; k < 300; ++k) deep.entries.push_back("top" + std::to_string(k) + "\\b\\c\\d\\e\\f\\g\\h\\i\\j\\file");
  cases.push_back(deep);
  // More bytes of names than one block of the tree's name store holds.
  Case many{"names past one block", "", {}};
  for (int k = 0; k < 5000; ++k) many.entries.push_back("many\\" + std::string(240, 'n') + std::to_string(k));
  cases.push_back(many);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchReset();
    NameBase names = test::NamesFrom(c.list);
    ArchiveBuilder a;
    for (std::size_t k = 0; k < c.entries.size(); ++k)
      a.Add(test::NameHash(c.entries[k]), "content " + std::to_string(k) + " of " + c.entries[k]);
    Built built = Build(a, names);
    ASSERT_TRUE(built.tree);
    EXPECT_TRUE(built.left_out.empty());
    EXPECT_EQ(built.files, Unpacked(names));
  }
}

TEST_F(UnpackTreeTest, OnlyTheIncludedEntriesAsUnpackWritesThem) {
  NameBase names = test::NamesFrom("a\\keep.dds\nb\\drop.txt\nc\\d\\keep2.dds\n");
  ArchiveBuilder a;
  for (const char* n : {"a\\keep.dds", "b\\drop.txt", "c\\d\\keep2.dds"}) a.Add(test::NameHash(n), n);
  const Glob dds("*.dds");
  auto include = [&dds](std::string_view name) { return dds.Matches(name); };
  Built built = Build(a, names, include);
  EXPECT_EQ(built.files, (Tree{{"a/keep.dds", "a\\keep.dds"}, {"c/d/keep2.dds", "c\\d\\keep2.dds"}}));
  EXPECT_EQ(built.files, Unpacked(names, include));
}

// Where unpack would stop with the create error, the entry is left out and the rest stays.
TEST_F(UnpackTreeTest, LeavesOutWhatUnpackStopsAt) {
  struct Case {
    const char* what;
    std::vector<std::string> entries;
    Tree files;
    std::vector<std::string> left_out;
  };
  const std::vector<Case> cases = {
      {"a file where a folder goes", {"a\\b", "a\\b\\c", "z"},
       {{"a/b", "0"}, {"z", "2"}}, {"2 file-in-the-way a/b"}},
      {"a file deeper where a folder goes", {"a\\b", "a\\b\\c\\d\\e"},
       {{"a/b", "0"}}, {"2 file-in-the-way a/b"}},
      {"a folder where a file goes", {"a\\b\\c", "a\\b", "a\\b\\d"},
       {{"a/b/c", "0"}, {"a/b/d", "2"}}, {"2 folder-in-the-way a/b"}},
      {"the folder itself", {"..", "keep", "a\\..\\.."},
       {{"keep", "1"}}, {"1 no-file-part ", "3 no-file-part a/"}},
      {"a folder with no file part", {"dir\\", "dir\\f"},
       {{"dir/f", "1"}}, {"1 no-file-part dir/"}},
      {"a name too long", {"a\\" + std::string(256, 'x') + "\\f", "a\\" + std::string(256, 'y'), "a\\g"},
       {{"a/g", "2"}}, {"1 too-long a/" + std::string(256, 'x') + "/f", "2 too-long a/" + std::string(256, 'y')}},
      {"a path too long", {LongPath(4096, '\\'), LongPath(4095, '\\')}, {{LongPath(4095, '/'), "1"}},
       {"1 too-long " + LongPath(4096, '/')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string list;
    ArchiveBuilder a;
    for (std::size_t k = 0; k < c.entries.size(); ++k) {
      list += c.entries[k] + "\n";
      a.Add(test::NameHash(c.entries[k]), std::to_string(k));
    }
    Built built = Build(a, test::NamesFrom(list));
    ASSERT_TRUE(built.tree);
    EXPECT_EQ(built.files, c.files);
    EXPECT_EQ(built.left_out, c.left_out);
  }
}

// The entries are looked up and cut into levels a block at a time on other threads, and added
// in table order on one: what an entry meets is what the entries before it made, whichever
// block they were in: conflicting entries stand on both sides of the blocks' bounds.
TEST_F(UnpackTreeTest, EntriesMeetWhatEntriesOfEarlierBlocksMade) {
  struct Pair {
    std::size_t first_at;
    std::string first;
    std::size_t second_at;
    std::string second;
  };
  const std::vector<Pair> pairs = {
      {kListBlock - 1, "x\\f", kListBlock, "x\\f\\g"},          // a file where a folder goes
      {10, "y\\d\\e", 2 * kListBlock, "y\\d"},                 // a folder where a file goes
      {5, "z\\same.txt", kListBlock + 5, "z\\same.txt"},         // the first entry of a path wins
      {kListBlock + 1, "w\\a\\b", 2 * kListBlock + 1, "w\\a\\c"},  // a folder of an earlier block
  };
  std::vector<std::string> entries;
  for (std::size_t k = 0; k < 2 * kListBlock + 100; ++k)
    entries.push_back("fill" + std::to_string(k % 97) + "\\e" + std::to_string(k));
  for (const Pair& p : pairs) {
    entries[p.first_at] = p.first;
    entries[p.second_at] = p.second;
  }
  std::string list;
  ArchiveBuilder a;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    list += entries[k] + "\n";
    a.Add(test::NameHash(entries[k]), std::to_string(k));
  }
  const NameBase names = test::NamesFrom(list);
  Built built = Build(a, names);
  ASSERT_TRUE(built.tree);
  EXPECT_EQ(built.left_out, (std::vector<std::string>{std::to_string(kListBlock + 1) + " file-in-the-way x/f",
                                                      std::to_string(2 * kListBlock + 1) + " folder-in-the-way y/d"}));
  // Every other entry is its own file (unpack would stop at the first conflict, so the tree is
  // spelled out here).
  Tree expected;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    if (k == kListBlock || k == 2 * kListBlock || k == kListBlock + 5) continue;
    std::string path = entries[k];
    std::replace(path.begin(), path.end(), '\\', '/');
    expected[path] = std::to_string(k);
  }
  EXPECT_EQ(built.files, expected);
}

TEST_F(UnpackTreeTest, NamesLongerThanABlockOfNamesAreKeptWhole) {
  const std::string huge(3 << 20, 'h');
  const std::string list = "a\\" + huge + "\nb\\small\n";
  ArchiveBuilder a;
  a.Add(test::NameHash("a\\" + huge), "huge");
  a.Add(test::NameHash("b\\small"), "small");
  const std::string path = scratch->text() + "data.dat";
  test::WriteFile(path, a.Bytes());
  std::unique_ptr<ReadableFile> file = fs->OpenArchive(path);
  PathStyle style = fs->Style();  // a system that takes names this long
  style.longest_component = huge.size();
  style.longest_path = 2 * huge.size();
  std::optional<UnpackTree> tree =
      UnpackTree::Build(*file, test::NamesFrom(list), {}, style, [](const LeftOutEntry&) {});
  ASSERT_TRUE(tree);
  const auto folder_a = tree->Find(UnpackTree::kRoot, "a");
  const auto folder_b = tree->Find(UnpackTree::kRoot, "b");
  ASSERT_TRUE(folder_a && folder_b);
  const auto big = tree->Find(*folder_a, huge);
  ASSERT_TRUE(big);
  EXPECT_EQ(tree->Name(*big), huge);
  const auto small = tree->Find(*folder_b, "small");
  ASSERT_TRUE(small);
  EXPECT_EQ(tree->Name(*small), "small");
}

TEST_F(UnpackTreeTest, RangesPastTheEndKeepTheirSizes) {
  ArchiveBuilder a;
  a.AddRaw(test::NameHash("past.bin"), 0xFFFFFF00u, 0xFFFFFFFFu);
  Built built = Build(a, test::NamesFrom("past.bin\n"));
  ASSERT_TRUE(built.tree);
  const auto node = built.tree->Find(UnpackTree::kRoot, "past.bin");
  ASSERT_TRUE(node);
  EXPECT_EQ(built.tree->Offset(*node), 0xFFFFFF00u);
  EXPECT_EQ(built.tree->Size(*node), 0xFFFFFFFFu);
}

TEST_F(UnpackTreeTest, InvalidArchiveGivesNoTree) {
  ArchiveBuilder a;
  a.AddRaw(1, 0, 0);
  const std::string path = scratch->text() + "cut.dat";
  test::WriteFile(path, a.Bytes().substr(0, 10));
  std::unique_ptr<ReadableFile> file = fs->OpenArchive(path);
  EXPECT_FALSE(UnpackTree::Build(*file, test::NamesFrom(""), {}, fs->Style(), [](const LeftOutEntry&) {}));
}

TEST_F(UnpackTreeTest, FoldersListTheirFoldersFirstAndCountThem) {
  NameBase names = test::NamesFrom("f1\nd1\\x\nf2\nd2\\y\nd1\\z\n");
  ArchiveBuilder a;
  for (const char* n : {"f1", "d1\\x", "f2", "d2\\y", "d1\\z"}) a.Add(test::NameHash(n), n);
  Built built = Build(a, names);
  ASSERT_TRUE(built.tree);
  const UnpackTree& tree = *built.tree;
  std::vector<std::string> top;
  for (UnpackTree::NodeId child : tree.Children(UnpackTree::kRoot)) top.emplace_back(tree.Name(child));
  EXPECT_EQ(top, (std::vector<std::string>{"d1", "d2", "f1", "f2"}));
  EXPECT_EQ(tree.FolderCount(UnpackTree::kRoot), 2u);
  EXPECT_EQ(tree.FolderCount(*tree.Find(UnpackTree::kRoot, "d1")), 0u);
  EXPECT_FALSE(tree.Find(UnpackTree::kRoot, "x"));
}

}  // namespace
}  // namespace mv
