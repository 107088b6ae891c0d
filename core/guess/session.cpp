// session.cpp: the session's text and what tells one plan from another.
#include "core/guess/session.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "core/name_list.h"

namespace mv {
namespace {

// Writes a search session as text, reads it back, and reduces a plan to a 64-bit number that the
// session carries. SessionText and ParseSession share one layout, in which the first four lines
// are known by position and each later line is a hit, so the two must change together.
// ParseSession returns the plan number as it read it; comparing it with PlanFingerprint is left to
// its caller.
constexpr std::string_view kHeading = "mvdat guess session 1";

// FNV-1a, 64 bits: a plan's fingerprint need only tell plans apart, not resist anyone.
class Fingerprint {
 public:
  void Add(std::uint64_t value) {
    // Lowest byte first by shifting, so the result does not depend on the machine's byte order.
    for (int i = 0; i < 8; ++i) Byte(static_cast<unsigned char>(value >> (8 * i)));
  }
  void Add(std::string_view text) {
    // The length goes in first, so that "ab" then "c" does not hash like "a" then "bc".
    Add(text.size());
    for (char c : text) Byte(static_cast<unsigned char>(c));
  }
  std::uint64_t Value() const { return hash_; }

 private:
  void Byte(unsigned char b) { hash_ = (hash_ ^ b) * 0x100000001B3ull; }
  std::uint64_t hash_ = 0xCBF29CE484222325ull;
};

}  // namespace

std::uint64_t PlanFingerprint(const GuessPlan& plan, const std::vector<std::uint32_t>& targets) {
  Fingerprint print;
  for (std::uint32_t target : targets) print.Add(target);
  for (const PlanStep& step : plan.Steps()) {
    print.Add(static_cast<std::uint64_t>(step.tier));
    print.Add(plan.PatternOf(step).text);
    print.Add(step.names);
  }
  for (const GuessPlan::Unit& unit : plan.Order()) {
    print.Add(unit.step);
    print.Add(unit.group);
  }
  return print.Value();
}

std::string SessionText(const Session& session) {
  char head[160];
  // 17 significant digits bring a double back exactly. The four lines take at most 102 characters,
  // so head has room.
  std::snprintf(head, sizeof head, "%s\nplan %016llx\nrate %.17g\npieces %zu\n", std::string(kHeading).c_str(),
                static_cast<unsigned long long>(session.plan), session.rate, session.pieces);
  std::string text = head;
  for (const RankedHit& hit : session.kept) text += HitLine(hit);
  return text;
}

std::optional<Session> ParseSession(std::string_view text) {
  const NameList lines = NameList::FromBytes(std::string(text));
  if (lines.size() < 4 || lines[0] != kHeading) return std::nullopt;
  Session session;
  auto field = [&](std::size_t k, std::string_view name) -> std::optional<std::string> {
    const std::string_view line = lines[k];
    // Needs the name, one space and at least one character: "rate 5" has 6, one more than the
    // least refused.
    if (!line.starts_with(name) || line.size() <= name.size() + 1 || line[name.size()] != ' ') return std::nullopt;
    return std::string(line.substr(name.size() + 1));
  };
  const std::optional<std::string> plan = field(1, "plan"), rate = field(2, "rate"), pieces = field(3, "pieces");
  if (!plan || !rate || !pieces) return std::nullopt;
  char* end = nullptr;
  session.plan = std::strtoull(plan->c_str(), &end, 16);
  if (end != plan->c_str() + plan->size()) return std::nullopt;
  session.rate = std::strtod(rate->c_str(), &end);
  // Written as a negation so that NaN is refused along with zero and negative rates.
  if (end != rate->c_str() + rate->size() || !(session.rate > 0)) return std::nullopt;
  const auto [at, error] = std::from_chars(pieces->data(), pieces->data() + pieces->size(), session.pieces);
  if (error != std::errc() || at != pieces->data() + pieces->size()) return std::nullopt;
  for (std::size_t k = 4; k < lines.size(); ++k) {
    if (lines[k].empty()) continue;
    std::optional<RankedHit> hit = ParseHitLine(lines[k]);
    // One unreadable hit rejects the whole session rather than dropping that hit.
    if (!hit) return std::nullopt;
    session.kept.push_back(std::move(*hit));
  }
  return session;
}

}  // namespace mv
