// report.cpp: the texts of mvdat guess's report.
#include "core/guess/report.h"

#include <cstdio>

#include "core/messages.h"

namespace mv {

namespace {

// Three significant digits, two for the very large and the very small.
std::string Figure(double value) {
  char text[32];
  // Zero fails both tests and prints as "0"; without value > 0 it would count as very small.
  // 1234567 gives "1.2e+06" and 0.5 gives "0.5", while 1234 already turns to "1.23e+03", as %.3g
  // does from four digits before the point.
  std::snprintf(text, sizeof text, value >= 1e6 || (value > 0 && value < 1e-3) ? "%.2g" : "%.3g", value);
  return text;
}

// The test comes before any rounding: DurationText would turn 0.3 into "0s" and 0.7 into "1s", and
// both read "<1s" here.
std::string StepTime(double seconds) { return seconds < 1 ? "<1s" : DurationText(seconds); }

// The hashes among ranked, which holds each hash's hits together.
std::size_t HashesOf(const std::vector<RankedHit>& ranked) {
  std::size_t hashes = 0;
  // A hash counts where its run of hits starts: hashes A, A, B give 2. The hits of one hash must
  // stand side by side, or it would count once for each run.
  for (std::size_t i = 0; i < ranked.size(); ++i) hashes += i == 0 || ranked[i - 1].hash != ranked[i].hash;
  return hashes;
}

// The values go straight to snprintf's variable arguments, so each must have the exact type its
// conversion names: a std::string goes in as c_str(), a 64-bit count cast to match %llu.
template <typename... Values>
std::string Formatted(const char* format, Values... values) {
  // With no buffer, snprintf writes nothing and returns the length that the text needs, without
  // its terminator.
  const int size = std::snprintf(nullptr, 0, format, values...);
  std::string text(static_cast<std::size_t>(size), '\0');
  // The size passed counts the terminator, which lands on the string's own closing null; without
  // the + 1 the last character would be cut.
  std::snprintf(text.data(), text.size() + 1, format, values...);
  return text;
}

// The whole search's time: tenths of a second below a minute, to be held against the summary's.
std::string SearchTime(double seconds) { return seconds < 60 ? Formatted("%.1fs", seconds) : DurationText(seconds); }

}  // namespace

std::string DurationText(double seconds) {
  // Rounding to whole seconds comes before the split into units, so 59.6 becomes 60 and reads
  // "1m00s", not "60s".
  const auto s = static_cast<long long>(seconds + 0.5);
  // From an hour on the seconds are dropped: 3725 gives 3725 / 3600 = 1 and 62 % 60 = 2, so
  // "1h02m".
  if (s >= 3600) return Formatted("%lldh%02lldm", s / 3600, s / 60 % 60);
  if (s >= 60) return Formatted("%lldm%02llds", s / 60, s % 60);
  return Formatted("%llds", s);
}

std::string SearchProgressText(double fraction, double rate, std::optional<double> seconds_left, std::uint64_t hits,
                               std::string_view at) {
  // A named string, since the c_str() taken from it below must stay valid during the call. With no
  // time known it is empty and its column closes up.
  const std::string left = seconds_left ? DurationText(*seconds_left) + " left" : "";
  // fraction runs from 0 to 1. at is copied into a std::string because a string_view need not end
  // in a null, which %s requires; the copy lives until the call returns.
  return Formatted("%5.1f%%  %.3g names/s  %s  %llu hits  %s   ", 100.0 * fraction, rate, left.c_str(),
                   static_cast<unsigned long long>(hits), std::string(at).c_str());
}

std::string TargetsText(const GuessTargets& targets, const FolderValues& values, double rate) {
  return Formatted(
      "guess: %zu unknown hashes in %llu entries (%zu with neighbours in path order); %zu folders, %zu words, %zu "
      "extensions; %s names a second measured\n",
      targets.hashes.size(), static_cast<unsigned long long>(targets.entries), targets.neighbours.size(),
      values.Whole().dirs.size(), values.Whole().words.size(), values.Whole().exts.size(), Figure(rate).c_str());
}

std::string ShardText(const Shard& shard) {
  // index counts from 0 and is printed from 1: index 0 of 4 reads "shard 1 of 4".
  return Formatted("guess: shard %u of %u: every %u-th piece of the work\n", shard.index + 1, shard.count, shard.count);
}

std::string PlanText(const GuessPlan& plan, const std::vector<Pattern>& patterns, const PlanLimits& limits) {
  std::string budget = "every group (--deep)";
  // A deep plan has an infinite budget, so only a limited one prints the figure.
  if (!limits.deep)
    budget = "the groups that fit in " + Figure(plan.Budget()) + " names tried" +
             (limits.seconds ? " (--time at the measured rate)" : "") + ", the most names expected for their work first";
  std::string text = "guess: plan: each pattern in each tier of values, nearest first; what runs is " + budget + ":\n";
  // These column widths are repeated in the row format below and must change together with it. The
  // last column, what runs, has no heading.
  text += Formatted("  %-11s %-28s %10s %18s %14s %9s\n", "tier", "pattern", "names", "false hits/target",
                    "names expected", "time");
  for (const PlanStep& step : plan.Steps()) {
    std::string run = "not run";
    // This test goes first, so a step run whole gets the short text; one with no groups would
    // match as well, 0 being equal to 0.
    if (step.groups_run == step.groups) {
      run = "run";
    } else if (step.chosen()) {
      run = "run in part: " + std::to_string(step.groups_run) + " of " + std::to_string(step.groups) + " groups, " +
            Figure(static_cast<double>(step.names_run)) + " names, " + Figure(step.finds_run) + " expected, " +
            StepTime(step.seconds_run);
    }
    // step.pattern is an index, so patterns must be the same list, in the same order, that the
    // plan was built from. The figures here are those of the whole step; what a part of it does
    // stands only in run.
    text += Formatted("  %-11s %-28s %10s %18s %14s %9s  %s\n", std::string(TierName(step.tier)).c_str(),
                      patterns[step.pattern].text.c_str(), Figure(static_cast<double>(step.names)).c_str(),
                      Figure(step.false_hits).c_str(), Figure(step.finds).c_str(), StepTime(step.seconds).c_str(),
                      run.c_str());
  }
  const double expected = plan.ChosenFalseHits();
  text += Formatted(
      "guess: %s names expected to be found, %s false hits expected per target in what runs, which takes %s\n",
      Figure(plan.ChosenFinds()).c_str(), Figure(expected).c_str(), SearchTime(plan.ChosenSeconds()).c_str());
  // expected is per target, not for the whole search, and exactly 1 gives no warning.
  if (expected > 1)
    text += DiagnosticText(
                "warning: more false hits than names are expected per target: most hits will be false, and a hit "
                "with no evidence beyond its hash means little") +
            "\n";
  return text;
}

std::string AllListedText(std::uint64_t entries) {
  return Formatted("guess: every one of the %llu entries has a listed name\n", static_cast<unsigned long long>(entries));
}

std::string SearchSummaryText(const PlanOutcome& outcome, double seconds, std::size_t target_count,
                              double false_hits_per_target) {
  const std::vector<RankedHit>& ranked = outcome.ranked;
  std::size_t tied = 0;
  // Only the first hit of each hash is looked at, so a hash with three tied hits adds 1, not 3.
  // Like HashesOf, this needs the hits grouped by hash.
  for (std::size_t i = 0; i < ranked.size(); ++i)
    tied += ranked[i].tied && (i == 0 || ranked[i - 1].hash != ranked[i].hash);
  // Cancelling takes precedence over the deadline when both are set. A time of zero prints a rate
  // of 0 instead of dividing by it. The total of false hits is the rate per target times the
  // targets: 0.02 for 500 targets gives 10.
  return Formatted(
      "guess: %s%llu names tried in %.1f s (%s a second); %zu hits for %zu of %zu hashes, %zu of them with a tie for "
      "the best; expected false hits: %s (%s per target)\n",
      outcome.cancelled ? "interrupted: " : (outcome.timed_out ? "out of time: " : ""),
      static_cast<unsigned long long>(outcome.tried), seconds,
      Figure(seconds > 0 ? static_cast<double>(outcome.tried) / seconds : 0.0).c_str(), ranked.size(), HashesOf(ranked),
      target_count, tied, Figure(false_hits_per_target * static_cast<double>(target_count)).c_str(),
      Figure(false_hits_per_target).c_str());
}

std::string NotKeptText(std::uint64_t dropped) {
  return Formatted("guess: %llu more hits of lower score not kept (at most %zu a hash)\n",
                   static_cast<unsigned long long>(dropped), kKeptHitsPerHash);
}

std::string MergedText(const std::vector<RankedHit>& ranked, std::size_t files) {
  return Formatted("guess: %zu hits for %zu hashes from %zu files\n", ranked.size(), HashesOf(ranked), files);
}

std::string AcceptedText(const AppendOutcome& outcome, std::string_view list) {
  std::string text;
  // Each refused name gets its own line, ahead of the closing line that counts the names written;
  // with none refused that line stands alone.
  for (const auto& [name, listed] : outcome.refused) text += "guess: " + NotAppendedText(name, listed) + "\n";
  return text + "guess: " + AppendedText(outcome.written.size(), list) + "\n";
}

std::string ResumedText(std::size_t done, std::size_t pieces, std::string_view file) {
  // The file comes first in this format but last in SessionKeptText's, so the arguments of the two
  // calls are not interchangeable.
  return Formatted("guess: resumed from %s: %zu of the plan's %zu pieces done\n", std::string(file).c_str(), done, pieces);
}

std::string SessionKeptText(std::size_t done, std::size_t pieces, std::string_view file) {
  return Formatted("guess: %zu of %zu pieces done, kept in %s\n", done, pieces, std::string(file).c_str());
}

std::string NoSessionText(std::string_view file) {
  // Unlike the progress of a session above, this text has no "guess: " in front and no line end,
  // and so has the next one; a caller that prints them as lines must add the end.
  return "\"" + std::string(file) + "\" is no session of mvdat guess";
}

std::string OtherSearchSessionText(std::string_view file) {
  return "\"" + std::string(file) +
         "\" is the session of another search: other archives, name lists, patterns or options make another plan";
}

}  // namespace mv
