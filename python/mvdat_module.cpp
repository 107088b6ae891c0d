// mvdat_module.cpp: the Python module mvdat, the core's name list, archive reader and unpack for scripts.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/error.h"
#include "core/glob.h"
#include "core/hash_index.h"
#include "core/hash_text.h"
#include "core/list_archive.h"
#include "core/messages.h"
#include "mvlib/mvlib.h"
#include "core/name_base.h"
#include "platform/system.h"
#include "core/unpack.h"

namespace py = pybind11;

namespace {

// A Name from Python: bytes as they stand; a str as Latin-1, one byte per code point from
// U+0000 to U+00FF, the mapping `mvdat list --json` writes, so a Name read there hashes back
// to its entry. A zero byte would end the Name early, so it is refused.
std::string NameBytes(const py::handle& name) {
  std::string bytes;
  if (py::isinstance<py::bytes>(name)) {
    bytes = name.cast<std::string>();
  } else if (py::isinstance<py::str>(name)) {
    py::object encoded = py::reinterpret_steal<py::object>(PyUnicode_AsLatin1String(name.ptr()));
    if (!encoded) throw py::error_already_set();
    bytes = encoded.cast<std::string>();
  } else {
    throw py::type_error("a name is bytes or str");
  }
  if (bytes.find('\0') != std::string::npos) throw py::value_error("a name holds no zero byte");
  return bytes;
}

// A path as the file system takes it: str and path objects through os.fsencode. A zero byte
// is refused, as Python's own open refuses it: the system would end the path there and open
// or write another file than the one named.
std::string PathBytes(const py::handle& path) {
  const std::string bytes = py::module_::import("os").attr("fsencode")(path).cast<std::string>();
  if (bytes.find('\0') != std::string::npos) throw py::value_error("embedded null byte");
  return mv::FullPath(bytes);
}

class PyNameList {
 public:
  // bytes: the list's content; anything else: the path of a name list file.
  explicit PyNameList(const py::object& source) {
    auto base = std::make_shared<mv::NameBase>();
    if (py::isinstance<py::bytes>(source)) {
      base->names = mv::NameList::FromBytes(source.cast<std::string>());
      py::gil_scoped_release unlocked;
      base->index = mv::HashIndex::Build(base->names);
    } else {
      const std::string path = PathBytes(source);
      py::gil_scoped_release unlocked;
      *base = mv::LoadNameList(*mv::NewSystemFileSystem(), path);
    }
    base_ = std::move(base);
  }
  PyNameList() : base_(std::make_shared<mv::NameBase>()) {}

  const mv::NameBase& Base() const { return *base_; }
  std::shared_ptr<const mv::NameBase> Shared() const { return base_; }

 private:
  std::shared_ptr<const mv::NameBase> base_;
};

// names=None is no list: every entry gets the unknown-name form.
PyNameList NamesFrom(const py::object& names) {
  if (names.is_none()) return PyNameList();
  if (py::isinstance<PyNameList>(names)) return names.cast<PyNameList>();
  return PyNameList(names);
}

struct PyEntry {
  std::uint32_t index;  // place in the table, from 0
  mv::ArchiveEntry entry;
  std::string name;
  bool known;
  const std::string* archive;  // the path of the archive whose table holds it
};

class PyArchive {
 public:
  PyArchive(const py::object& path, const py::object& names) : path_(PathBytes(path)) {
    const PyNameList list = NamesFrom(names);
    const mv::NameBase& base = list.Base();
    py::gil_scoped_release unlocked;
    fs_ = mv::NewSystemFileSystem();
    auto each = [&](const mv::ArchiveEntry& e, const std::string& name) {
      entries_.push_back({static_cast<std::uint32_t>(entries_.size()), e, name, base.Knows(e.name_hash), &path_});
    };
    if (mv::ListArchive(path_, base, *fs_, each) == mv::ArchiveStatus::kInvalid) throw mv::Error(mv::kInvalidArchive);
    file_ = fs_->OpenArchive(path_);
  }

  std::size_t Size() const { return entries_.size(); }
  const PyEntry& At(std::ptrdiff_t k) const {
    if (k < 0) k += static_cast<std::ptrdiff_t>(entries_.size());
    if (k < 0 || static_cast<std::size_t>(k) >= entries_.size()) throw py::index_error("no such entry");
    return entries_[static_cast<std::size_t>(k)];
  }
  const std::vector<PyEntry>& Entries() const { return entries_; }

  py::bytes Read(const PyEntry& entry) {
    if (!file_) throw py::value_error("the archive is closed");
    // Another archive's entry names a range of that archive: here it would read other bytes.
    if (entry.archive != &path_)
      throw py::value_error("entry " + std::to_string(entry.index) + " is of the archive \"" + *entry.archive +
                            "\", not of \"" + path_ + "\"");
    std::string bytes;
    {
      py::gil_scoped_release unlocked;
      bytes = mv::ReadEntryBytes(*file_, entry.entry);
    }
    return py::bytes(bytes);
  }
  void Close() { file_.reset(); }

