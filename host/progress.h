// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The progress line on the standard error stream while receiving: a bar for
// the elapsed part of the duration, blocks received, the sample rate
// measured over about the last second, dropped and short blocks. On a
// terminal it is redrawn in place a few times a second; otherwise (a log, a
// pipe) it prints one plain line per second. It computes nothing about the
// stream itself.
#pragma once

#include <deque>
#include <ostream>
#include <utility>

#include "receiver.h"

namespace host {

class Progress {
 public:
  Progress(std::ostream& out, bool terminal, double duration_s);
  // Called often; draws only when it is time to.
  void update(double elapsed_s, const ReceiverCounts& counts);
  // Draws the last state and ends the line.
  void finish(double elapsed_s, const ReceiverCounts& counts);

 private:
  void draw(double elapsed_s, const ReceiverCounts& counts);

  std::ostream& out_;
  bool terminal_;
  double duration_s_;
  double next_draw_s_ = 0;
  std::deque<std::pair<double, uint64_t>> history_;  // (elapsed_s, delivered pairs)
  std::size_t drawn_width_ = 0;
  uint64_t drawn_blocks_ = 0;
  double drawn_elapsed_s_ = -1;
};

}  // namespace host
