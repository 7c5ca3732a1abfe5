// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// In-place redrawing uses a carriage return and pads with blanks over the
// previous line, which every terminal (and the Windows console) honours;
// no escape sequences.
#include "progress.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace host {
namespace {

constexpr double kTerminalPeriodS = 0.2;
constexpr double kLogPeriodS = 1.0;
constexpr double kRateWindowS = 1.0;
constexpr int kBarWidth = 24;

}  // namespace

Progress::Progress(std::ostream& out, bool terminal, double duration_s)
    : out_(out), terminal_(terminal), duration_s_(duration_s) {
  // The first line is due one full period after the start, not at zero, when there is no rate to
  // show yet.
  next_draw_s_ = terminal_ ? kTerminalPeriodS : kLogPeriodS;
}

void Progress::update(double elapsed_s, const ReceiverCounts& counts) {
  // Every call adds a sample, drawn or not. The trimming below keeps as the front the newest
  // sample at least one second old: with samples at 0, 0.5, 1.0 and 1.6 s, the one at 0 goes and
  // the rate spans 0.5 to 1.6.
  history_.emplace_back(elapsed_s, counts.delivered_pairs);
  while (history_.size() > 2 && history_[1].first <= elapsed_s - kRateWindowS) history_.pop_front();
  if (elapsed_s < next_draw_s_) return;
  // Stepping from the due time keeps the rhythm steady when calls come slightly late. After a
  // longer gap the schedule restarts from now, so missed lines are not drawn in a burst.
  next_draw_s_ += terminal_ ? kTerminalPeriodS : kLogPeriodS;
  if (next_draw_s_ <= elapsed_s)
    next_draw_s_ = elapsed_s + (terminal_ ? kTerminalPeriodS : kLogPeriodS);
  draw(elapsed_s, counts);
}

void Progress::finish(double elapsed_s, const ReceiverCounts& counts) {
  history_.emplace_back(elapsed_s, counts.delivered_pairs);
  // A log already holds a line for this moment when the last update drew.
  if (terminal_ || counts.blocks != drawn_blocks_ || elapsed_s - drawn_elapsed_s_ > 0.05) {
    draw(elapsed_s, counts);
  }
  if (terminal_) out_ << '\n';
  out_.flush();
}

void Progress::draw(double elapsed_s, const ReceiverCounts& counts) {
  double rate_hz = 0;
  // Needs two samples at different times, which also avoids a division by zero; until then the
  // rate shows as 0.
  if (history_.size() >= 2 && history_.back().first > history_.front().first) {
    rate_hz = static_cast<double>(history_.back().second - history_.front().second) /
              (history_.back().first - history_.front().first);
  }
  // A run may overshoot its duration. Without the clamp, filled could exceed kBarWidth and the
  // count of dashes would turn negative.
  const double fraction = std::clamp(elapsed_s / duration_s_, 0.0, 1.0);
  const int filled = static_cast<int>(fraction * kBarWidth + 0.5);
  char line[256];
  std::snprintf(
      line, sizeof line, "[%s%s] %5.1f/%.1f s  blocks %llu  %.3f MS/s  dropped %llu  short %llu",
      std::string(filled, '#').c_str(), std::string(kBarWidth - filled, '-').c_str(), elapsed_s,
      duration_s_, static_cast<unsigned long long>(counts.blocks), rate_hz / 1e6,
      static_cast<unsigned long long>(counts.dropped), static_cast<unsigned long long>(counts.odd));
  std::string text = line;
  drawn_blocks_ = counts.blocks;
  drawn_elapsed_s_ = elapsed_s;
  if (terminal_) {
    // Measured before padding, so the blanks that wipe a longer previous line are not counted next
    // time.
    const std::size_t width = text.size();
    if (width < drawn_width_) text.append(drawn_width_ - width, ' ');
    drawn_width_ = width;
    out_ << '\r' << text;
  } else {
    out_ << text << '\n';
  }
  out_.flush();
}

}  // namespace host
