// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Every wait of the network dongle against servers that misbehave as real
// networks and half-broken servers do: a trickle, a slow link, a silent
// server, one that trickles after a reconnect, a peer that never reads, a
// resolver that never answers. Each call returns, with the result its
// bound gives; durations are printed. The only timed checks are the bounds
// themselves, with a margin of 2 s for a loaded machine.
#include "fake_server.h"
#include "name_lookup.h"
#include "registry.h"
#include "remote_device.h"

#include <gtest/gtest.h>
#include <netdb.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>

namespace brastovina::remote {
namespace {

using testing::FakeServer;
using testing::Feed;
using testing::FullListener;
using Clock = std::chrono::steady_clock;

// Far beyond every bound: a call still waiting then hangs.
constexpr auto kHangGuard = std::chrono::seconds(20);
constexpr double kMarginSeconds = 2;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Hostile {
  const char* what;
  Feed feed;
};

const Hostile kHostile[] = {
    {"a byte every 10 ms", {1, 10}},   {"a byte a second", {1, 1000}}, {"48 KB/s", {4800, 100}},
    {"silent after its greeting", {}}, {"a flood", {65536, 0}},
};

// Runs `call` on another thread and gives its result and how long it took;
// a call that hangs ends the run, as its thread cannot be ended.
template <typename Call>
int returnsWithinTheGuard(Call call, double& seconds) {
  const auto start = Clock::now();
  auto result = std::async(std::launch::async, call);
  if (result.wait_for(kHangGuard) != std::future_status::ready) {
    std::fprintf(stderr, "still waiting after %.0f s\n", secondsSince(start));
    std::abort();
  }
  seconds = secondsSince(start);
  return result.get();
}

TEST(Deadlines, ResetReturnsWithinItsLimitWhateverTheServerSends) {
  for (const Hostile& h : kHostile) {
    FakeServer fake({h.feed});
    std::unique_ptr<RemoteDevice> device;
    ASSERT_EQ(RemoteDevice::open(fake.server(), device), 0) << h.what;
    double seconds = 0;
    EXPECT_EQ(returnsWithinTheGuard([&] { return device->resetBuffer(); }, seconds), 0) << h.what;
    std::printf("reset on a server sending %s: %.3f s\n", h.what, seconds);
    EXPECT_LT(seconds, kResetLimitMs / 1000.0 + kMarginSeconds) << h.what;
  }
}

TEST(Deadlines, ReadSyncEndsAtItsDeadlineWithWhatCame) {
  constexpr int kLength = 16384;
  // With no rate set, the bound counts the slowest one.
  const double bound = kReadGraceMs / 1000.0 + kLength / 2 / 225001.0;
  for (const Hostile& h : kHostile) {
    FakeServer fake({h.feed});
    std::unique_ptr<RemoteDevice> device;
    ASSERT_EQ(RemoteDevice::open(fake.server(), device), 0) << h.what;
    std::vector<uint8_t> buffer(kLength);
    int read = -1;
    double seconds = 0;
    const auto result = returnsWithinTheGuard(
        [&] { return device->readSync(buffer.data(), kLength, &read); }, seconds);
    std::printf("read_sync of %d bytes on a server sending %s: %d after %.3f s, %d bytes\n",
                kLength, h.what, result, seconds, read);
    // Bytes a second against what the bound leaves for the length.
    const bool fast_enough = h.feed.chunk_bytes * 1000 >=
                             static_cast<std::size_t>(kLength * std::max(h.feed.interval_ms, 1));
    if (fast_enough) {
      EXPECT_EQ(result, 0) << h.what;
      EXPECT_EQ(read, kLength) << h.what;
    } else {
      EXPECT_EQ(result, -7) << h.what << ": the bulk read's timeout";
      EXPECT_LT(read, kLength) << h.what;
      EXPECT_LT(seconds, bound + kMarginSeconds) << h.what;
    }
  }
}

// Cancels from another thread until a cancel takes (one before the call
// waits is lost, as on the driver), or the call has ended.
bool cancelWhileItRuns(RemoteDevice& device, std::future<int>& call) {
  while (call.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
    if (device.cancelAsync() == 0) return true;
  }
  return false;
}

TEST(Deadlines, CancelEndsAReadSync) {
  FakeServer silent;
  std::unique_ptr<RemoteDevice> device;
  ASSERT_EQ(RemoteDevice::open(silent.server(), device), 0);
  EXPECT_EQ(device->cancelAsync(), -2) << "nothing runs";
  // Long enough that its own deadline (over 12 s) is not what ends it.
  std::vector<uint8_t> buffer(4 << 20);
  int read = -1;
  const auto start = Clock::now();
  auto call = std::async(std::launch::async,
                         [&] { return device->readSync(buffer.data(), 4 << 20, &read); });
  EXPECT_TRUE(cancelWhileItRuns(*device, call));
  ASSERT_EQ(call.wait_for(kHangGuard), std::future_status::ready);
  EXPECT_EQ(call.get(), -1) << "a cancelled bulk read, not its timeout";
  EXPECT_EQ(read, 0);
  std::printf("read_sync cancelled: returned %.3f s after its start\n", secondsSince(start));
  EXPECT_EQ(device->cancelAsync(), -2) << "it took no cancel with it";
}

TEST(Deadlines, ALostConnectionEndsAWaitingReadSyncAtOnce) {
  // Silent, and never reading: a command that cannot go out loses the
  // dongle on the tuning thread while the reader waits.
  Feed deaf;
  deaf.reads_commands = false;
  FakeServer fake({deaf});
  std::unique_ptr<RemoteDevice> device;
  ASSERT_EQ(RemoteDevice::open(fake.server(), device), 0);
  std::vector<uint8_t> buffer(4 << 20);
  int read = -1;
  auto reader = std::async(std::launch::async,
                           [&] { return device->readSync(buffer.data(), 4 << 20, &read); });
  const auto start = Clock::now();
  int commands = 0;
  while (device->setTestMode(0) == 0 && secondsSince(start) < 60) ++commands;
  EXPECT_EQ(device->setTestMode(0), -1) << "the dongle is lost";
  const auto lost = Clock::now();
  ASSERT_EQ(reader.wait_for(kHangGuard), std::future_status::ready);
  EXPECT_EQ(reader.get(), -4);
  std::printf("lost after %d commands in %.3f s; read_sync returned %.3f s later\n", commands,
              secondsSince(start), secondsSince(lost));
  // A read after the loss ends at once too.
  EXPECT_EQ(device->readSync(buffer.data(), 512, &read), -4);
  EXPECT_EQ(device->waitForClose(), 0);
}

TEST(Deadlines, AReopenOnAServerThatTricklesAfterAReconnect) {
  // A good stream that breaks off, then a trickle for the next client.
  FakeServer fake({{65536, 5, 1 << 20}, {1, 100}});
  std::unique_ptr<RemoteDevice> device;
  ASSERT_EQ(RemoteDevice::open(fake.server(), device), 0);
  double seconds = 0;
  EXPECT_EQ(
      returnsWithinTheGuard(
          [&] { return device->readAsync([](unsigned char*, uint32_t, void*) {}, nullptr, 0, 0); },
          seconds),
      -4);
  EXPECT_EQ(device->waitForClose(), 0);
  device.reset();
  ASSERT_EQ(RemoteDevice::open(fake.server(), device), 0);
  EXPECT_EQ(fake.clients(), 2);
  EXPECT_EQ(returnsWithinTheGuard([&] { return device->resetBuffer(); }, seconds), 0);
  std::printf("reset after the reconnect: %.3f s\n", seconds);
  EXPECT_LT(seconds, kResetLimitMs / 1000.0 + kMarginSeconds);
  std::vector<uint8_t> buffer(16384);
  int read = -1;
  EXPECT_EQ(
      returnsWithinTheGuard([&] { return device->readSync(buffer.data(), 16384, &read); }, seconds),
      -7);
  std::printf("read_sync on the trickle: %.3f s, %d bytes\n", seconds, read);
}

// A resolver that answers only when the test lets it, counting its calls.
struct StuckResolver {
  std::mutex mutex;
  std::condition_variable released_cv;
  bool released = false;
  int calls = 0;
  static StuckResolver& instance() {
    static StuckResolver resolver;
    return resolver;
  }
  static int lookup(const char*, const char*, const addrinfo*, addrinfo**) {
    StuckResolver& r = instance();
    std::unique_lock lock(r.mutex);
    ++r.calls;
    r.released_cv.wait_for(lock, std::chrono::seconds(60), [&] { return r.released; });
    return EAI_NONAME;
  }
};

TEST(Deadlines, AResolverThatNeverAnswersFailsTheOpenWithinTheConnectTimeout) {
  StuckResolver& resolver = StuckResolver::instance();
  setNameLookup(StuckResolver::lookup);
  Server server;
  ASSERT_TRUE(parseServer("attic.invalid:1234", server));
  for (int open = 0; open < 2; ++open) {
    std::unique_ptr<RemoteDevice> device;
    double seconds = 0;
    EXPECT_EQ(returnsWithinTheGuard([&] { return RemoteDevice::open(server, device); }, seconds),
              -7);
    std::printf("open %d with a resolver that does not answer: %.3f s\n", open + 1, seconds);
    EXPECT_LT(seconds, kConnectTimeoutMs / 1000.0 + kMarginSeconds);
  }
  {
    std::lock_guard lock(resolver.mutex);
    EXPECT_EQ(resolver.calls, 1) << "the second open waited for the lookup left over";
    resolver.released = true;
  }
  resolver.released_cv.notify_all();
  // The one left over ends now; a name the system knows works again.
  setNameLookup(nullptr);
  FakeServer fake;
  ASSERT_TRUE(parseServer("localhost:" + std::to_string(fake.port()), server));
  std::unique_ptr<RemoteDevice> device;
  EXPECT_EQ(RemoteDevice::open(server, device), 0);
}

TEST(Deadlines, AnAddressThatDoesNotAnswerFailsWithinTheConnectTimeout) {
  FullListener nobody;
  std::unique_ptr<RemoteDevice> device;
  double seconds = 0;
  EXPECT_EQ(
      returnsWithinTheGuard([&] { return RemoteDevice::open(nobody.server(), device); }, seconds),
      -7);
  std::printf("open of an address that does not answer: %.3f s\n", seconds);
  EXPECT_LT(seconds, kConnectTimeoutMs / 1000.0 + kMarginSeconds);
}

TEST(Deadlines, ASecondOpenOfAServerThisProcessHoldsIsBusyAtOnce) {
  FakeServer fake;
  Server listed, again;
  ASSERT_TRUE(parseServer("127.0.0.1:" + std::to_string(fake.port()), listed));
  ASSERT_TRUE(parseServer("localhost:" + std::to_string(fake.port()), again));
  Registry registry({listed, listed, again});
  std::unique_ptr<driver_abi::Device> first, second;
  ASSERT_EQ(registry.open(0, first), 0);
  for (uint32_t index : {1u, 2u}) {
    const auto start = Clock::now();
    EXPECT_EQ(registry.open(index, second), -6) << "row " << index;
    std::printf("second open of a held server (row %u): %.3f s\n", index, secondsSince(start));
  }
  EXPECT_EQ(registry.close(first), 0);
  EXPECT_EQ(registry.open(2, second), 0) << "free again";
  EXPECT_EQ(registry.close(second), 0);
}

}  // namespace
}  // namespace brastovina::remote
