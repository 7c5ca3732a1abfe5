// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The whole brastovina-host program against the stub plug-in: the call
// order and the options as the plug-in sees them, notifications answered
// from inside the callback, the writers' sizes, formats and contents, the
// spectrum picture and its peaks, and every failure's exit status, message
// and leftover files. Each test runs the program as a child process.
#include <cairo.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <vector>

#include "run_host.h"

namespace {

using host_test::fileExists;
using host_test::fileSize;
using host_test::HostRun;
using host_test::RunSettings;
using host_test::ScratchDir;
using host_test::summaryField;

const std::string kStub = BRASTOVINA_STUB_PLUGIN;
const std::string kIncompleteStub = BRASTOVINA_INCOMPLETE_STUB_PLUGIN;

// A newline at the end of the text adds no empty last line, so the size is the number of logged
// calls.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) result.push_back(line);
  return result;
}

// Index of the first line at or after `from` equal to `wanted`, or -1.
int findLine(const std::vector<std::string>& log, const std::string& wanted, int from = 0) {
  // Lines must match in full: "OpenHW" does not find "OpenHW done", and a call with arguments
  // needs them spelled out.
  for (int i = from; i < static_cast<int>(log.size()); ++i) {
    if (log[i] == wanted) return i;
  }
  return -1;
}

bool contains(const std::vector<std::string>& log, const std::string& wanted) {
  return findLine(log, wanted) >= 0;
}

// stoull stops at the first character that is not a digit, so text after the count does no harm. A
// missing field throws, which fails the test.
uint64_t pairsIn(const HostRun& run) { return std::stoull(summaryField(run.out, "samples")); }

// Strongest peak of the summary, in MHz.
double strongestPeakMhz(const HostRun& run) {
  const std::string peaks = summaryField(run.out, "peaks");
  // The list begins with the strongest peak and stod reads just that first number. No peaks gives
  // 0, far from the frequencies the tests expect.
  return peaks.empty() || peaks == "none" ? 0 : std::stod(peaks);
}

std::string describe(const HostRun& run) {
  return "exit " + std::to_string(run.exit_code) + "\n--- stdout\n" + run.out + "--- stderr\n" +
         run.err;
}

// Gives each test its own scratch directory and call log, and runs the host on the stub plug-in
// with that log.
class HostRunTest : public ::testing::Test {
 protected:
  HostRun run(std::vector<std::string> args, RunSettings settings = {}) {
    // The stub goes in front so that a test's own --plugin comes later on the command line and
    // takes its place.
    args.insert(args.begin(), {"--plugin", kStub});
    settings.env.emplace("STUB_LOG", log_path_);
    return host_test::runHost(args, settings);
  }
  // Reads the file afresh at each call, so it shows what was logged up to then; call it after
  // run().
  std::vector<std::string> log() const { return lines(host_test::readFile(log_path_)); }

  ScratchDir dir_;
  // Initialised from dir_, so it has to stay declared after it.
  std::string log_path_ = dir_.file("calls.log");
};

