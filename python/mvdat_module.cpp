// mvdat_module.cpp: the Python module mvdat._mvdat, the core's name list, archive reader, unpack
// and repack for scripts; the package mvdat (python/mvdat/) shows it with its type stubs.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>
#include <string>
#include <unordered_map>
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
#include "core/repack.h"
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
    // The bytes are taken as they are, with no decoding, so a Name in a double-byte code page
    // comes through unchanged.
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
  // os.fsencode is Python code and may call the object's __fspath__, so this must run while the
  // interpreter lock is held. The callers below turn their paths into bytes before they release
  // it. An argument that is neither str, bytes nor a path object raises TypeError here.
  const std::string bytes = py::module_::import("os").attr("fsencode")(path).cast<std::string>();
  if (bytes.find('\0') != std::string::npos) throw py::value_error("embedded null byte");
  return mv::FullPath(bytes);
}

// Holds a name list and its index behind a shared pointer to const. A copy shares the same base,
// so passing a list by value costs no reload, and a base in use lives on even if the script drops
// its NameList object meanwhile.
class PyNameList {
 public:
  // bytes: the list's content; anything else: the path of a name list file.
  explicit PyNameList(const py::object& source) {
    // Filled through a pointer to non-const, then moved into base_ as const once complete. If
    // loading throws, the constructor fails and no half-built list reaches the script.
    auto base = std::make_shared<mv::NameBase>();
    if (py::isinstance<py::bytes>(source)) {
      // The cast copies the content out of the Python object, so it must come before the lock is
      // released. The index is built afterwards, from names already in their place in the base.
      base->names = mv::NameList::FromBytes(source.cast<std::string>());
      py::gil_scoped_release unlocked;
      base->index = mv::HashIndex::Build(base->names);
    } else {
      // Converted before the release below, because PathBytes calls into Python; the loading
      // itself needs no Python object and can run beside other threads.
      const std::string path = PathBytes(source);
      py::gil_scoped_release unlocked;
      *base = mv::LoadNameList(*mv::NewSystemFileSystem(), path);
    }
    base_ = std::move(base);
  }
  // An empty base, for names=None. Scripts can't reach this constructor: the binding offers just
  // the one that takes a source.
  PyNameList() : base_(std::make_shared<mv::NameBase>()) {}

  // The reference is good while this object or a copy of it lives, so callers keep their
  // PyNameList in a local variable for the whole run.
  const mv::NameBase& Base() const { return *base_; }
  std::shared_ptr<const mv::NameBase> Shared() const { return base_; }

 private:
  std::shared_ptr<const mv::NameBase> base_;
};

// names=None is no list: every entry gets the unknown-name form.
PyNameList NamesFrom(const py::object& names) {
  if (names.is_none()) return PyNameList();
  // Tested before the constructor is tried, which would take a NameList for a path. The copy
  // shares the base, so a script that opens many archives with one NameList loads and hashes the
  // list once.
  if (py::isinstance<PyNameList>(names)) return names.cast<PyNameList>();
  return PyNameList(names);
}

// One table record as a script sees it. Entries live in the vector of their PyArchive, and archive
// holds the address of that object's path_, which Read uses as the mark of the owner.
struct PyEntry {
  std::uint32_t index;  // place in the table, from 0
  mv::ArchiveEntry entry;
  std::string name;
  // False when the list has no line with this entry's hash.
  bool known;
  const std::string* archive;  // the path of the archive whose table holds it
};

// The table is read once, in the constructor, and entries_ doesn't change after that. Python's
// Entry objects, the iterators and the positions in by_name_ all rely on this. Since each entry
// carries the address of path_, the object must also stay where it was constructed.
class PyArchive {
 public:
  PyArchive(const py::object& path, const py::object& names) : path_(PathBytes(path)), shown_path_(py::str(path)) {
    // Keeps the name base alive while the listing below works through the reference to it.
    const PyNameList list = NamesFrom(names);
    const mv::NameBase& base = list.Base();
    // From here to the end of the constructor the code works on C++ data alone, the callback
    // included; nothing below may touch a Python object.
    py::gil_scoped_release unlocked;
    fs_ = mv::NewSystemFileSystem();
    auto each = [&](const mv::ArchiveEntry& e, const std::string& name) {
      // The index is the number of entries stored so far, taken before this one is added: the
      // first gets 0, the second 1.
      entries_.push_back({static_cast<std::uint32_t>(entries_.size()), e, name, base.Knows(e.name_hash), &path_});
    };
    // Thrown without the interpreter lock, but unwinding destroys unlocked first and so takes the
    // lock back before pybind11 turns the error into a Python exception. Unpack relies on the same
    // order.
    if (mv::ListArchive(path_, base, *fs_, each) == mv::ArchiveStatus::kInvalid) throw mv::Error(mv::kInvalidArchive);
    // Opened once the listing is done, and held for Read until Close or the end of the object. On
    // Windows an archive is opened with no other opener, so meanwhile other programs can't open
    // it.
    file_ = fs_->OpenArchive(path_);
    // By Name, the first entry of the Name wins, as it does in an unpack.
    for (const PyEntry& e : entries_) by_name_.emplace(e.name, e.index);
  }

