// win32_mvlib_dll_test.cpp: MVLib.dll as a program finds it at run time: loaded by name, its one
// export found by name and by ordinal, called with the caller removing the arguments.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using GetHash = std::uint32_t(__cdecl*)(std::uint32_t mode, const char* name);

// GetProcAddress gives every export one pointer type; void (*)() is the neutral step between.
GetHash AsGetHash(FARPROC address) { return reinterpret_cast<GetHash>(reinterpret_cast<void (*)()>(address)); }

// The library, loaded by name from the program's folder as the system's loader finds it.
class MvLibDll : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { module_ = ::LoadLibraryA("MVLib.dll"); }
  static void TearDownTestSuite() {
    if (module_ != nullptr) ::FreeLibrary(module_);
    module_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(module_, nullptr) << "LoadLibraryA(\"MVLib.dll\") failed with " << ::GetLastError();
    get_hash_ = AsGetHash(::GetProcAddress(module_, "mv_gethash"));
    ASSERT_NE(get_hash_, nullptr);
  }

  static HMODULE module_;
  GetHash get_hash_ = nullptr;
};

HMODULE MvLibDll::module_ = nullptr;

TEST_F(MvLibDll, OrdinalOneIsTheOnlyExportAndCarriesNoDecoration) {
  EXPECT_EQ(AsGetHash(::GetProcAddress(module_, MAKEINTRESOURCEA(1))), get_hash_);
  EXPECT_EQ(::GetProcAddress(module_, MAKEINTRESOURCEA(2)), nullptr);
  for (const char* decorated : {"_mv_gethash", "mv_gethash@8", "_mv_gethash@8", "DllMain", "DllMain@12"})
    EXPECT_EQ(::GetProcAddress(module_, decorated), nullptr) << decorated;
}

TEST_F(MvLibDll, WorkedExamplesAgreeThroughTheDll) {
  struct Case {
    const char* name;
    std::uint32_t mode;
    std::uint32_t hash;
  };
  const Case cases[] = {
      {"", 0, 0x00000000},           {"", 1, 0x00000000},           {"", 2, 0x71E315B1},
      {"", 6, 0x71E315B1},           {"abc", 0, 0x20011A24},        {"abc", 1, 0xFFFB2A12},
      {"abc", 2, 0xFD7336B4},        {"abc", 6, 0xDD92DD8E},        {"ABC", 0, 0x20011A24},
      {"ABC", 1, 0xFFFB2A12},        {"ABC", 2, 0xFD7336B4},        {"ABC", 6, 0xDD92DD8E},
      {"a.b\\c", 0, 0x20011A24},     {"a.b\\c", 1, 0xFFFB2A12},     {"a.b\\c", 2, 0xFD7336B4},
      {"a.b\\c", 6, 0xDD92DD8E},     {"x", 0, 0x0000001C},          {"x", 1, 0xFFFFC7C8},
      {"x", 2, 0xD4922DB2},          {"x", 6, 0x6A324205},          {"x(ps2)", 0, 0xC4CCC019},
      {"x(ps2)", 1, 0xF6626B7C},     {"x(ps2)", 2, 0x29C2333D},     {"x(ps2)", 6, 0x6A324205},
      {"x(gc)", 0, 0xE5193821},      {"x(gc)", 1, 0xFC76E674},      {"x(gc)", 2, 0x98E7F07C},
      {"x(gc)", 6, 0x6A324205},      {"x(gc)(ps2)", 0, 0xB3713081}, {"x(gc)(ps2)", 1, 0x0170C014},
      {"x(gc)(ps2)", 2, 0xA53AB809}, {"x(gc)(ps2)", 6, 0x6A324205}, {"x(ps2)(gc)", 0, 0xC0D91A41},
      {"x(ps2)(gc)", 1, 0xF6E59EA4}, {"x(ps2)(gc)", 2, 0x6B3C00C5}, {"x(ps2)(gc)", 6, 0xE089A3EC},
      {"abc", 3, 0x20011A24},        {"abc", 7, 0xED8D5143},        {"abc", 24, 0x1670F65C},
      {"abc", 26, 0x7BDA97BC},
  };
  for (const Case& c : cases)
    EXPECT_EQ(get_hash_(c.mode, c.name), c.hash) << "\"" << c.name << "\" in mode " << c.mode;
}

// Calls fn(mode, name) with the arguments pushed by hand and gives back how far the stack
// pointer moved across the call: 0 when the function leaves the arguments to its caller (a
// plain ret), 8 when it removed them itself (ret 8).
std::uint32_t BytesRemovedByCallee(GetHash fn, std::uint32_t mode, const char* name, std::uint32_t& result) {
  std::uint32_t before = 0;
  std::uint32_t after = 0;
  asm volatile(
      "movl %%esp, %%esi\n\t"
      "pushl %[name]\n\t"
      "pushl %[mode]\n\t"
      "call *%[fn]\n\t"
      "movl %%esp, %%edi\n\t"
      "movl %%esi, %%esp\n\t"
      // mode and name ride in ecx and edx, which the call may overwrite.
      : "=a"(result), "=&S"(before), "=&D"(after), [mode] "+c"(mode), [name] "+d"(name)
      : [fn] "b"(fn)
      : "memory", "cc");
  return (after + 8) - before;
}

TEST_F(MvLibDll, CallerRemovesTheArguments) {
  std::uint32_t result = 0;
  EXPECT_EQ(BytesRemovedByCallee(get_hash_, 6, "abc", result), 0u);
  EXPECT_EQ(result, 0xDD92DD8Eu);
}

// The measure itself: a function that removes its own arguments (ret 8) is told apart.
std::uint32_t __stdcall RemovesItsArguments(std::uint32_t mode, const char* name) {
  return mode + static_cast<unsigned char>(name[0]);
}

TEST(CallingConvention, CalleeThatRemovesItsArgumentsIsSeen) {
  std::uint32_t result = 0;
  EXPECT_EQ(BytesRemovedByCallee(reinterpret_cast<GetHash>(reinterpret_cast<void (*)()>(&RemovesItsArguments)), 6, "a", result), 8u);
  EXPECT_EQ(result, 6u + 'a');
}

}  // namespace