TEST_F(HostRunTest, TheCallOrderAndTheOptionsReachThePlugin) {
  const HostRun result =
      run({"--freq", "433.92M", "--rate", "2880000", "--gain", "5", "--correction", "12",
           "--buffer", "16", "--bits", "8", "--duration", "0.3", "--verbose"});
  ASSERT_EQ(result.exit_code, 0) << describe(result);
  const auto calls = log();
  // The host order real hosts use; the stub logs each entry point on entry.
  const std::vector<std::string> expected = {
      "ExtIoSetSetting 0 1",  // 2880000 Hz is row 1
      "ExtIoSetSetting 1 0",  // a gain step needs the tuner AGC off
      "ExtIoSetSetting 3 12",
      "ExtIoSetSetting 5 4",  // 16 KiB is row 4
      "SetCallback",
      "ExtIoSDRInfo 7 0",
      "InitHW",
      "OpenHW",
      "OpenHW done",
      "SetHWLO64 433920000",
      "StartHW64 433920000",
      "SetAttenuator 5",
      "StopHW",
      "ExtIoGetSetting 0",
      "ExtIoGetSetting 10",
      "ExtIoGetSetting 11",
      "CloseHW",
  };
  // The search resumes after each match, so the expected calls must appear in this order while
  // other lines, such as notifications and the host's read-backs, may stand between them.
  int at = 0;
  for (const std::string& call : expected) {
    const int found = findLine(calls, call, at);
    ASSERT_GE(found, 0) << "missing or out of order: " << call << "\n"
                        << host_test::readFile(log_path_);
    at = found + 1;
  }
  // at is one past CloseHW here, so it equals the size of the log only when CloseHW is its last
  // line.
  EXPECT_EQ(at, static_cast<int>(calls.size())) << "calls after CloseHW";

  // The correction makes the stub notify 101 inside OpenHW; the host reads
  // the LO back from inside the callback, before OpenHW returns.
  const int notified = findLine(calls, "notify 101");
  ASSERT_GE(notified, 0);
  EXPECT_EQ(calls[notified + 1], "GetHWLO64");
  // The read-back is the line right after the notification, so with the notification before
  // "OpenHW done" the read-back is before it too.
  EXPECT_LT(notified, findLine(calls, "OpenHW done"));

  // 16 KiB at two bytes per 8-bit I/Q pair makes 8192 pairs.
  EXPECT_EQ(summaryField(result.out, "blocks").find(" of 8192 pairs") != std::string::npos, true)
      << result.out;
  EXPECT_EQ(summaryField(result.out, "notifications"),
            "100: 0, 101: 1, 125: 0, 136: 0, 108: 0, other: 0");
  EXPECT_EQ(summaryField(result.out, "frequency"), "433920000 Hz (asked 433920000 Hz)");
  EXPECT_EQ(summaryField(result.out, "gain"), "step 5 of 0..28");
  EXPECT_NE(result.err.find("setting 5 BufferSize = 4"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("InitHW: StubPlugin, model USB, hardware type 9"), std::string::npos);
}

// The stub sends 100, 125 and 136 while streaming. The first two must each be followed at once by
// the matching read-back; for 136 only the count is checked.
TEST_F(HostRunTest, NotificationsFromTheWorkerAreAnsweredAndCounted) {
  RunSettings settings;
  settings.env = {{"STUB_NOTIFY", "1"}};
  const HostRun result = run({"--duration", "0.3"}, settings);
  ASSERT_EQ(result.exit_code, 0) << describe(result);
  const auto calls = log();
  const int rate = findLine(calls, "notify 100");
  ASSERT_GE(rate, 0);
  // The very next line is checked, so the host must ask for the new value before anything else is
  // logged.
  EXPECT_EQ(calls[rate + 1], "GetHWSR");
  const int gain = findLine(calls, "notify 125");
  ASSERT_GE(gain, 0);
  EXPECT_EQ(calls[gain + 1], "GetActualAttIdx");
  EXPECT_EQ(summaryField(result.out, "notifications"),
            "100: 1, 101: 0, 125: 1, 136: 1, 108: 0, other: 0");
}

// The ramp pattern: component n of the stream is n % 251 as an unsigned
// byte, or that minus 128 as a 16-bit sample.
void expectRamp8(const std::vector<uint8_t>& bytes) {
  // 251 is prime and block sizes are powers of two, so a lost or repeated block shows as a jump in
  // the ramp: dropping 65536 components shifts it by 25, since 65536 % 251 = 25.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    // ASSERT stops at the first mismatch instead of printing one for each component, but it leaves
    // only this helper; the calling test goes on.
    ASSERT_EQ(bytes[n], n % 251) << "component " << n;
  }
}
void expectRamp16(const std::vector<int16_t>& samples) {
  for (std::size_t n = 0; n < samples.size(); ++n) {
    // Runs from -128 at component 0 to 122 at component 250, then starts again at -128.
    ASSERT_EQ(samples[n], static_cast<int>(n % 251) - 128) << "component " << n;
  }
}

