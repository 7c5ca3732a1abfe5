// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The receiving end of the plug-in's callback: data blocks are copied into
// a bounded ring on the plug-in's worker thread and written out and
// analysed by the host's own writer thread; notifications are answered by
// reading the changed value back from the plug-in, as real hosts do. It
// also keeps the counts the progress line and the summary show. It does not
// decide when to start or stop the stream.
//
// Threads: onCallback() runs on whatever thread the plug-in calls from (its
// worker for blocks, any thread for notifications, also during OpenHW). It
// holds no lock and never waits, so it may call back into the plug-in and
// never stalls the worker. Everything else runs on the host's main thread.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "block_ring.h"
#include "extio_api.h"
#include "sample_sink.h"
#include "spectrum/power_average.h"

namespace host {

// The plug-in callback. It forwards to the installed Receiver and does
// nothing while none is installed.
void BRASTOVINA_EXTIO_CALLBACK hostCallback(int count, int status, float iq_offset, void* data);

// Where each notification code the host knows is counted in
// ReceiverCounts::notifications; any other code counts as other.
enum NotificationSlot {
  kSampleRateSlot,      // 100
  kLoSlot,              // 101
  kGainSlot,            // 125
  kGainListSlot,        // 136
  kStopRequestSlot,     // 108
  kNamedNotifications,  // how many codes have a slot of their own
};

struct ReceiverCounts {
  uint64_t blocks = 0;           // data blocks the plug-in delivered
  uint64_t delivered_pairs = 0;  // I/Q pairs in them, dropped ones included
  uint64_t written_pairs = 0;    // I/Q pairs handed to the sink and the analyser
  uint64_t dropped = 0;          // blocks lost because the ring was full
  uint64_t odd = 0;              // blocks whose size differed from StartHW's, or unusable
  uint64_t notifications[kNamedNotifications] = {};  // by NotificationSlot
  uint64_t other_notifications = 0;
  double measured_rate_hz = 0;     // pairs per second between the first and the last block
  int64_t last_block_age_ns = -1;  // since the last block; -1 before the first
};

class Receiver {
 public:
  // sample_bits 8 or 16; the ring holds ring_bytes of blocks.
  Receiver(const extio::Api& api, int sample_bits, std::size_t ring_bytes);
  ~Receiver();
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;

  // Makes this the receiver hostCallback() forwards to; uninstall() stops
  // forwarding (call it once the plug-in can no longer call back).
  void install();
  void uninstall();

  void onCallback(int count, int status, void* data);

  // Starts the writer thread. Either pointer may be null.
  void startWriter(SampleSink* sink, spectrum::Analyzer* analyzer);
  // The block size StartHW announced. Blocks that arrive before it is known
  // wait in the ring.
  void setAnnouncedPairs(int pairs);
  // Writes what is left in the ring (discarding it when nothing was
  // announced) and joins the writer.
  void stopWriter();

  ReceiverCounts counts() const;
  // The sink's error after a failed write; empty while all is well.
  std::string writeError() const;
  bool writeFailed() const { return write_failed_.load(std::memory_order_acquire); }

  // Values read back from the plug-in, initially and after notifications.
  void setSampleRateHz(int64_t rate_hz) { sample_rate_hz_.store(rate_hz); }
  int64_t sampleRateHz() const { return sample_rate_hz_.load(); }
  void setLoHz(int64_t lo_hz) { lo_hz_.store(lo_hz); }
  int64_t loHz() const { return lo_hz_.load(); }
  void setGainIndex(int index) { gain_index_.store(index); }
  int gainIndex() const { return gain_index_.load(); }
  void setGainSteps(int steps) { gain_steps_.store(steps); }
  int gainSteps() const { return gain_steps_.load(); }

 private:
  void onBlock(int count, const void* data);
  void onNotification(int status);
  void writerLoop();

  const extio::Api& api_;
  const int component_bytes_;
  BlockRing ring_;

  SampleSink* sink_ = nullptr;
  spectrum::Analyzer* analyzer_ = nullptr;
  std::thread writer_;
  std::mutex wake_mutex_;  // only for the writer's wait; the producer never takes it
  std::condition_variable wake_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> announced_pairs_{0};

  // Written by the callback thread.
  std::atomic<uint64_t> blocks_{0}, delivered_pairs_{0}, dropped_{0}, unusable_{0};
  std::atomic<uint64_t> first_block_pairs_{0};
  std::atomic<int64_t> first_block_ns_{0}, last_block_ns_{0};
  // By NotificationSlot, then one for the other codes.
  std::array<std::atomic<uint64_t>, kNamedNotifications + 1> notifications_{};
  std::atomic<int64_t> sample_rate_hz_{0}, lo_hz_{0};
  std::atomic<int> gain_index_{-1}, gain_steps_{0};

  // Written by the writer thread.
  std::atomic<uint64_t> written_pairs_{0}, odd_{0};
  std::atomic<bool> write_failed_{false};
  std::string write_error_;  // set once, before write_failed_ is released
};

}  // namespace host
