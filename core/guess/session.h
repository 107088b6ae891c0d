// session.h: what --session keeps of a search, so that a stopped one resumes where it stood:
// the plan it runs, the rate that plan was made for, the pieces done and the hits kept so far.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/guess/evidence.h"
#include "core/guess/plan.h"

namespace mv {

struct Session {
  std::uint64_t plan = 0;  // PlanFingerprint of the plan it runs
  double rate = 0;         // names a second, measured when it started
  std::size_t pieces = 0;  // done, of GuessPlan::Pieces
  std::vector<RankedHit> kept;
};

// What tells one plan from another: its targets, its steps and the groups it runs, in order.
std::uint64_t PlanFingerprint(const GuessPlan& plan, const std::vector<std::uint32_t>& targets);

// The session as its file holds it: a heading line, the plan, rate and pieces, then the hits
// as HitLine writes them.
std::string SessionText(const Session& session);
// A session's file read back, or none when it is no session of guess's.
std::optional<Session> ParseSession(std::string_view text);

}  // namespace mv