TEST_F(HostRunTest, RawWritersHoldEveryReceivedSampleInOrder) {
  // No --format or --bits is passed, so the file's extension has to select the sample format. The
  // last case uses 1 KiB blocks, 512 pairs each, to push many small blocks through the writer.
  const struct {
    const char* name;
    std::vector<std::string> extra;
    int bytes_per_component;
  } cases[] = {
      {"capture.cu8", {}, 1}, {"capture.cs16", {}, 2}, {"small-blocks.cu8", {"--buffer", "1"}, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.file(c.name);
    std::vector<std::string> args = {"--output", path, "--duration", "0.4"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    RunSettings settings;
    settings.env = {{"STUB_PATTERN", "ramp"}};
    const HostRun result = run(args, settings);
    ASSERT_EQ(result.exit_code, 0) << describe(result);
    const uint64_t pairs = pairsIn(result);
    // Kept far below the nominal count so that a slow machine passes, yet high enough that the
    // ramp check covers many blocks.
    EXPECT_GT(pairs, 100000u);  // 0.4 s at 2.4 MS/s is about 960000
    // Two components per pair: 960000 pairs make 1920000 bytes as cu8 and 3840000 as cs16.
    ASSERT_EQ(fileSize(path), static_cast<long>(pairs * 2 * c.bytes_per_component));
    // A complete capture leaves only the final name; the .part name is for one that is unfinished.
    EXPECT_FALSE(fileExists(path + ".part"));
    const std::string data = host_test::readFile(path);
    if (c.bytes_per_component == 1) {
      // The string holds plain char, which may be signed; converting to uint8_t brings values
      // above 127 back to 128 to 250 for the comparison.
      expectRamp8(std::vector<uint8_t>(data.begin(), data.end()));
    } else {
      std::vector<int16_t> samples(data.size() / 2);
      // Copied rather than cast, because the string's bytes need not be aligned for int16_t. The
      // samples are read in the machine's own byte order.
      std::memcpy(samples.data(), data.data(), data.size());
      expectRamp16(samples);
    }
    EXPECT_EQ(summaryField(result.out, "dropped"), "0 blocks");
  }
}

TEST_F(HostRunTest, WavFilesCarryTheRealRateTwoChannelsAndTheBitDepth) {
  // The second case gives the rate as a row of the plug-in's rate table: "9" must end up in the
  // header as 250000 Hz, not as 9.
  const struct {
    int bits;
    const char* rate_arg;
    int rate_hz;
    int subtype;
  } cases[] = {{8, "1024000", 1024000, SF_FORMAT_PCM_U8}, {16, "9", 250000, SF_FORMAT_PCM_16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bits);
    const std::string path = dir_.file("capture" + std::to_string(c.bits) + ".wav");
    RunSettings settings;
    settings.env = {{"STUB_PATTERN", "ramp"}};
    const HostRun result = run({"--output", path, "--bits", std::to_string(c.bits), "--rate",
                                c.rate_arg, "--duration", "0.6"},
                               settings);
    ASSERT_EQ(result.exit_code, 0) << describe(result);
    // libsndfile wants the structure cleared before opening a file for reading, hence the braces.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.samplerate, c.rate_hz);
    EXPECT_EQ(info.channels, 2);
    // Container and sample encoding share one integer, so each is masked out before it is
    // compared.
    EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAV);
    EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, c.subtype);
    // A libsndfile frame is one sample from each channel, here one I/Q pair.
    EXPECT_EQ(static_cast<uint64_t>(info.frames), pairsIn(result));
    if (c.bits == 8) {
      std::vector<uint8_t> bytes(static_cast<std::size_t>(info.frames) * 2);
      // Read raw to compare the stored unsigned bytes; the typed read functions would convert
      // 8-bit samples to another scale.
      ASSERT_EQ(sf_read_raw(file, bytes.data(), static_cast<sf_count_t>(bytes.size())),
                static_cast<sf_count_t>(bytes.size()));
      expectRamp8(bytes);
    } else {
      std::vector<int16_t> samples(static_cast<std::size_t>(info.frames) * 2);
      ASSERT_EQ(sf_read_short(file, samples.data(), static_cast<sf_count_t>(samples.size())),
                static_cast<sf_count_t>(samples.size()));
      expectRamp16(samples);
    }
    sf_close(file);
    // A plain RIFF WAVE with a PCM format chunk, which every reader takes.
    const std::string header = host_test::readFile(path).substr(0, 22);
    EXPECT_EQ(header.substr(0, 4), "RIFF");
    EXPECT_EQ(header.substr(8, 8), std::string("WAVEfmt ", 8));
    // Byte 20 is the low byte of the little-endian format tag, after "RIFF", the size, "WAVEfmt "
    // and the chunk size. An extensible header would have 0xFE here.
    EXPECT_EQ(header[20], 1);  // format tag 1: PCM
  }
}