  std::size_t Size() const { return entries_.size(); }
  // Counts from the end for a negative k, as Python sequences do. With 5 entries, -1 becomes 4,
  // while -6 becomes -1 and raises IndexError, as 5 does.
  const PyEntry& At(std::ptrdiff_t k) const {
    if (k < 0) k += static_cast<std::ptrdiff_t>(entries_.size());
    if (k < 0 || static_cast<std::size_t>(k) >= entries_.size()) throw py::index_error("no such entry");
    return entries_[static_cast<std::size_t>(k)];
  }
  const PyEntry& Named(const py::handle& name) const {
    const auto found = by_name_.find(NameBytes(name));
    if (found == by_name_.end()) {
      // The KeyError carries the script's own key object, not its converted bytes, as a dict's
      // would. error_already_set then picks up the error just set and carries it through the C++
      // frames.
      PyErr_SetObject(PyExc_KeyError, name.ptr());
      throw py::error_already_set();
    }
    return entries_[found->second];
  }
  const std::vector<PyEntry>& Entries() const { return entries_; }
  // Quotes the path by Python's repr, so it needs the interpreter lock. After Close the count
  // still stands and ", closed" is added.
  std::string Repr() const {
    return "<mvdat.Archive " + py::repr(py::str(shown_path_)).cast<std::string>() + ", " +
           std::to_string(entries_.size()) + " entries" + (file_ ? "" : ", closed") + ">";
  }

  // Owners are compared by address, not by path text: an entry from a second Archive object on the
  // same file is refused too. The message reads the other archive's path through the entry, which
  // is valid because a Python Entry keeps its archive alive.
  py::bytes Read(const PyEntry& entry) {
    if (!file_) throw py::value_error("the archive is closed");
    // Another archive's entry names a range of that archive: here it would read other bytes.
    if (entry.archive != &path_)
      throw py::value_error("entry " + std::to_string(entry.index) + " is of the archive \"" + *entry.archive +
                            "\", not of \"" + path_ + "\"");
    // Declared outside the block so that it outlives the unlocked stretch. The Python bytes object
    // below may be created only once the lock is held again.
    std::string bytes;
    {
      py::gil_scoped_release unlocked;
      bytes = mv::ReadEntryBytes(*file_, entry.entry);
    }
    return py::bytes(bytes);
  }
  // Lets go of the file but keeps the entries, so len, indexing and iteration still work while
  // Read raises ValueError. A second call finds a null pointer and does nothing, as when close()
  // is called inside a with block.
  void Close() { file_.reset(); }

 private:
  std::string path_;
  std::string shown_path_;  // as the script gave it
  // Declared before file_, because members are destroyed in reverse order: the open file goes
  // first, then the file system that opened it.
  std::unique_ptr<mv::FileSystem> fs_;
  std::unique_ptr<mv::ReadableFile> file_;
  std::vector<PyEntry> entries_;
  // Holds positions in entries_, filled in table order; emplace leaves an existing key alone,
  // which is how the first entry of a Name wins.
  std::unordered_map<std::string, std::uint32_t> by_name_;
};

// A script sees the outcome in the summary and errors as exceptions, so nothing is shown.
class SilentView final : public mv::UnpackView {
 public:
  // RunUnpack calls the view while the interpreter lock is released, so code put into these
  // methods must not touch Python objects without taking the lock first.
  void SetCaption(const std::string&) override {}
  void SetCurrentName(const std::string&) override {}
  void ClearRows() override {}
  void AppendRow(const mv::ArchiveEntry&, const std::string&) override {}
  void ShowMessage(std::string_view, std::string_view, mv::MessageIcon) override {}
  void ProcessEvents() override {}
  bool ShouldRefresh() override { return false; }
};

