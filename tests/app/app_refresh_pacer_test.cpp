// app_refresh_pacer_test.cpp: how often the window redraws during an unpack, for cheap and for
// slow drawing.
#include <gtest/gtest.h>

#include "app/refresh_pacer.h"

namespace {

struct PaceCase {
  const char* what;
  double cost;           // milliseconds one redraw takes
  double next_not_before;  // the earliest time after a redraw at 1000 that the next is due
};

TEST(RefreshPacer, NextRedrawWaitsForTheIntervalAndTheCostShare) {
  const PaceCase cases[] = {
      {"free drawing keeps screen rate", 0.0, 1030.0},
      {"cheap drawing keeps screen rate", 1.0, 1030.0},
      {"cost at the share's edge", 1.5, 1030.0},
      {"slow drawing is spaced out to a twentieth of the time", 12.0, 1240.0},
      {"very slow drawing", 100.0, 3000.0},
  };
  for (const PaceCase& c : cases) {
    RefreshPacer pacer(30.0, 0.05);
    ASSERT_TRUE(pacer.Due(1000.0)) << c.what;
    pacer.Done(1000.0, c.cost);
    EXPECT_FALSE(pacer.Due(c.next_not_before - 0.5)) << c.what;
    EXPECT_TRUE(pacer.Due(c.next_not_before)) << c.what;
  }
}

TEST(RefreshPacer, ResetMakesTheNextCallDue) {
  RefreshPacer pacer(30.0, 0.05);
  pacer.Done(5000.0, 50.0);
  EXPECT_FALSE(pacer.Due(5100.0));
  pacer.Reset();
  EXPECT_TRUE(pacer.Due(0.0));
}

}  // namespace