TEST_F(HostRunTest, TheSpectrumShowsTheStubsToneAtItsFrequency) {
  const struct {
    const char* tone_hz;
    const char* bits;
    double expected_mhz;
  } cases[] = {{"300000", "8", 100.3}, {"-450000", "16", 99.55}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tone_hz);
    const std::string picture = dir_.file(std::string("spectrum") + c.bits + ".png");
    RunSettings settings;
    settings.env = {{"STUB_TONE_HZ", c.tone_hz}};
    const HostRun result = run(
        {"--freq", "100M", "--bits", c.bits, "--duration", "0.5", "--spectrum", picture}, settings);
    ASSERT_EQ(result.exit_code, 0) << describe(result);
    // One FFT bin at 2.4 MS/s over 2048 points is about 1.2 kHz.
    EXPECT_NEAR(strongestPeakMhz(result), c.expected_mhz, 0.0012) << result.out;
    EXPECT_EQ(summaryField(result.out, "spectrum"), picture);
    cairo_surface_t* image = cairo_image_surface_create_from_png(picture.c_str());
    // On a missing or damaged PNG cairo returns a surface in an error state, so the status, not
    // the pointer, tells whether the file could be read.
    ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(image), 1200);
    EXPECT_EQ(cairo_image_surface_get_height(image), 600);
    cairo_surface_destroy(image);
    EXPECT_FALSE(fileExists(picture + ".part"));
  }
}

TEST_F(HostRunTest, TheMeasuredRateAndTheProgressLineFollowTheStream) {
  const HostRun result = run({"--duration", "1.5", "--rate", "1800000"});
  ASSERT_EQ(result.exit_code, 0) << describe(result);
  // The field starts with the measured rate in Hz, and stod ignores the asked and reported rates
  // that follow.
  const double measured_hz = std::stod(summaryField(result.out, "rate"));
  // The stub paces itself in real time; loose bounds keep a busy machine out of it.
  EXPECT_NEAR(measured_hz, 1.8e6, 0.1 * 1.8e6) << result.out;
  EXPECT_NE(summaryField(result.out, "rate").find("asked 1800000, plug-in reports 1800000"),
            std::string::npos);
  // Not a terminal: plain progress lines, one per second, and the last one.
  const auto progress = lines(result.err);
  // 1.5 s yields one line at the first second and one at the end. The assertion also guards back()
  // below against an empty list.
  ASSERT_GE(progress.size(), 2u) << result.err;
  EXPECT_NE(progress.back().find("1.5 s  blocks"), std::string::npos) << result.err;
  EXPECT_NE(progress.back().find("MS/s  dropped 0  short 0"), std::string::npos) << result.err;
}

TEST_F(HostRunTest, ShortBlocksAreCountedAndWrittenAsDelivered) {
  const std::string path = dir_.file("short.cu8");
  RunSettings settings;
  settings.env = {{"STUB_SHORT_EVERY", "3"}, {"STUB_PATTERN", "ramp"}};
  const HostRun result = run({"--output", path, "--duration", "0.5", "--buffer", "8"}, settings);
  ASSERT_EQ(result.exit_code, 0) << describe(result);
  const uint64_t blocks = std::stoull(summaryField(result.out, "blocks"));
  const uint64_t shorts = std::stoull(summaryField(result.out, "short"));
  // Each third block is short, and the division rounds down: 10 blocks hold 3 short ones.
  EXPECT_EQ(shorts, blocks / 3) << result.out;
  // Full blocks of 4096 pairs plus halves of 2048.
  EXPECT_EQ(pairsIn(result), (blocks - shorts) * 4096 + shorts * 2048);
  EXPECT_EQ(fileSize(path), static_cast<long>(pairsIn(result) * 2));
}