 private:
  std::string path_;
  std::unique_ptr<mv::FileSystem> fs_;
  std::unique_ptr<mv::ReadableFile> file_;
  std::vector<PyEntry> entries_;
};

// A script sees the outcome in the summary and errors as exceptions, so nothing is shown.
class SilentView final : public mv::UnpackView {
 public:
  void SetCaption(const std::string&) override {}
  void SetCurrentName(const std::string&) override {}
  void ClearRows() override {}
  void AppendRow(const mv::ArchiveEntry&, const std::string&) override {}
  void ShowMessage(std::string_view, std::string_view, mv::MessageIcon) override {}
  void ProcessEvents() override {}
  bool ShouldRefresh() override { return false; }
};

std::vector<std::string> GlobsFrom(const py::object& only) {
  std::vector<std::string> globs;
  if (only.is_none()) return globs;
  if (py::isinstance<py::str>(only) || py::isinstance<py::bytes>(only)) return {NameBytes(only)};
  for (const py::handle& glob : only) globs.push_back(NameBytes(glob));
  return globs;
}

mv::UnpackSummary Unpack(const py::object& archive, const py::object& dest, const py::object& names,
                         const py::object& only) {
  mv::GlobSet globs(GlobsFrom(only));
  mv::UnpackRequest request{PathBytes(archive), dest.is_none() ? std::string() : PathBytes(dest), {}};
  request.include = globs.Filter();
  const PyNameList list = NamesFrom(names);
  mv::UnpackSummary summary;
  py::gil_scoped_release unlocked;
  std::unique_ptr<mv::FileSystem> fs = mv::NewSystemFileSystem();
  SilentView view;
  if (mv::RunUnpack(request, list.Base(), *fs, view, summary) == mv::ArchiveStatus::kInvalid)
    throw mv::Error(mv::kInvalidArchive);
  // As mvdat unpack does, a pattern that matched no entry is an error once the rest is written.
  if (const std::vector<std::string> errors = globs.UnmatchedErrors(); !errors.empty())
    throw mv::Error(mv::JoinedErrorsText(errors));
  return summary;
}

}  // namespace

PYBIND11_MODULE(mvdat, m) {
  m.doc() = "Morvane .DAT archives: the name hash, name lists, reading and unpacking archives.";
  py::register_exception<mv::Error>(m, "Error");

  m.def(
      "gethash", [](const py::handle& name, std::uint32_t mode) { return mv_gethash(mode, NameBytes(name).c_str()); },
      py::arg("name"), py::arg("mode") = mv::kNameHashMode,
      "The 32-bit hash of name (bytes, or str encoded as Latin-1) in mode (6: the archives' mode).");

  py::class_<PyNameList>(m, "NameList", "A name list and its hash index: every line a Name.")
      .def(py::init<const py::object&>(), py::arg("source"),
           "source: bytes, the list's content, or the path of a name list file.")
      .def("lookup", [](const PyNameList& l, std::uint32_t hash) { return py::bytes(l.Base().Lookup(hash)); },
           py::arg("hash"), "The Name of the earliest line with this hash, or b'__Unknown\\\\' + its hash text.")
      .def("__contains__", [](const PyNameList& l, std::uint32_t hash) { return l.Base().Knows(hash); })
      .def("__len__", [](const PyNameList& l) { return l.Base().names.size(); });

  py::class_<PyEntry>(m, "Entry", "One record of an archive's table, with its Name.")
      .def_readonly("index", &PyEntry::index)
      .def_property_readonly("hash", [](const PyEntry& e) { return e.entry.name_hash; })
      .def_property_readonly("offset", [](const PyEntry& e) { return e.entry.offset; })
      .def_property_readonly("size", [](const PyEntry& e) { return e.entry.size; })
      .def_property_readonly("name", [](const PyEntry& e) { return py::bytes(e.name); })
      .def_readonly("known", &PyEntry::known)
      .def("__repr__", [](const PyEntry& e) {
        return "Entry(index=" + std::to_string(e.index) + ", hash=0x" + mv::HashText(e.entry.name_hash) +
               ", offset=" + std::to_string(e.entry.offset) + ", size=" + std::to_string(e.entry.size) +
               ", name=" + py::repr(py::bytes(e.name)).cast<std::string>() + ")";
      });

  py::class_<PyArchive>(m, "Archive", "An archive's entries in table order, and their bytes.")
      .def(py::init<const py::object&, const py::object&>(), py::arg("path"), py::arg("names") = py::none())
      .def("__len__", &PyArchive::Size)
      .def("__getitem__", &PyArchive::At, py::return_value_policy::reference_internal)
      .def(
          "__iter__", [](const PyArchive& a) { return py::make_iterator(a.Entries().begin(), a.Entries().end()); },
          py::keep_alive<0, 1>())
      .def("read", &PyArchive::Read, py::arg("entry"), "The bytes of entry.")
      .def("read", [](PyArchive& a, std::ptrdiff_t k) { return a.Read(a.At(k)); }, py::arg("index"))
      .def("close", &PyArchive::Close)
      .def("__enter__", [](PyArchive& a) -> PyArchive& { return a; }, py::return_value_policy::reference)
      .def("__exit__", [](PyArchive& a, const py::args&) { a.Close(); });

  py::class_<mv::UnpackSummary>(m, "UnpackSummary", "What an unpack did.")
      .def_readonly("listed", &mv::UnpackSummary::listed)
      .def_readonly("written", &mv::UnpackSummary::written)
      .def_readonly("skipped", &mv::UnpackSummary::skipped)
      .def_readonly("shared_name", &mv::UnpackSummary::shared_name)
      .def_readonly("bytes_written", &mv::UnpackSummary::bytes_written);

  m.def("unpack", &Unpack, py::arg("archive"), py::arg("dest") = py::none(), py::arg("names") = py::none(),
        py::arg("only") = py::none(),
        "Writes every entry of archive as `mvdat unpack` does: into dest, or the folder named after the\n"
        "archive beside it; existing files are left as they are; only: globs, as --only takes them (one\n"
        "that matches no entry raises Error once the rest is written).");
}