// Turns the only argument into patterns: None gives an empty list, a single str or bytes one
// pattern, and another iterable one pattern per item. An object that can't be iterated raises
// Python's TypeError.
std::vector<std::string> GlobsFrom(const py::object& only) {
  std::vector<std::string> globs;
  if (only.is_none()) return globs;
  // Must come before the loop, since a str is iterable itself: "*.txt" would turn into the five
  // patterns "*", ".", "t", "x" and "t". The items of a bytes object are ints, which NameBytes
  // would refuse.
  if (py::isinstance<py::str>(only) || py::isinstance<py::bytes>(only)) return {NameBytes(only)};
  for (const py::handle& glob : only) globs.push_back(NameBytes(glob));
  return globs;
}

// Converts every argument while the interpreter lock is held, then releases it for the run. The
// errors at the end are thrown after the run, so files already written stay.
mv::UnpackSummary Unpack(const py::object& archive, const py::object& dest, const py::object& names,
                         const py::object& only, bool overwrite, bool dry_run) {
  mv::GlobSet globs(GlobsFrom(only));
  // An empty output path stands for dest=None; the folder named after the archive is then used,
  // and the summary reports it in output_root.
  mv::UnpackRequest request{PathBytes(archive), dest.is_none() ? std::string() : PathBytes(dest), {}};
  // The filter comes from globs, and the same object is asked after the run which patterns matched
  // nothing. So globs must outlive the run, and a separate GlobSet wouldn't do for the second
  // step.
  request.include = globs.Filter();
  request.policy = mv::WritePolicy{overwrite, dry_run};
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

// What repack did: its counts, and the files of the folder it left out (mvdat repack's warnings).
struct PyRepackSummary {
  mv::RepackSummary counts;
  std::vector<std::string> unnamed;   // named by no entry: not added (or, with add, their hash is taken)
  std::vector<std::string> not_read;  // links and special files
};

// Follows the order of Unpack: arguments first, under the lock, then the work without it. Results
// go into plain C++ strings, because Python lists can't be made here; the bindings make them when
// a script reads the property.
PyRepackSummary Repack(const py::object& original, const py::object& folder, const py::object& new_path,
                       const py::object& names, bool add) {
  const mv::RepackRequest request{PathBytes(original), PathBytes(folder), PathBytes(new_path), add};
  const PyNameList list = NamesFrom(names);
  PyRepackSummary done;
  py::gil_scoped_release unlocked;
  std::unique_ptr<mv::FileSystem> fs = mv::NewSystemFileSystem();
  const mv::RepackPlan plan = mv::Repack(request, list.Base(), *fs);
  // Just the counts and the names are copied out of the plan; the rest of it ends with this call.
  done.counts = plan.summary;
  for (const mv::UnnamedFile& file : plan.unnamed) done.unnamed.push_back(file.name);
  for (const mv::RepackPlan::NotRead& item : plan.not_read) done.not_read.push_back(item.name);
  return done;
}

// Joins the fields as "name=value" with ", " between them. The separator depends on text being
// empty, which holds for the first field alone: kept 3 and added 1 give "kept=3, added=1".
std::string FieldsRepr(const std::vector<std::pair<const char*, std::string>>& fields) {
  std::string text;
  for (const auto& [name, value] : fields) text += (text.empty() ? "" : ", ") + std::string(name) + "=" + value;
  return text;
}

// Wraps each Name as bytes. Left to pybind11's own conversion, a std::string is decoded as UTF-8,
// and a Name with other bytes would raise UnicodeDecodeError as soon as the property was read.
py::list BytesListOf(const std::vector<std::string>& names) {
  py::list list;
  for (const std::string& name : names) list.append(py::bytes(name));
  return list;
}

std::string BytesListRepr(const std::vector<std::string>& names) {
  return py::repr(BytesListOf(names)).cast<std::string>();
}

// os.fsdecode reverses the os.fsencode of PathBytes, so the script gets a str it can pass back as
// a path. An empty output_root becomes None.
py::object FolderOf(const mv::UnpackSummary& s) {
  if (s.output_root.empty()) return py::none();
  return py::module_::import("os").attr("fsdecode")(py::bytes(s.output_root));
}

// Defines a function of the module whose docstring starts with its signature in the form that
// inspect.signature reads ("name(a, b=1)\n--\n\n"), where pybind11 would put its own.
template <typename Function, typename... Extra>
void DefWithTextSignature(py::module_& m, const char* name, Function&& function, const Extra&... extra) {
  // The options object restores the previous settings when it goes out of scope, so the switch
  // below covers this one definition and the class methods keep pybind11's own signatures.
  py::options options;
  options.disable_function_signatures();
  m.def(name, std::forward<Function>(function), extra...);
}

}  // namespace

