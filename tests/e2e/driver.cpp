// driver.cpp: the end-to-end test driver. Runs every scenario against the real window
// program in the same (virtual) desktop, reports each one and closes with "N passed, M failed".
//
// usage: mv_e2e_driver --bin DIR --mvdat EXE --work DIR --shots DIR [--links DIR] [--release DIR]
//                      [--only NAME]...
//        mv_e2e_driver --bin DIR --work DIR --time-unpack ARCHIVE --names LIST
// The second form runs no scenario: it times one unpack of ARCHIVE through the window.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/e2e/driver_scenarios.h"
#include "tests/e2e/driver_timing.h"

namespace e2e {
namespace {

// Runs a fixed table of named scenarios one after another in a single process and turns the
// results into console lines and an exit status. main hands over to Run, which fills an
// Environment from the options and then either times one unpack or walks the table. A scenario
// reports failure by throwing: Run catches std::exception around each one, so later scenarios
// still get their turn, while exceptions that leave Run end in main as a setup failure.
struct Scenario {
  std::string_view name;
  void (*run)(const Environment&);
};

// Table order is both the order of running and the order in the usage text. --only picks entries
// out of it but never reorders them.
constexpr Scenario kScenarios[] = {
    {"start", TestStart},
    {"scaled-layout", TestScaledLayout},
    {"minimise", TestMinimise},
    {"unpack", TestUnpack},
    {"invalid-archive", TestInvalidArchive},
    {"create-error", TestCreateError},
    {"row-edit", TestRowEdit},
    {"calculator", TestCalculator},
    {"about", TestAbout},
    {"exit-during-unpack", TestExitDuringUnpack},
    {"without-name-list", TestWithoutNameList},
    {"read-error", TestReadError},
    {"wait-for-other-run", TestWaitForOtherRun},
    {"quit-while-waiting", TestQuitWhileWaiting},
    {"folder-link", TestFolderLink},
    {"release-zip", TestReleaseZip},
};

int Usage(const char* problem) {
  std::fprintf(stderr,
               "%s\nusage: mv_e2e_driver --bin DIR --mvdat EXE --work DIR --shots DIR [--links DIR] [--release DIR]\n"
               "                     [--only NAME]...\n"
               "       mv_e2e_driver --bin DIR --work DIR --time-unpack ARCHIVE --names LIST\n"
               "scenarios:",
               problem);
  for (const Scenario& scenario : kScenarios) {
    // A string_view need not end in a null character, so the length goes along as the precision.
    std::fprintf(stderr, " %.*s", static_cast<int>(scenario.name.size()), scenario.name.data());
  }
  std::fprintf(stderr, "\n");
  return 2;
}

int Run(int argc, char** argv) {
  Environment env;
  std::vector<std::string_view> only;
  std::string timed_archive;
  std::string timed_list;
  // Each option points at the string it fills, so a match writes straight into env or the timing
  // variables. A repeated option overwrites its earlier value.
  const std::pair<std::string_view, std::string*> paths[] = {
      {"--bin", &env.bin},   {"--mvdat", &env.mvdat}, {"--work", &env.work},
      {"--shots", &env.shots}, {"--links", &env.links}, {"--release", &env.release},
      {"--time-unpack", &timed_archive},
      {"--names", &timed_list}};
  // Options are read in pairs, and a last option without a value is left unread here. With argc 4
  // (program, --bin, DIR, --work) the loop ends at i = 3, and the even argc then leads to the
  // usage text.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view option = argv[i];
    const auto path =
        std::find_if(std::begin(paths), std::end(paths), [&](const auto& p) { return p.first == option; });
    if (path != std::end(paths)) {
      *path->second = argv[i + 1];
    } else if (option == "--only") {
      only.push_back(argv[i + 1]);
    } else {
      return Usage("unknown option");
    }
  }
  if (argc % 2 == 0 || env.bin.empty() || env.work.empty()) return Usage("missing option");
  // Either timing option selects the second form, so giving just one of them is reported instead
  // of starting the scenarios.
  if (!timed_archive.empty() || !timed_list.empty()) {
    if (timed_archive.empty() || timed_list.empty() || !only.empty()) return Usage("--time-unpack takes --names alone");
    MakeFolder(env.work);
    try {
      TimeUnpack(env, timed_archive, timed_list);
    } catch (const std::exception& error) {
      std::printf("e2e: timed unpack failed: %s\n", error.what());
      return 1;
    }
    return 0;
  }
  // Checked only now because the timing form above needs neither of these.
  if (env.mvdat.empty() || env.shots.empty()) return Usage("missing option");
  MakeFolder(env.work);
  MakeFolder(env.shots);

  int passed = 0;
  int failed = 0;
  for (const Scenario& scenario : kScenarios) {
    if (!only.empty() && std::find(only.begin(), only.end(), scenario.name) == only.end()) continue;
    const std::string name(scenario.name);
    std::printf("[ RUN      ] %s\n", name.c_str());
    // Flushed before the scenario starts, so that its name is already out if the scenario hangs or
    // takes the driver down.
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    std::string failure;
    try {
      scenario.run(env);
    } catch (const std::exception& error) {
      failure = error.what();
    }
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    if (failure.empty()) {
      ++passed;
      std::printf("[       OK ] %s (%lld ms)\n", name.c_str(), static_cast<long long>(ms));
    } else {
      ++failed;
      std::printf("[  FAILED  ] %s (%lld ms): %s\n", name.c_str(), static_cast<long long>(ms), failure.c_str());
    }
    std::fflush(stdout);
  }
  std::printf("e2e: %d passed, %d failed\n", passed, failed);
  std::fflush(stdout);
  // A run that passed nothing is a failure too: an --only name that matches no scenario gives "0
  // passed, 0 failed" and status 1.
  return failed == 0 && passed > 0 ? 0 : 1;
}

}  // namespace
}  // namespace e2e

int main(int argc, char** argv) {
  try {
    return e2e::Run(argc, argv);
  } catch (const std::exception& error) {
    std::printf("e2e: setup failed: %s\n", error.what());
    return 1;
  }
}
