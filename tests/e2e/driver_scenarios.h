// driver_scenarios.h: the end-to-end scenarios, each one use of the window program from its
// start to its end, and the helpers they share.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/driver_app.h"
#include "tests/e2e/driver_fixtures.h"

namespace e2e {

inline constexpr std::string_view kProgramTitle = "Morvane DAT Unpacker";
inline constexpr std::string_view kVersionText = "v0.0.2a [r4]";
inline constexpr std::string_view kUnpackedText = "DAT Archive Successfully Unpacked.";
// The file by which a run holds its output folder: opened without sharing for the run.
inline constexpr std::string_view kLockName = ".mvdat-lock";

// A way a person quits the program: how, a word for the files of its scenario, and the deed.
struct QuitWay {
  std::string_view how;
  std::string_view tag;
  void (*quit)(const App&);
};
// File > Exit and the close button.
extern const QuitWay kQuitWays[2];

// The name list that most scenarios place beside the program.
const std::vector<std::string>& StandardNames();

// Starts the program of a release copy and waits for its main window.
App StartApp(const Environment& env, const std::string& exe);
// Writes an archive into the scratch folder's archives folder and returns its full path.
std::string WriteArchive(const Environment& env, const std::string& file_name, std::string_view bytes);
// The folder that the window unpacks an archive into: beside it, named after it.
std::string OutputFolderOf(const std::string& archive);
// The last component of a full path.
std::string FileNameOf(const std::string& path);
// The caption while, and after, the window unpacks entry of count.
std::string ProgressCaption(const std::string& archive, std::size_t entry, std::size_t count);
// Opens the archive through File > Open and waits for the box that ends the command.
Box OpenAndWaitBox(const App& app, const std::string& archive, std::string_view title,
                   milliseconds timeout = kUnpackTimeout);
// The standard error box's text: prefix, then the system's reason and one closing ".".
void ExpectErrorText(const Box& box, std::string_view prefix);
// Types into the hash calculator and fails unless the result field shows expected.
void ExpectCalculator(const App& app, std::string_view typed, std::string_view expected);

void TestStart(const Environment& env);
void TestUnpack(const Environment& env);
void TestInvalidArchive(const Environment& env);
void TestCreateError(const Environment& env);
void TestScaledLayout(const Environment& env);
void TestMinimise(const Environment& env);
void TestRowEdit(const Environment& env);
void TestCalculator(const Environment& env);
void TestAbout(const Environment& env);
void TestExitDuringUnpack(const Environment& env);
void TestWithoutNameList(const Environment& env);
void TestReadError(const Environment& env);
void TestWaitForOtherRun(const Environment& env);
void TestQuitWhileWaiting(const Environment& env);
void TestFolderLink(const Environment& env);
void TestReleaseZip(const Environment& env);

}  // namespace e2e
