// temporary_name_test.cpp: the temporaries' name form is read back only where it is exact.
#include "core/temporary_name.h"

#include <gtest/gtest.h>

namespace mv {
namespace {

TEST(TemporaryName, FormedNamesAreReadBack) {
  EXPECT_EQ(TemporaryFileName(4321, 0x0123456789abcdefULL), ".mvdat-4321-0123456789abcdef.tmp");
  EXPECT_EQ(TemporaryFileWriter(TemporaryFileName(4321, 0xfULL)), 4321u);
}

TEST(TemporaryName, NamesOfOtherFormsHaveNoWriter) {
  const char* const others[] = {
      ".mvdat-4321-0123456789abcde.tmp",    // 15 digits
      ".mvdat-4321-0123456789abcdef0.tmp",  // 17 digits
      ".mvdat-4321-0123456789ABCDEF.tmp",   // not the form's case
      ".mvdat--0123456789abcdef.tmp",       // no process id
      ".mvdat-0-0123456789abcdef.tmp",      // no process has id 0
      ".mvdat-43x1-0123456789abcdef.tmp",
      ".mvdat-4321-0123456789abcdef.tmp~",
      "mvdat-4321-0123456789abcdef.tmp",
      ".mvdat-4321-0123456789abcdef",
  };
  for (const char* name : others) EXPECT_FALSE(TemporaryFileWriter(name)) << name;
}

TEST(TemporaryName, FolderNamesAreReadBackAndNoFileNameIsOne) {
  EXPECT_EQ(TemporaryFolderName(4321), ".mvdat-4321.tmp");
  EXPECT_EQ(TemporaryFolderWriter(TemporaryFolderName(4321)), 4321u);
  const char* const others[] = {
      ".mvdat-4321-0123456789abcdef.tmp",  // a temporary file's
      ".mvdat-.tmp",
      ".mvdat-0.tmp",
      ".mvdat-+4321.tmp",
      ".mvdat-43x1.tmp",
      ".mvdat-4321.tmp~",
      ".mvdat-lock",
  };
  for (const char* name : others) EXPECT_FALSE(TemporaryFolderWriter(name)) << name;
  EXPECT_FALSE(TemporaryFileWriter(TemporaryFolderName(4321)));
}

}  // namespace
}  // namespace mv