TEST_F(HostRunTest, AFullDiskIsAnErrorAndLeavesNoFile) {
  // Writes to /dev/full always fail for lack of space. It has no extension to tell the format,
  // hence --format. The WAV case fails before the stream starts, the raw one only once samples
  // arrive.
  const struct {
    const char* name;
    std::vector<std::string> output;
    std::optional<long> limit;
    const char* reason;
    bool started;  // false: the failure came at opening, before StartHW
  } cases[] = {
      {"raw to /dev/full",
       {"/dev/full", "--format", "cu8"},
       std::nullopt,
       "No space left on device",
       true},
      {"wav to /dev/full",
       {"/dev/full", "--format", "wav"},
       std::nullopt,
       "No space left on device",
       false},
      {"raw past a file-size limit", {dir_.file("limited.cs16")}, 300000, "File too large", true},
      {"wav past a file-size limit", {dir_.file("limited.wav")}, 300000, "File too large", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunSettings settings;
    // 300000 bytes are reached early in the 3 s: cs16 at 2.4 MS/s is 9.6 MB a second. The failure
    // thus comes in the middle of the stream.
    settings.file_size_limit_bytes = c.limit;
    std::vector<std::string> args = {"--duration", "3", "--output"};
    args.insert(args.end(), c.output.begin(), c.output.end());
    const HostRun result = run(args, settings);
    EXPECT_EQ(result.exit_code, 8) << describe(result);
    EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("brastovina-host: cannot"), std::string::npos) << result.err;
    EXPECT_FALSE(fileExists(c.output[0] + ".part"));
    // /dev/full is a device that exists before and after the run, so only the limited cases can
    // check that the output is gone.
    if (c.limit) {
      EXPECT_FALSE(fileExists(c.output[0]));
    }
    // The summary names no output, and the stream was stopped and the
    // dongle closed despite the failure.
    EXPECT_EQ(summaryField(result.out, "output"), "");
    const auto calls = log();
    EXPECT_EQ(contains(calls, "StopHW"), c.started);
    EXPECT_TRUE(contains(calls, "CloseHW"));
    // The cases share one log path; a StopHW left from an earlier case would spoil the check that
    // a failure at opening never started the stream.
    std::remove(log_path_.c_str());
  }
}

TEST_F(HostRunTest, FailuresHaveTheirOwnExitStatusAndMessage) {
  // The file exists and has a library's name but not its content, which separates "cannot load"
  // from "not found".
  const std::string not_a_library = dir_.file("ExtIO_Text.so");
  {
    std::FILE* file = std::fopen(not_a_library.c_str(), "w");
    std::fputs("not a library\n", file);
    std::fclose(file);
  }
  // Each row breaks one step of the run and names the entry points that must still be called.
  // CloseHW is due only after a successful OpenHW, and StopHW only after a StartHW that returned a
  // positive value.
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* fail;
    int exit_code;
    const char* message;
    bool opened;   // CloseHW expected
    bool started;  // StopHW expected
  } cases[] = {
      {"no plug-in",
       {"--plugin", "/nonexistent/ExtIO_None.so"},
       "",
       2,
       "plug-in not found",
       false,
       false},
      {"not a library",
       {"--plugin", not_a_library},
       "",
       2,
       "cannot load the plug-in",
       false,
       false},
      {"entry points missing",
       {"--plugin", kIncompleteStub},
       "",
       2,
       "lacks CloseHW, StartHW64/StartHW",
       false,
       false},
      {"no simulated driver",
       {"--simulate", "--sim-lib", "/nonexistent"},
       "",
       2,
       "simulated driver library not found",
       false,
       false},
      {"no dongle", {}, "init", 3, "InitHW failed: the plug-in found no dongle", false, false},
      {"open fails", {}, "open", 4, "OpenHW failed", false, false},
      {"tuning fails", {}, "tune", 5, "cannot tune to 100000000 Hz", true, false},
      {"start fails", {}, "start", 6, "StartHW failed (returned -1)", true, false},
      {"start announces nothing", {}, "start-zero", 6, "StartHW failed (returned 0)", true, false},
      {"gain step refused",
       {"--gain", "3"},
       "attenuator",
       5,
       "SetAttenuator(3) failed",
       true,
       true},
      {"gain step beyond the list",
       {"--gain", "29"},
       "",
       1,
       "the tuner has 29 gain steps (0..28)",
       true,
       false},
      {"bad option", {"--rate", "7M"}, "", 1, "--rate wants", false, false},
      // Told before the stream starts, not after the capture.
      {"picture cannot be written",
       {"--spectrum", "/nonexistent/spectrum.png"},
       "",
       8,
       "cannot open /nonexistent/spectrum.png.part for writing: No such file or directory",
       true,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string output = dir_.file("failed.cu8");
    std::vector<std::string> args = {"--output", output, "--duration", "0.3"};
    // The row's arguments come last, so a --plugin among them follows the one run() puts in front.
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunSettings settings;
    settings.env = {{"STUB_FAIL", c.fail}};
    const HostRun result = run(args, settings);
    EXPECT_EQ(result.exit_code, c.exit_code) << describe(result);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    // These failures leave neither name behind, even when the gain step is refused with the stream
    // already running. That differs from a stream that stops, whose .part file is kept.
    EXPECT_FALSE(fileExists(output));
    EXPECT_FALSE(fileExists(output + ".part"));
    const auto calls = log();
    EXPECT_EQ(contains(calls, "CloseHW"), c.opened);
    EXPECT_EQ(contains(calls, "StopHW"), c.started);
    // Rows that never load the stub write no log, and would otherwise be judged by the calls of
    // the row before.
    std::remove(log_path_.c_str());
  }
}

