// app_exe_test.cpp: MVDATUnpacker.exe as Windows loads it: a GUI program that binds mv_gethash
// from MVLib.dll at load time and carries its icon, manifest and version record.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Takes the folder of the running test program, so MVDATUnpacker.exe must stand beside it:
// C:\out\tests.exe gives C:\out\MVDATUnpacker.exe. The + 1 keeps the separator; without one, npos
// + 1 is 0 and the bare file name is left.
std::string ProgramPath() {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string path(self);
  return path.substr(0, path.find_last_of("\\/") + 1) + "MVDATUnpacker.exe";
}

// The program's image, mapped but not started and with no DLL bound.
class ProgramImage : public ::testing::Test {
 protected:
  void SetUp() override {
    // Mapped as an image, not as a data file, so sections lie at their virtual addresses and an
    // RVA can be added to the base directly. The import tables also keep their content from the
    // file.
    module_ = LoadLibraryExA(ProgramPath().c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(module_, nullptr) << ProgramPath();
  }
  void TearDown() override {
    // TearDown runs even when the assertion in SetUp failed, so the handle may be null here.
    if (module_) FreeLibrary(module_);
  }

  const BYTE* Base() const { return reinterpret_cast<const BYTE*>(module_); }
  // Read as 32-bit headers whatever the file is. FileHeader lies at the same place in both
  // formats, but OptionalHeader makes sense just for a 32-bit image.
  const IMAGE_NT_HEADERS32& Headers() const {
    const auto& dos = *reinterpret_cast<const IMAGE_DOS_HEADER*>(Base());
    return *reinterpret_cast<const IMAGE_NT_HEADERS32*>(Base() + dos.e_lfanew);
  }
  // Returns a copy of the resource's bytes, or an empty string when there is none of this type,
  // name and language. Tests check the size before they read at fixed offsets.
  std::string Resource(LPCSTR type, LPCSTR name, WORD language) const {
    HRSRC found = FindResourceExA(module_, type, name, language);
    if (!found) return {};
    const char* data = static_cast<const char*>(LockResource(LoadResource(module_, found)));
    return std::string(data, SizeofResource(module_, found));
  }

  HMODULE module_ = nullptr;
};

// Works out to 0x0419, the language id the version record below must also carry.
constexpr WORD kRussian = MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT);

TEST_F(ProgramImage, IsA32BitGuiProgram) {
  EXPECT_EQ(Headers().FileHeader.Machine, IMAGE_FILE_MACHINE_I386);
  EXPECT_EQ(Headers().OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

TEST_F(ProgramImage, ImportsMvGethashFromMVLibByName) {
  const IMAGE_DATA_DIRECTORY& imports = Headers().OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  ASSERT_NE(imports.VirtualAddress, 0u);
  bool found = false;
  // The descriptors end with one whose Name is zero. DLL names are compared without regard to
  // case, as Windows does when loading.
  for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(Base() + imports.VirtualAddress); d->Name; ++d) {
    if (_stricmp(reinterpret_cast<const char*>(Base() + d->Name), "MVLib.dll") != 0) continue;
    // The name table is preferred; where a linker left it out, FirstThunk holds the same
    // references as long as nothing has been bound, which is the case in this mapping.
    const DWORD names = d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk;
    for (auto* t = reinterpret_cast<const IMAGE_THUNK_DATA32*>(Base() + names); t->u1.AddressOfData; ++t) {
      // Must come before the next line: with the ordinal flag set, the value is a number and not
      // the address of a name.
      ASSERT_FALSE(t->u1.Ordinal & IMAGE_ORDINAL_FLAG32) << "MVLib.dll is bound by name, not by ordinal";
      const auto* by_name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(Base() + t->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), "mv_gethash") == 0) found = true;
    }
  }
  EXPECT_TRUE(found);
}

TEST_F(ProgramImage, MainIconIsOne32x32ImageAt24BitsInRussian) {
  // The group is a 6-byte header, with the image count at offset 4, followed by 14 bytes per
  // image, so one image needs 20 bytes.
  const std::string group = Resource(RT_GROUP_ICON, "MAINICON", kRussian);
  ASSERT_GE(group.size(), 6u + 14u);
  WORD count = 0;
  std::memcpy(&count, group.data() + 4, 2);
  ASSERT_EQ(count, 1);
  // GRPICONDIRENTRY: width, height, colours, reserved, planes, bit count, bytes, id.
  EXPECT_EQ(static_cast<BYTE>(group[6]), 32);
  EXPECT_EQ(static_cast<BYTE>(group[7]), 32);
  WORD bits = 0, id = 0;
  // Counted from the entry's start at 6: the bit count lies 6 bytes in, at offset 12, and the id
  // 12 bytes in, at offset 18. The id then leads to the RT_ICON resource with the pixels.
  std::memcpy(&bits, group.data() + 6 + 6, 2);
  std::memcpy(&id, group.data() + 6 + 12, 2);
  EXPECT_EQ(bits, 24);
  const std::string image = Resource(RT_ICON, MAKEINTRESOURCEA(id), kRussian);
  ASSERT_GE(image.size(), sizeof(BITMAPINFOHEADER));
  BITMAPINFOHEADER header;
  std::memcpy(&header, image.data(), sizeof header);
  EXPECT_EQ(header.biWidth, 32);
  EXPECT_EQ(header.biHeight, 64);  // the colour image and its mask
  EXPECT_EQ(header.biBitCount, 24);
}

TEST_F(ProgramImage, ManifestAsksForCommonControls6AndDeclaresDpiAwareness) {
  const std::string manifest =
      Resource(RT_MANIFEST, CREATEPROCESS_MANIFEST_RESOURCE_ID, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
  ASSERT_FALSE(manifest.empty());
  // Looked for as plain text, so the order of attributes is free but their spelling and quotes
  // must match exactly.
  for (const char* part : {"name=\"Microsoft.Windows.Common-Controls\"", "version=\"6.0.0.0\"",
                           "publicKeyToken=\"6595b64144ccf1df\"", "<dpiAware>true</dpiAware>"}) {
    EXPECT_NE(manifest.find(part), std::string::npos) << part;
  }
}

std::string VersionText(const std::string& record, const char* field) {
  std::string path = std::string("\\StringFileInfo\\041904E3\\") + field;
  char* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(record.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) || !value) return "<none>";
  return std::string(value, length > 0 ? length - 1 : 0);
}

TEST(ProgramVersion, RecordInRussianCodePage1251) {
  const std::string path = ProgramPath();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::string record(size, '\0');
  ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, record.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(record.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS, 0u);
  EXPECT_EQ(fixed->dwFileVersionLS, 1u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0u);
  EXPECT_EQ(fixed->dwProductVersionLS, 1u);

  WORD* translation = nullptr;
  ASSERT_TRUE(VerQueryValueA(record.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
  // The length is in bytes: one pair of language and code page takes 4.
  ASSERT_GE(length, 4u);
  EXPECT_EQ(translation[0], 0x0419);
  EXPECT_EQ(translation[1], 1251);

  const struct {
    const char* field;
    const char* value;
  } texts[] = {
      {"FileVersion", "0.0.0.1"},        {"ProductVersion", "1.0.0.0"},
      {"FileDescription", "Morvane DAT Unpacker"}, {"CompanyName", "Morvane Modding Tools"},
      {"InternalName", ""},              {"LegalCopyright", ""},
      {"OriginalFilename", ""},          {"ProductName", ""},
  };
  for (const auto& t : texts) EXPECT_EQ(VersionText(record, t.field), t.value) << t.field;
}

}  // namespace