PYBIND11_MODULE(_mvdat, m) {
  m.doc() = "Morvane .DAT archives: the name hash, name lists, reading, unpacking and repacking archives.";
  m.attr("__version__") = MV_VERSION;
  // Turns each mv::Error that leaves a bound function into the module's Error, a subclass of
  // Exception. Argument faults keep Python's own types: TypeError, ValueError, IndexError and
  // KeyError.
  py::register_exception<mv::Error>(m, "Error");

  // The string from NameBytes is a temporary that lives until the call of mv_gethash ends, so its
  // c_str() holds long enough. The arguments change places: the script gives the name first, the
  // library takes the mode first.
  DefWithTextSignature(
      m, "gethash", [](const py::handle& name, std::uint32_t mode) { return mv_gethash(mode, NameBytes(name).c_str()); },
      py::arg("name"), py::arg("mode") = mv::kNameHashMode,
      "gethash(name, mode=6)\n--\n\n"
      "The 32-bit hash of name (bytes, or str encoded as Latin-1) in mode (6: the archives' mode).");

  // Containment is asked by hash and not by Name: "h in names" takes an int. The length counts
  // lines, so two lines with the same hash count as two although lookup gives the earlier one.
  py::class_<PyNameList>(m, "NameList", "A name list and its hash index: every line a Name.")
      .def(py::init<const py::object&>(), py::arg("source"),
           "source: bytes, the list's content, or the path of a name list file.")
      .def("lookup", [](const PyNameList& l, std::uint32_t hash) { return py::bytes(l.Base().Lookup(hash)); },
           py::arg("hash"), "The Name of the earliest line with this hash, or b'__Unknown\\\\' + its hash text.")
      .def("__contains__", [](const PyNameList& l, std::uint32_t hash) { return l.Base().Knows(hash); })
      .def("__len__", [](const PyNameList& l) { return l.Base().names.size(); })
      .def("__repr__", [](const PyNameList& l) {
        return "<mvdat.NameList of " + std::to_string(l.Base().names.size()) + " lines>";
      });

  // Without a constructor here, a script gets entries from an Archive and can't make its own, so
  // the owner's address in each is set. The name is handed out as bytes because it need not be
  // valid UTF-8.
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

  // Overloads are tried in the order they are defined. __getitem__ with an int must come first,
  // since Named accepts any object and would answer an int with TypeError. reference_internal
  // hands out the entry in place, not a copy, and keeps the archive alive while the Entry lives;
  // keep_alive does the same for an iterator. __exit__ returns None, so an exception inside the
  // with block passes on.
  py::class_<PyArchive>(m, "Archive", "An archive's entries in table order, and their bytes.")
      .def(py::init<const py::object&, const py::object&>(), py::arg("path"), py::arg("names") = py::none())
      .def("__len__", &PyArchive::Size)
      .def("__getitem__", &PyArchive::At, py::arg("index"), py::return_value_policy::reference_internal)
      .def("__getitem__", &PyArchive::Named, py::arg("name"), py::return_value_policy::reference_internal,
           "By Name (bytes, or str as Latin-1): the first entry of that Name; KeyError when there is none.")
      .def(
          "__iter__", [](const PyArchive& a) { return py::make_iterator(a.Entries().begin(), a.Entries().end()); },
          py::keep_alive<0, 1>())
      .def("read", &PyArchive::Read, py::arg("entry"), "The bytes of entry.")
      .def("read", [](PyArchive& a, std::ptrdiff_t k) { return a.Read(a.At(k)); }, py::arg("index"))
      .def("close", &PyArchive::Close)
      .def("__repr__", &PyArchive::Repr)
      .def("__enter__", [](PyArchive& a) -> PyArchive& { return a; }, py::return_value_policy::reference)
      .def("__exit__", [](PyArchive& a, const py::args&) { a.Close(); });

  py::class_<mv::UnpackSummary>(m, "UnpackSummary", "What an unpack did, or with dry_run would do.")
      .def_readonly("listed", &mv::UnpackSummary::listed)
      .def_readonly("written", &mv::UnpackSummary::written)
      .def_readonly("replaced", &mv::UnpackSummary::replaced)
      .def_readonly("skipped", &mv::UnpackSummary::skipped)
      .def_readonly("shared_name", &mv::UnpackSummary::shared_name)
      .def_readonly("bytes_written", &mv::UnpackSummary::bytes_written)
      .def_property_readonly("output_folder", &FolderOf, "The folder the entries went into, ending in /.")
      .def("__repr__", [](const mv::UnpackSummary& s) {
        return "UnpackSummary(" +
               FieldsRepr({{"listed", std::to_string(s.listed)},
                           {"written", std::to_string(s.written)},
                           {"replaced", std::to_string(s.replaced)},
                           {"skipped", std::to_string(s.skipped)},
                           {"shared_name", std::to_string(s.shared_name)},
                           {"bytes_written", std::to_string(s.bytes_written)},
                           {"output_folder", py::repr(FolderOf(s)).cast<std::string>()}}) +
               ")";
      });

  // The signature in the docstring is plain text that replaces pybind11's own, so a change to the
  // arguments or defaults here must be made there by hand too. Arguments after py::kw_only() can't
  // be given by position, which prevents mixing up the two flags.
  DefWithTextSignature(m, "unpack", &Unpack, py::arg("archive"), py::arg("dest") = py::none(), py::arg("names") = py::none(),
        py::arg("only") = py::none(), py::kw_only(), py::arg("overwrite") = false, py::arg("dry_run") = false,
        "unpack(archive, dest=None, names=None, only=None, *, overwrite=False, dry_run=False)\n--\n\n"
        "Writes every entry of archive as `mvdat unpack` does: into dest, or the folder named after the\n"
        "archive beside it; existing files are left as they are unless overwrite; only: globs, as --only\n"
        "takes them (one that matches no entry raises Error once the rest is written); dry_run: nothing\n"
        "is made, the summary says what the run would do.");

  // The lists are built anew at each reading of the property, so a script that changes one leaves
  // the summary as it was.
  py::class_<PyRepackSummary>(m, "RepackSummary", "What a repack did.")
      .def_property_readonly("kept", [](const PyRepackSummary& s) { return s.counts.kept; })
      .def_property_readonly("replaced", [](const PyRepackSummary& s) { return s.counts.replaced; })
      .def_property_readonly("added", [](const PyRepackSummary& s) { return s.counts.added; })
      .def_property_readonly("bytes_written", [](const PyRepackSummary& s) { return s.counts.bytes_written; })
      .def_property_readonly("unnamed", [](const PyRepackSummary& s) { return BytesListOf(s.unnamed); },
                             "Files of the folder, by Name, that the new archive does not hold.")
      .def_property_readonly("not_read", [](const PyRepackSummary& s) { return BytesListOf(s.not_read); },
                             "Links and special files of the folder, by Name: never read.")
      .def("__repr__", [](const PyRepackSummary& s) {
        return "RepackSummary(" +
               FieldsRepr({{"kept", std::to_string(s.counts.kept)},
                           {"replaced", std::to_string(s.counts.replaced)},
                           {"added", std::to_string(s.counts.added)},
                           {"bytes_written", std::to_string(s.counts.bytes_written)},
                           {"unnamed", BytesListRepr(s.unnamed)},
                           {"not_read", BytesListRepr(s.not_read)}}) +
               ")";
      });

  // The keyword is "new", a reserved word in C++, hence new_path in the function behind it.
  // Scripts may pass it by name, so renaming it would break them.
  DefWithTextSignature(m, "repack", &Repack, py::arg("original"), py::arg("folder"), py::arg("new"), py::arg("names") = py::none(),
        py::kw_only(), py::arg("add") = false,
        "repack(original, folder, new, names=None, *, add=False)\n--\n\n"
        "Writes the archive new as `mvdat repack` does: the entries of original in their order, each\n"
        "with the bytes of its file in folder (where unpack puts it) or its original bytes; new may be\n"
        "original, replaced only once complete; add: the files no entry names become new entries.");

  // The classes show as the package's, where scripts find them.
  for (const char* name : {"Error", "NameList", "Entry", "Archive", "UnpackSummary", "RepackSummary"})
    m.attr(name).attr("__module__") = "mvdat";
}
