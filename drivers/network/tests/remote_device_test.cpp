// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The network dongle against a stand-in server: open and its failures,
// what each setting sends and answers, streaming, cancel, and a server
// that goes away. Timing checks are limits on hangs only, generous for a
// loaded machine.
#include "remote_device.h"

#include "fake_server.h"
#include "registry.h"
#include "rules/driver_rules.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <utility>

namespace brastovina::remote {
namespace {

using testing::FakeServer;
using testing::Greet;
using Clock = std::chrono::steady_clock;
using Sent = std::pair<uint8_t, uint32_t>;

constexpr uint32_t kE4000 = RTLSDR_TUNER_E4000;

// What open sends to put a previous client's modes back.
constexpr std::size_t kOpenCommands = 5;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Turns each command back into its number and argument: 02 00 24 9f 00 becomes {0x02, 2400000}.
// The bytes are widened to uint32_t before the shift, as a plain uint8_t would become a signed
// int, which a first byte of 0x80 or more overflows.
std::vector<Sent> decode(const std::vector<std::array<uint8_t, kCommandBytes>>& commands) {
  std::vector<Sent> sent;
  for (const auto& c : commands) {
    sent.emplace_back(
        c[0], uint32_t{c[1]} << 24 | uint32_t{c[2]} << 16 | uint32_t{c[3]} << 8 | uint32_t{c[4]});
  }
  return sent;
}

// Repeats every 251 bytes, which divides none of the buffer lengths, so a lost or shifted block
// shows. `start` gives the same stream from a later point: the second buffer of 16384 begins with
// 16384 % 251 = 69.
std::vector<uint8_t> pattern(std::size_t bytes, std::size_t start = 0) {
  std::vector<uint8_t> data(bytes);
  for (std::size_t i = 0; i < bytes; ++i) data[i] = static_cast<uint8_t>((start + i) % 251);
  return data;
}

// A server with a client already open on it, the open's commands taken.
struct Opened {
  explicit Opened(uint32_t tuner_type = RTLSDR_TUNER_R820T, uint32_t gain_count = 29)
      : server(Greet::kRtl0, tuner_type, gain_count) {
    result = RemoteDevice::open(server.server(), device);
    // Waits until all the open's commands have arrived before they are cleared; a late one would
    // otherwise turn up in the first sent() of a test. After a failed open opened_with stays
    // empty, and the tests stop at `result`.
    if (device) opened_with = decode(server.commands(kOpenCommands));
    server.clearCommands();
  }
  // The commands sent since, once `count` have arrived (or 5 s passed).
  std::vector<Sent> sent(std::size_t count) {
    // A count of 0 does not wait: it returns what has arrived by now. The clearing after it gives
    // each call only the commands since the one before.
    auto commands = decode(server.commands(count));
    server.clearCommands();
    return commands;
  }
  // Declared before the device, so it is destroyed after it and the device still has its server
  // while it closes.
  FakeServer server;
  std::unique_ptr<RemoteDevice> device;
  int result = 1;
  std::vector<Sent> opened_with;
};

TEST(Open, ReadsTheGreetingAndResetsThePreviousClientsModes) {
  Opened o;
  ASSERT_EQ(o.result, 0);
  EXPECT_EQ(o.device->tunerType(), RTLSDR_TUNER_R820T);
  EXPECT_EQ(o.device->tunerGains(nullptr), 29);
  EXPECT_EQ(o.opened_with,
            (std::vector<Sent>{{0x07, 0}, {0x08, 0}, {0x09, 0}, {0x0a, 0}, {0x03, 0}}));
  // The state of a fresh open, whatever the server was started with.
  EXPECT_EQ(o.device->centerFrequency(), 0u);
  EXPECT_EQ(o.device->sampleRate(), 0u);
  EXPECT_EQ(o.device->frequencyCorrection(), 0);
  uint32_t rtl_xtal = 0, tuner_xtal = 0;
  o.device->xtalFrequencies(&rtl_xtal, &tuner_xtal);
  EXPECT_EQ(rtl_xtal, 28800000u);
  EXPECT_EQ(tuner_xtal, 28800000u);
}

TEST(Open, AServerWithoutAKnownTunerIsInDirectSampling) {
  Opened o(0, 1);
  ASSERT_EQ(o.result, 0);
  EXPECT_EQ(o.device->tunerType(), RTLSDR_TUNER_UNKNOWN);
  EXPECT_EQ(o.device->directSampling(), 1);
  // The third of the open's commands, which carries 0 when the tuner is known, here turns direct
  // sampling on.
  EXPECT_EQ(o.opened_with[2], Sent(0x09, 1));
}

uint16_t closedPort() {
  // A port that was just free: bound, never listened on, closed.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays 0, so the kernel picks one; it has to be read back before the close.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  return ntohs(address.sin_port);
}

TEST(Open, FailsClearlyWithinTheTimeout) {
  struct Case {
    const char* what;
    Greet greet;
    bool listening;
    int result;
  };
  const Case cases[] = {
      {"nobody listening", Greet::kRtl0, false, -4},
      {"no greeting", Greet::kNothing, true, -7},
      {"not rtl_tcp", Greet::kWrongMagic, true, -1},
  };
  for (const Case& c : cases) {
    FakeServer fake(c.greet);
    Server server = fake.server();
    if (!c.listening) parseServer("127.0.0.1:" + std::to_string(closedPort()), server);
    std::unique_ptr<RemoteDevice> device;
    const auto start = Clock::now();
    EXPECT_EQ(RemoteDevice::open(server, device), c.result) << c.what;
    EXPECT_FALSE(device) << c.what;
    // The connect timeout in seconds, plus 5 for a slow machine.
    EXPECT_LT(secondsSince(start), kConnectTimeoutMs / 1000.0 + 5) << c.what;
  }
}

TEST(Settings, SendWhatTheServerMustDoAndAnswerAsTheDriver) {
  Opened o;
  ASSERT_EQ(o.result, 0);
  RemoteDevice& d = *o.device;
  struct Case {
    const char* what;
    int result;
    std::vector<Sent> sent;
  };
  // The setter is called while the arguments of check() are evaluated, so its command is on its
  // way before sent() waits for it. An empty `sent` means that the setting is answered locally,
  // with nothing for the server.
  auto check = [&](const Case& c, int result) {
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(o.sent(c.sent.size()), c.sent) << c.what;
  };
  check({"rate", 0, {{0x02, 2400000}}}, d.setSampleRate(2400000));
  EXPECT_EQ(d.sampleRate(), 2400000u);
  // A refused rate leaves the earlier one in force, whereas the refused frequency below makes
  // centerFrequency() answer 0.
  check({"rate in the gap", -22, {}}, d.setSampleRate(500000));
  EXPECT_EQ(d.sampleRate(), 2400000u);
  check({"frequency", 0, {{0x01, 100000000}}}, d.setCenterFrequency(100000000));
  EXPECT_EQ(d.centerFrequency(), 100000000u);
  check({"frequency the R820T's PLL cannot take", -1, {}}, d.setCenterFrequency(1800000000));
  EXPECT_EQ(d.centerFrequency(), 0u);
  // A fresh open already stands at 0 ppm, so setting 0 changes nothing and is answered with -2.
  check({"the ppm already set", -2, {}}, d.setFrequencyCorrection(0));
  check({"ppm", 0, {{0x05, 0xfffffffb}}}, d.setFrequencyCorrection(-5));
  EXPECT_EQ(d.frequencyCorrection(), -5);
  check({"gain", 0, {{0x04, 197}}}, d.setTunerGain(197));
  EXPECT_EQ(d.tunerGain(), 197);
  // Any mode but 0 goes out as 1, here 5.
  check({"gain mode", 0, {{0x03, 1}}}, d.setTunerGainMode(5));
  check({"offset tuning on an R820T", -2, {}}, d.setOffsetTuning(1));
  // Answered as a success although nothing is sent, unlike offset tuning just above, which is
  // refused.
  check({"IF gain on an R820T", 0, {}}, d.setTunerIfGain(1, 60));
  check({"AGC", 0, {{0x08, 1}}}, d.setAgcMode(1));
  check({"test mode", 0, {{0x07, 1}}}, d.setTestMode(1));
  check({"direct sampling", 0, {{0x09, 2}}}, d.setDirectSampling(2));
  EXPECT_EQ(d.directSampling(), 2);
  check({"bias tee", 0, {{0x0e, 1}}}, d.setBiasTee(0, 1));
  check({"bias tee on another GPIO", -1, {}}, d.setBiasTee(3, 1));
  check({"a bandwidth", -1, {}}, d.setTunerBandwidth(1000000));
  // One call, two commands: the RTL's crystal goes first, then the tuner's, each with its
  // frequency in Hz.
  check({"RTL crystal, then the tuner's again", 0, {{0x0b, 28800100}, {0x0c, 28800000}}},
        d.setXtalFrequencies(28800100, 28800000));
  check({"RTL crystal out of range", -2, {}}, d.setXtalFrequencies(28900000, 0));
  check({"EEPROM", -3, {}}, d.readEeprom(nullptr, 0, 0));
}

TEST(Settings, TheE4000sOwnRules) {
  Opened o(kE4000, 14);
  ASSERT_EQ(o.result, 0);
  RemoteDevice& d = *o.device;
  // Refused, and the gain reads 0 afterwards. The list at the end of the test holds no 0x04, so
  // the server was not told either.
  EXPECT_EQ(d.setTunerGain(100), -1);
  EXPECT_EQ(d.tunerGain(), 0);
  // For stage 1, 50 is refused and 60 is taken.
  EXPECT_EQ(d.setTunerIfGain(1, 50), -22);
  EXPECT_EQ(d.setTunerIfGain(1, 60), 0);
  EXPECT_EQ(d.setSampleRate(2048000), 0);
  EXPECT_EQ(d.setOffsetTuning(1), 0);
  EXPECT_EQ(d.offsetTuning(), 1);
  // All three accepted settings in the order of the calls, and neither of the two refused ones.
  // The first argument is stage 1 above gain 60: 65536 + 60 = 65596.
  EXPECT_EQ(o.sent(3), (std::vector<Sent>{{0x06, 1 << 16 | 60}, {0x02, 2048000}, {0x0a, 1}}));
}

// Collects what read_async delivers; cancels after `stop_after` buffers.
struct Collector {
  RemoteDevice* device;
  // 0 never cancels, as the count is at least 1 when it is compared.
  std::size_t stop_after;
  std::vector<std::vector<uint8_t>> buffers;
  // Static, because the callback is a plain function pointer; the collector comes back through
  // `context`. The bytes are copied into a vector of their own, so the checks do not depend on
  // what becomes of `data` after the return.
  static void onBuffer(unsigned char* data, uint32_t length, void* context) {
    auto* self = static_cast<Collector*>(context);
    self->buffers.emplace_back(data, data + length);
    // Equality, not "at least", so the cancel is asked for once. It runs inside the callback,
    // while readAsync is still going.
    if (self->buffers.size() == self->stop_after) self->device->cancelAsync();
  }
};

TEST(Streaming, CallsBackOncePerFullBufferOfTheAskedLength) {
  Opened o;
  ASSERT_EQ(o.result, 0);
  // 3.5 buffers, in pieces that fit no buffer boundary.
  const std::vector<uint8_t> stream = pattern(16384 * 7 / 2);
  // 57344 bytes in 57 pieces of 1000 and one of 344. The first buffer ends at 16384, in the middle
  // of the seventeenth piece, so buffers have to be put together across sends.
  for (std::size_t at = 0; at < stream.size(); at += 1000) {
    const auto end = std::min(stream.size(), at + 1000);
    ASSERT_TRUE(o.server.send({stream.begin() + at, stream.begin() + end}));
  }
  // Three buffers use 49152 bytes; the other 8192 are half a buffer, which must not be delivered
  // as a fourth.
  Collector collector{o.device.get(), 3, {}};
  EXPECT_EQ(o.device->readAsync(Collector::onBuffer, &collector, 0, 16384), 0);
  ASSERT_EQ(collector.buffers.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(collector.buffers[i], pattern(16384, i * 16384)) << "buffer " << i;
  }
  // The driver's rule for a length that is no multiple of 512.
  ASSERT_TRUE(o.server.send(pattern(262144)));
  // The length 1000 is replaced by 262144. Only the size is checked, since 8192 bytes were left
  // over from the first read and the contents need not start where the pattern does.
  Collector default_length{o.device.get(), 1, {}};
  EXPECT_EQ(o.device->readAsync(Collector::onBuffer, &default_length, 0, 1000), 0);
  ASSERT_EQ(default_length.buffers.size(), 1u);
  EXPECT_EQ(default_length.buffers[0].size(), 262144u);
}

TEST(Streaming, CancelWakesAReadThatWaitsForData) {
  Opened o;
  ASSERT_EQ(o.result, 0);
  EXPECT_EQ(o.device->cancelAsync(), -2) << "nothing runs yet";
  // With std::launch::async the read runs on a thread of its own. Deferred, it would start only at
  // get(), and there would be no waiting read to cancel.
  auto loop = std::async(std::launch::async, [&] {
    return o.device->readAsync([](unsigned char*, uint32_t, void*) {}, nullptr, 0, 16384);
  });
  // Let the loop start and wait; a cancel before it runs is lost, as on the
  // driver, so it is repeated until it takes.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (o.device->cancelAsync() != 0 && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Taken after the cancel was accepted, so the limit of a second below covers only the waking and
  // not the retries.
  const auto start = Clock::now();
  ASSERT_EQ(loop.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(loop.get(), 0);
  EXPECT_LT(secondsSince(start), 1.0) << "the wait ends at once, not when data comes";
  EXPECT_EQ(o.device->waitForClose(), 0);
}

TEST(Streaming, AServerThatGoesAwayEndsTheLoopWithAnError) {
  Opened o;
  ASSERT_EQ(o.result, 0);
  // 24576 bytes: one buffer of 16384 and half of another.
  ASSERT_TRUE(o.server.send(pattern(16384 * 3 / 2)));
  // Never cancels, so it is the lost connection that ends the loop.
  Collector collector{o.device.get(), 0, {}};
  auto loop = std::async(std::launch::async, [&] {
    return o.device->readAsync(Collector::onBuffer, &collector, 0, 16384);
  });
  // Time for the first buffer to be delivered before the connection goes.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  o.server.dropClient();
  ASSERT_EQ(loop.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(loop.get(), -4);
  EXPECT_EQ(collector.buffers.size(), 1u) << "the half buffer is not delivered";
  // As a pulled-out dongle: stuck until closed, settings fail, close works.
  EXPECT_EQ(o.device->readAsync(Collector::onBuffer, &collector, 0, 16384), -2);
  EXPECT_EQ(o.device->cancelAsync(), -2);
  EXPECT_EQ(o.device->setCenterFrequency(100000000), -1);
  // The failed setting leaves no frequency behind: it reads 0, not the 100000000 just asked for.
  EXPECT_EQ(o.device->centerFrequency(), 0u);
  EXPECT_EQ(o.device->setTunerGain(197), -1);
  int read = -1;
  uint8_t buffer[512];
  EXPECT_EQ(o.device->readSync(buffer, 512, &read), -4);
  EXPECT_EQ(o.device->waitForClose(), 0);
}

TEST(Streaming, ResetDropsWhatPiledUpAndStartsOnATransferOfTheServer) {
  Opened o;
  ASSERT_EQ(o.result, 0);
  constexpr std::size_t kTransfer = 262144;
  // 300000 bytes: one whole transfer and 37856 bytes of the second. The fill 0x11 marks what had
  // piled up before the reset.
  ASSERT_TRUE(o.server.send(std::vector<uint8_t>(kTransfer + 37856, 0x11)));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // On its own thread, because the reset waits for bytes that this test sends only afterwards.
  auto reset = std::async(std::launch::async, [&] { return o.device->resetBuffer(); });
  // The rest of the transfer the old bytes end in arrives later, then the
  // one the server was filling at the reset, then new ones.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // 224288 bytes complete the second transfer at 524288, and another 262144 make up the third, to
  // 786432. The pattern starts right there, three whole transfers into the stream, so it is the
  // first thing the reset may keep.
  std::vector<uint8_t> rest(kTransfer - 37856 + kTransfer, 0x22);
  const std::vector<uint8_t> fresh = pattern(16384);
  rest.insert(rest.end(), fresh.begin(), fresh.end());
  ASSERT_TRUE(o.server.send(rest));
  ASSERT_EQ(reset.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(reset.get(), 0);
  std::vector<uint8_t> buffer(16384);
  int read = 0;
  EXPECT_EQ(o.device->readSync(buffer.data(), 16384, &read), 0);
  EXPECT_EQ(read, 16384);
  // Equal only if the reset stopped exactly at the boundary: too early leaves 0x22 in front, too
  // late cuts off the start of the pattern.
  EXPECT_EQ(buffer, fresh);
  EXPECT_EQ(o.device->readSync(buffer.data(), 1000, &read), -8) << "no multiple of 512";
}

TEST(Registry, EnumeratesTheServersWithoutConnecting) {
  FakeServer fake;
  const Server listed = fake.server();
  Server other;
  // Nothing has to listen there, since the checks on this entry only list it and look it up.
  parseServer("[::1]:1", other);
  Registry registry({listed, other});
  EXPECT_EQ(registry.deviceCount(), 2u);
  EXPECT_EQ(std::string(registry.deviceName(0)), listed.address);
  // Past the end, the name of the last entry is given; the empty registry below gives an empty
  // string.
  EXPECT_EQ(std::string(registry.deviceName(99)), "[::1]:1") << "the driver's out-of-range name";
  char manufacturer[256], product[256], serial[256] = "untouched";
  EXPECT_EQ(registry.deviceUsbStrings(1, manufacturer, product, serial), 0);
  EXPECT_EQ(std::string(manufacturer), "rtl_tcp");
  EXPECT_EQ(std::string(serial), "[::1]:1");
  // Index 2 is one past the end, yet the answer is 0 and the buffer is not written, so it still
  // holds the serial of entry 1.
  EXPECT_EQ(registry.deviceUsbStrings(2, nullptr, nullptr, serial), 0);
  EXPECT_EQ(std::string(serial), "[::1]:1") << "left as it was";
  EXPECT_EQ(driver_abi::indexBySerial(registry, "[::1]:1"), 1);
  // Three failures are told apart: -3 for a serial that is not listed, -1 for a null one, -2 for a
  // registry without servers.
  EXPECT_EQ(driver_abi::indexBySerial(registry, "nobody:1"), -3);
  EXPECT_EQ(driver_abi::indexBySerial(registry, nullptr), -1);
  Registry none({});
  EXPECT_EQ(driver_abi::indexBySerial(none, "a:1"), -2);
  EXPECT_EQ(std::string(none.deviceName(0)), "");

  std::unique_ptr<driver_abi::Device> first, second;
  ASSERT_EQ(registry.open(0, first), 0);
  // Refused while `first` holds the server; index 2, past the end, fails with -1 instead.
  EXPECT_EQ(registry.open(0, second), -6) << "one client per server";
  EXPECT_EQ(registry.open(2, second), -1);
  EXPECT_EQ(registry.close(first), 0);
  // Closing also empties the caller's pointer.
  EXPECT_FALSE(first);
}

}  // namespace
}  // namespace brastovina::remote