TEST_F(HostRunTest, AStreamThatStopsLeavesItsSamplesInThePartFile) {
  // Silent: the host gives up after its stall timeout, not after the asked
  // 20 s. Told with 108: it stops at once, long before that timeout.
  const struct {
    const char* name;
    bool told;
    const char* reason;
    double longest_s;
  } cases[] = {{"silent", false, "no block arrived for", 10.0},
               {"told", true, "the plug-in reported its dongle lost (108)", 1.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.file(std::string(c.name) + ".cu8");
    RunSettings settings;
    // Both cases end the stream after three blocks; STUB_LOST decides whether the plug-in also
    // reports the loss with 108.
    settings.env = {{"STUB_STOP_AFTER", "3"}, {"STUB_LOST", c.told ? "1" : "0"}};
    const HostRun result = run({"--output", path, "--duration", "20"}, settings);
    EXPECT_EQ(result.exit_code, 7) << describe(result);
    EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("; the samples received are in " + path + ".part"), std::string::npos)
        << result.err;
    EXPECT_FALSE(fileExists(path));
    // The 196608 bytes show that each block received before the stop was written out, though the
    // capture is incomplete.
    EXPECT_EQ(fileSize(path + ".part"), 3 * 65536);  // three blocks of the default 64 KiB
    const std::string samples = summaryField(result.out, "samples");
    // The field reads as a count, " in " and the seconds; the 4 skips " in ". The bound of 1.5 s
    // for the told case proves that the host did not wait for its stall timeout.
    EXPECT_LT(std::stod(samples.substr(samples.find(" in ") + 4)), c.longest_s);
    EXPECT_EQ(summaryField(result.out, "notifications").find("108: 1") != std::string::npos, c.told)
        << result.out;
    const auto calls = log();
    EXPECT_GE(findLine(calls, "StopHW"), 0);
  }
}

// An interrupt is a wish to stop, not a failure: exit status 0, the file under its final name and
// no .part left, although 0.7 s of the asked 30 s have passed.
TEST_F(HostRunTest, CtrlCEndsTheCaptureEarlyButComplete) {
  const std::string path = dir_.file("interrupted.cu8");
  RunSettings settings;
  settings.interrupt_after_ms = 700;
  const HostRun result = run({"--output", path, "--duration", "30"}, settings);
  EXPECT_EQ(result.exit_code, 0) << describe(result);
  EXPECT_NE(summaryField(result.out, "stopped").find("interrupted after"), std::string::npos)
      << result.out;
  EXPECT_EQ(fileSize(path), static_cast<long>(pairsIn(result) * 2));
  EXPECT_FALSE(fileExists(path + ".part"));
  const auto calls = log();
  // findLine gives -1 for a missing call. Together with the next check, which requires StopHW,
  // this proves that CloseHW was called and came after it.
  EXPECT_GE(findLine(calls, "CloseHW"), findLine(calls, "StopHW"));
  EXPECT_GE(findLine(calls, "StopHW"), 0);
}

}  // namespace
