// report.h: the texts that mvdat guess writes on standard error: its plan, the figures of the
// search, and what it found, merged or accepted. Each line ends in "\n".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/guess/folder_values.h"
#include "core/name_list_append.h"
#include "core/guess/plan.h"
#include "core/guess/search.h"
#include "core/guess/targets.h"

namespace mv {

// A time as "1h02m", "4m10s" or "7s".
std::string DurationText(double seconds);

// "42.0%  1.23e+09 names/s  4m10s left  85 hits  folder {dir}{word}{ext}": the figures of the
// progress line, less its bar (and of the lines of -v); seconds_left is none while no rate is
// known, at names the step under way.
std::string SearchProgressText(double fraction, double rate, std::optional<double> seconds_left, std::uint64_t hits,
                               std::string_view at);

// What the search works on: the targets, the values found and the rate measured.
std::string TargetsText(const GuessTargets& targets, const FolderValues& values, double rate);

// Which piece of the work a shard does.
std::string ShardText(const Shard& shard);

// The plan, a row a step, with the false hits expected of what runs, and the warning when
// that is more than one per target.
std::string PlanText(const GuessPlan& plan, const std::vector<Pattern>& patterns, const PlanLimits& limits);

// When no entry is left without a listed name.
std::string AllListedText(std::uint64_t entries);

// The end of a search: what it tried and found, and how many of its hits are likely false.
std::string SearchSummaryText(const PlanOutcome& outcome, double seconds, std::size_t target_count,
                              double false_hits_per_target);

// The hits of lower score that the search found but did not keep.
std::string NotKeptText(std::uint64_t dropped);

// What --merge ranked, from how many files.
std::string MergedText(const std::vector<RankedHit>& ranked, std::size_t files);

// What --accept appended to the list, and the names it left out.
std::string AcceptedText(const AppendOutcome& outcome, std::string_view list);

// What --session says: a run resumed after the pieces that one before it did, the pieces kept
// after each; a file that is no session, or the session of another search (other archives,
// lists or options).
std::string ResumedText(std::size_t done, std::size_t pieces, std::string_view file);
std::string SessionKeptText(std::size_t done, std::size_t pieces, std::string_view file);
std::string NoSessionText(std::string_view file);
std::string OtherSearchSessionText(std::string_view file);

}  // namespace mv
