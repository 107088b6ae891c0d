// refresh_pacer.h: when a long loop redraws the window: at screen rate where drawing is cheap,
// and never so often that drawing takes more than a set share of the loop's time.
#pragma once

#include <algorithm>

class RefreshPacer {
 public:
  // min_interval: the shortest time between two redraws, in milliseconds; max_share: the
  // largest part of the loop's time that redraws may take (0.05 is a twentieth).
  RefreshPacer(double min_interval, double max_share) : min_interval_(min_interval), max_share_(max_share) {}

  // True when a redraw is due at now (milliseconds on any steady clock).
  bool Due(double now) const { return now >= next_; }

  // A redraw started at start and took cost milliseconds: the next one is due when the
  // shortest interval has passed and the cost stays within its share.
  void Done(double start, double cost) { next_ = start + std::max(min_interval_, cost / max_share_); }

  // The next call of Due is true, whenever it comes.
  void Reset() { next_ = 0; }

 private:
  double min_interval_;
  double max_share_;
  double next_ = 0;
};
