// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Unit tests of the host's portable pieces that need no plug-in: the command
// line, the block ring between the plug-in's thread and the writer, peak
// finding and axis ticks, and the .part naming of output files. The whole
// program is tested against the stub plug-in in host_run_tests.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>
#include <thread>
#include <vector>

#include "block_ring.h"
#include "options.h"
#include "output_file.h"
#include "run_host.h"
#include "spectrum/power_average.h"

namespace {

// With every feature on, a refusal in the option tests comes from the arguments and not from the
// build; the test of missing features passes its own set.
const host::Features kAllFeatures{true, true, true};

// The arguments start with the first option, without a program name in front.
host::ParseResult parse(const std::vector<std::string>& args,
                        const host::Features& features = kAllFeatures) {
  return host::parseOptions(args, features);
}

TEST(Options, AcceptedValuesReachTheOptions) {
  // One value is joined with an equals sign and the others follow as separate arguments. The -12
  // must be taken as the value of --correction, although it starts with a dash like an option.
  const auto result = parse({"--freq",     "433.92M",    "--rate=2880000",
                             "--gain",     "5",          "--correction",
                             "-12",        "--buffer",   "16",
                             "--duration", "0.5",        "--output",
                             "x.cu8",      "--spectrum", "s.png",
                             "--simulate", "--sim-lib",  "/x",
                             "--plugin",   "p.so",       "--verbose"});
  // The test stops here on an error, since the checks below only mean something after a successful
  // parse.
  ASSERT_EQ(result.error, "");
  const host::Options& o = result.options;
  EXPECT_EQ(o.frequency_hz, 433920000);
  // The options hold the row in the table of rates, not the rate: 2880000 is row 1, just after
  // 3200000 in row 0.
  EXPECT_EQ(o.sample_rate_index, 1);
  EXPECT_EQ(o.gain_step, 5);
  EXPECT_EQ(o.correction_ppm, -12);
  // The index is the power of two: 16 is 2 to the 4th.
  EXPECT_EQ(o.buffer_size_index, 4);
  EXPECT_EQ(o.duration_s, 0.5);
  EXPECT_EQ(o.output_format, host::OutputFormat::kRawUnsigned8);
  EXPECT_EQ(o.sample_bits, 8);  // implied by .cu8
  EXPECT_EQ(o.spectrum_path, "s.png");
  EXPECT_TRUE(o.simulate);
  EXPECT_EQ(o.sim_lib_path, "/x");
  EXPECT_EQ(o.plugin_path, "p.so");
  EXPECT_TRUE(o.verbose);
  // The two simulation switches exclude each other, so the second one needs a parse of its own.
  EXPECT_FALSE(o.simulate_usb);
  EXPECT_TRUE(parse({"--simulate-usb"}).options.simulate_usb);
}

TEST(Options, DefaultsAreTheDocumentedOnes) {
  const auto result = parse({});
  ASSERT_EQ(result.error, "");
  EXPECT_EQ(result.options.frequency_hz, 100000000);
  EXPECT_EQ(result.options.sample_rate_index, 3);
  EXPECT_EQ(result.options.sample_bits, 16);
  EXPECT_EQ(result.options.duration_s, 2.0);
  // Each of the three is a number, and the whole is false only when all are zero.
  EXPECT_FALSE(result.options.gain_step || result.options.correction_ppm ||
               result.options.buffer_size_index);
}

// A small number is taken as a row from 0 to 9 and a larger one as a rate in Hz, which must match
// a table entry exactly: 2400000 gives row 3, while 2400001 is refused and not rounded. 10 is one
// past the last row and no rate either.
TEST(Options, RateAsRowOrAsOneOfTheTenRates) {
  const struct {
    const char* text;
    int row;  // -1: refused
  } cases[] = {{"0", 0},       {"9", 9},        {"3200000", 0}, {"250000", 9}, {"2.4M", 3},
               {"2400000", 3}, {"2400001", -1}, {"10", -1},     {"-1", -1},    {"fast", -1}};
  for (const auto& c : cases) {
    const auto result = parse({"--rate", c.text});
    if (c.row < 0) {
      EXPECT_NE(result.error, "") << c.text;
    } else {
      EXPECT_EQ(result.error, "") << c.text;
      EXPECT_EQ(result.options.sample_rate_index, c.row) << c.text;
    }
  }
}

// An explicit --bits or --format must agree with the file name only where the name fixes the
// width. A .wav takes 8 or 16 bits and defaults to 16; .cu8 and .cs16 refuse a different --bits,
// yet --format overrides the extension, as x.cu8 with cs16 shows. The 330 s case stays just below
// the WAV limit: 3.2 million pairs of 4 bytes a second make about 4.22 GB, under the 4.29 GB of 4
// GiB.
TEST(Options, SampleWidthFollowsBitsThenTheOutput) {
  const struct {
    std::vector<std::string> args;
    int bits;  // 0: refused
  } cases[] = {
      {{"--output", "a.cu8"}, 8},
      {{"--output", "a.cs16"}, 16},
      {{"--output", "a.wav"}, 16},
      {{"--output", "a.WAV", "--bits", "8"}, 8},
      {{"--bits", "8"}, 8},
      {{"--output", "/dev/stdout", "--format", "cu8"}, 8},
      {{"--output", "x.cu8", "--format", "cs16"}, 16},
      {{"--output", "long.wav", "--rate", "0", "--duration", "330"}, 16},
      {{"--output", "a.cu8", "--bits", "16"}, 0},
      {{"--output", "a.cs16", "--bits", "8"}, 0},
      {{"--bits", "12"}, 0},
  };
  for (const auto& c : cases) {
    const auto result = parse(c.args);
    const std::string name = c.args.back();
    if (c.bits == 0) {
      EXPECT_NE(result.error, "") << name;
    } else {
      EXPECT_EQ(result.error, "") << name;
      EXPECT_EQ(result.options.sample_bits, c.bits) << name;
    }
  }
}

// Only a characteristic part of each message is compared, so the wording around it may change.
// Arguments that are wrongly accepted fail too, because an empty error contains none of these
// parts.
TEST(Options, RefusalsNameTheProblem) {
  const struct {
    std::vector<std::string> args;
    const char* message_part;
  } cases[] = {
      {{"--freq", "0"}, "--freq"},
      {{"--freq", "-5M"}, "--freq"},
      {{"--freq", "100.5"}, "--freq"},  // a fraction of a Hz
      {{"--freq", "abc"}, "--freq"},
      {{"--buffer", "3"}, "--buffer"},
      {{"--buffer", "512"}, "--buffer"},
      {{"--correction", "1000"}, "-999..999"},
      {{"--gain", "-1"}, "--gain"},
      {{"--duration", "0"}, "--duration"},
      {{"--duration", "nan"}, "--duration"},
      {{"--output", "capture.bin"}, ".cu8, .cs16 or .wav, or give --format"},
      {{"--output", "/dev/full", "--format", "raw"}, "--format wants cu8, cs16 or wav"},
      {{"--format", "cu8"}, "--format needs --output"},
      // 4 GiB of 16-bit samples at 3.2 MS/s last about 335 s.
      {{"--output", "long.wav", "--rate", "0", "--duration", "340"}, "at most 4 GiB"},
      {{"--spectrum", "s.jpg"}, ".png"},
      {{"--frequency", "1"}, "unknown option"},
      {{"--freq"}, "needs a value"},
      {{"--verbose=1"}, "takes no value"},
      {{"--simulate", "--simulate-usb"}, "exclude each other"},
  };
  for (const auto& c : cases) {
    const auto result = parse(c.args);
    EXPECT_NE(result.error.find(c.message_part), std::string::npos)
        << c.args[0] << " gave: '" << result.error << "'";
  }
}

TEST(Options, FeaturesMissingFromTheBuildAreRefusedAndShownInHelp) {
  const host::Features none{false, false, false};
  EXPECT_NE(parse({"--output", "a.wav"}, none).error.find("not available in this build"),
            std::string::npos);
  EXPECT_NE(parse({"--spectrum", "a.png"}, none).error.find("not available in this build"),
            std::string::npos);
  EXPECT_EQ(parse({"--output", "a.cu8"}, none).error, "");
  const std::string help = host::usageText(none);
  EXPECT_NE(help.find("not available in this build: no libsndfile"), std::string::npos);
  EXPECT_NE(help.find("not available in this build: no FFTW/cairo"), std::string::npos);
  EXPECT_EQ(host::usageText(kAllFeatures).find("not available"), std::string::npos);
  // A terminal's 80 columns, in either build.
  for (const host::Features& features : {none, kAllFeatures}) {
    std::istringstream lines(host::usageText(features));
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  }
}

// Test data that can be rebuilt from its size and seed alone. The sum is cut to 8 bits, so seed 1
// gives 1, 8, 15 and so on, and two blocks with different seeds differ at every position. A block
// that is mixed up with another or shifted by a byte therefore fails the comparison.
std::vector<uint8_t> pattern(std::size_t bytes, uint8_t seed) {
  std::vector<uint8_t> data(bytes);
  for (std::size_t i = 0; i < bytes; ++i) data[i] = static_cast<uint8_t>(seed + i * 7);
  return data;
}

// The vector of pending blocks models what the ring should hold: a block enters it only when push
// accepted it and leaves it when the ring has handed it back.
TEST(BlockRing, BlocksComeOutWholeAndInOrderAcrossTheWrap) {
  host::BlockRing ring(1000);
  host::BlockRing::Block block;
  EXPECT_FALSE(ring.front(&block));
  // Sizes not multiples of 8, so records pad and the ring wraps at odd
  // places; each round leaves the ring partly full.
  uint8_t seed = 0;
  std::vector<std::vector<uint8_t>> pending;
  for (int round = 0; round < 200; ++round) {
    // The sizes run 13, 50, 87 and so on, and stay within 13 to 312 bytes.
    const std::size_t bytes = 13 + (round * 37) % 300;
    // The seed advances even when the push is refused. 200 rounds stay below 256, so no two blocks
    // share a seed.
    auto data = pattern(bytes, seed++);
    if (ring.push(data.data(), data.size())) pending.push_back(data);
    // Every third round leaves its block in the ring, so the next round pushes behind one that is
    // still unread.
    if (round % 3 != 0) {
      while (!pending.empty() && ring.front(&block)) {
        ASSERT_EQ(block.bytes, pending.front().size()) << "round " << round;
        // The comparison comes before release(), which gives the block's space back to the
        // producer.
        ASSERT_EQ(std::memcmp(block.data, pending.front().data(), block.bytes), 0);
        ring.release();
        pending.erase(pending.begin());
      }
    }
  }
  // The loop above stops once the model is empty, even if the ring still offers something. This
  // one asks the ring alone, so a surplus block is caught by the assertion.
  while (ring.front(&block)) {
    ASSERT_FALSE(pending.empty());
    ASSERT_EQ(std::memcmp(block.data, pending.front().data(), block.bytes), 0);
    ring.release();
    pending.erase(pending.begin());
  }
  EXPECT_TRUE(pending.empty());
}

TEST(BlockRing, AFullRingRefusesWithoutTouchingWhatItHolds) {
  host::BlockRing ring(256);
  auto first = pattern(100, 1), second = pattern(100, 2), third = pattern(100, 3);
  EXPECT_TRUE(ring.push(first.data(), first.size()));    // 8 + 104 bytes
  EXPECT_TRUE(ring.push(second.data(), second.size()));  // 224 of 256 used
  // The third record needs 112 bytes as well, and only 32 are left.
  EXPECT_FALSE(ring.push(third.data(), third.size()));
  host::BlockRing::Block block;
  ASSERT_TRUE(ring.front(&block));
  EXPECT_EQ(std::memcmp(block.data, first.data(), 100), 0);
  ring.release();
  // The freed space lies before the end only in part: the third block has
  // to wrap, and fits.
  EXPECT_TRUE(ring.push(third.data(), third.size()));
  ASSERT_TRUE(ring.front(&block));
  EXPECT_EQ(std::memcmp(block.data, second.data(), 100), 0);
  ring.release();
  ASSERT_TRUE(ring.front(&block));
  EXPECT_EQ(std::memcmp(block.data, third.data(), 100), 0);
  ring.release();
  EXPECT_FALSE(ring.front(&block));
  // Larger than the whole ring: never fits.
  auto huge = pattern(300, 4);
  // The ring is empty at this point, so the refusal is due to the size alone.
  EXPECT_FALSE(ring.push(huge.data(), huge.size()));
}

// The threads share nothing but the ring. The consumer rebuilds each expected block from its own
// count, so a lost, repeated or torn block shows up as a mismatch. About 11 MB pass through 64
// KiB, which makes the ring wrap well over a hundred times.
TEST(BlockRing, AProducerAndAConsumerThreadAgreeOnEveryByte) {
  host::BlockRing ring(64 * 1024);
  constexpr int kBlocks = 20000;
  std::thread producer([&ring] {
    // The count advances only after a successful push, so a refused block is built again and
    // retried, and none is skipped.
    for (int n = 0; n < kBlocks;) {
      auto data = pattern(100 + n % 900, static_cast<uint8_t>(n));
      if (ring.push(data.data(), data.size())) {
        ++n;
      } else {
        std::this_thread::yield();
      }
    }
  });
  int received = 0;
  while (received < kBlocks) {
    host::BlockRing::Block block;
    if (!ring.front(&block)) {
      std::this_thread::yield();
      continue;
    }
    auto expected = pattern(100 + received % 900, static_cast<uint8_t>(received));
    ASSERT_EQ(block.bytes, expected.size());
    ASSERT_EQ(std::memcmp(block.data, expected.data(), block.bytes), 0) << "block " << received;
    ring.release();
    ++received;
  }
  // The producer holds a reference to the ring, so it has to end before the ring goes out of
  // scope.
  producer.join();
}

// A spectrum with a flat floor and a few raised bins.
spectrum::Spectrum flatSpectrum(std::size_t bins, double floor_db) {
  spectrum::Spectrum s;
  s.power_db.assign(bins, floor_db);
  s.frames = 1;
  return s;
}

TEST(Peaks, StrongestFirstAtTheirFrequencies) {
  auto s = flatSpectrum(1024, -80);
  // A symmetric peak at bin 700 and a weaker one at bin 100 skewed to the
  // right, so its parabola puts it between bins 100 and 101.
  s.power_db[699] = -40, s.power_db[700] = -20, s.power_db[701] = -40;
  // A parabola through -60, -30 and -40 dB has its top a quarter of a bin to the right of bin 100.
  s.power_db[99] = -60, s.power_db[100] = -30, s.power_db[101] = -40;
  s.power_db[500] = -75;                              // within 10 dB of the floor: not a peak
  const double centre_hz = 100e6, rate_hz = 1.024e6;  // 1 kHz per bin
  const auto peaks = spectrum::findPeaks(s, centre_hz, rate_hz, 5);
  // Up to five peaks were asked for; the neighbours of a peak and the bump at bin 500 must not
  // fill the remaining places.
  ASSERT_EQ(peaks.size(), 2u);
  // Bin 512 of 1024 is the centre frequency, so bin 700 lies 188 kHz above it, at 100.188 MHz.
  // With equal neighbours the parabola adds no offset.
  EXPECT_NEAR(peaks[0].frequency_hz, centre_hz + (700 - 512) * 1000.0, 1e-6);
  EXPECT_NEAR(peaks[0].power_db, -20, 1e-9);
  EXPECT_GT(peaks[1].frequency_hz, centre_hz + (100 - 512) * 1000.0);
  // Bin 100 is the highest of its three, so the top cannot lie more than half a bin away.
  EXPECT_LT(peaks[1].frequency_hz, centre_hz + (100.5 - 512) * 1000.0);
  EXPECT_EQ(spectrum::findPeaks(s, centre_hz, rate_hz, 1).size(), 1u);
  EXPECT_TRUE(spectrum::findPeaks(flatSpectrum(1024, -80), centre_hz, rate_hz, 5).empty());
  EXPECT_TRUE(spectrum::findPeaks(spectrum::Spectrum{}, centre_hz, rate_hz, 5).empty());
}

// 8-bit I/Q of a tone at tone_hz of 100/128 of full scale, over a little noise.
std::vector<uint8_t> toneSamples(std::size_t pairs, double rate_hz, double tone_hz) {
  std::vector<uint8_t> samples(2 * pairs);
  for (std::size_t n = 0; n < pairs; ++n) {
    const double phase = 2 * M_PI * tone_hz * static_cast<double>(n) / rate_hz;
    const double noise = static_cast<double>((n * 7919) % 5) - 2;
    samples[2 * n] = static_cast<uint8_t>(std::lround(128 + 100 * std::cos(phase) + noise));
    samples[2 * n + 1] = static_cast<uint8_t>(std::lround(128 + 100 * std::sin(phase) - noise));
  }
  return samples;
}

TEST(Peaks, TheAnalyzerPutsAToneWhereItIs) {
  const double rate_hz = 2.4e6, tone_hz = -431000;
  const std::vector<uint8_t> samples = toneSamples(50000, rate_hz, tone_hz);
  // Every pair, and one frame of every five frames' worth of pairs.
  for (const std::size_t stride : {spectrum::kFftSize, 5 * spectrum::kFftSize}) {
    SCOPED_TRACE(stride);
    const auto analyzer = spectrum::makeAnalyzer(8, spectrum::kFftSize, stride);
    ASSERT_NE(analyzer, nullptr);
    analyzer->add(samples.data(), samples.size());
    const auto result = analyzer->result();
    EXPECT_EQ(result.frames, (50000 - spectrum::kFftSize) / stride + 1);
    const auto peaks = spectrum::findPeaks(result, 50e6, rate_hz, 3);
    ASSERT_FALSE(peaks.empty());
    EXPECT_NEAR(peaks[0].frequency_hz, 50e6 + tone_hz, rate_hz / spectrum::kFftSize / 2);
    EXPECT_NEAR(peaks[0].power_db, 20 * std::log10(100.0 / 128), 1.0);  // about -2 dB
  }
}

TEST(Peaks, TheAnalyzersFramesDoNotDependOnTheBlocks) {
  const std::vector<uint8_t> samples = toneSamples(40000, 2.4e6, 150000);
  const std::size_t stride = 3 * spectrum::kFftSize + 17;
  const auto whole = spectrum::makeAnalyzer(8, spectrum::kFftSize, stride);
  whole->add(samples.data(), samples.size());
  const auto pieces = spectrum::makeAnalyzer(8, spectrum::kFftSize, stride);
  // Blocks of whole pairs but odd pair counts, ending inside frames and gaps.
  std::size_t at = 0;
  for (std::size_t length = 998; at < samples.size();
       length = (length * 3 % 7001 + 2) & ~std::size_t{1}) {
    const std::size_t bytes = std::min(length, samples.size() - at);
    pieces->add(samples.data() + at, bytes);
    at += bytes;
  }
  const auto expected = whole->result();
  const auto got = pieces->result();
  EXPECT_EQ(got.frames, 7u);
  ASSERT_EQ(got.frames, expected.frames);
  ASSERT_EQ(got.power_db.size(), expected.power_db.size());
  for (std::size_t k = 0; k < got.power_db.size(); ++k) {
    ASSERT_DOUBLE_EQ(got.power_db[k], expected.power_db[k]) << "bin " << k;
  }
  // The rate's stride: about kFramesPerSecond frames a second, never less
  // than a frame.
  EXPECT_EQ(spectrum::frameStride(2.4e6), 24000u);
  EXPECT_EQ(spectrum::frameStride(100e3), spectrum::kFftSize);
}

// The expected steps are 1, 2 or 5 times a power of ten, the first that is not finer than the
// range divided by the target. 2.4 over 12 gives 0.2, while 2.4 over 10 is 0.24 and moves up to
// 0.5. Ticks are multiples of the step, so the ends of the range get one only if they are
// multiples too. The decimals are those the step needs: 0.05 takes two, 10 takes none.
TEST(Ticks, RoundStepsCoveringTheRange) {
  const struct {
    double low, high;
    int target;
    std::vector<double> values;
    int decimals;
  } cases[] = {
      {98.8,
       101.2,
       12,
       {98.8, 99.0, 99.2, 99.4, 99.6, 99.8, 100.0, 100.2, 100.4, 100.6, 100.8, 101.0, 101.2},
       1},
      {98.8, 101.2, 10, {99.0, 99.5, 100.0, 100.5, 101.0}, 1},
      {-90, -10, 8, {-90, -80, -70, -60, -50, -40, -30, -20, -10}, 0},
      {-0.3, 0.3, 3, {-0.2, 0.0, 0.2}, 1},
      {433.795, 434.045, 5, {433.8, 433.85, 433.9, 433.95, 434.0}, 2},
  };
  for (const auto& c : cases) {
    const auto ticks = spectrum::niceTicks(c.low, c.high, c.target);
    // Equal sizes are required before the loop indexes both lists.
    ASSERT_EQ(ticks.values.size(), c.values.size()) << c.low << ".." << c.high;
    for (std::size_t i = 0; i < c.values.size(); ++i) {
      EXPECT_NEAR(ticks.values[i], c.values[i], 1e-9) << c.low << ".." << c.high << " #" << i;
    }
    EXPECT_EQ(ticks.decimals, c.decimals) << c.low << ".." << c.high;
  }
  // An empty range has no step, and the result is no ticks rather than an endless list.
  EXPECT_TRUE(spectrum::niceTicks(1, 1, 5).values.empty());
}

TEST(OutputFile, RegularFilesGoThroughPartDevicesAreWrittenInPlace) {
  const host_test::ScratchDir dir;
  const std::string final_path = dir.file("capture.cu8");
  {
    std::ofstream(final_path) << "old";  // an earlier capture is replaced on commit
    host::OutputFile file(final_path);
    EXPECT_EQ(file.writePath(), final_path + ".part");
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // commit() renames it.
    std::ofstream(file.writePath()) << "new";
    std::string error;
    EXPECT_TRUE(file.commit(&error)) << error;
    EXPECT_EQ(host_test::readFile(final_path), "new");
    EXPECT_FALSE(host_test::fileExists(final_path + ".part"));
  }
  {
    host::OutputFile file(dir.file("failed.cu8"));
    std::ofstream(file.writePath()) << "half";
    file.discard();
    // After a discard neither name may exist, so a failed capture cannot be taken for a finished
    // one.
    EXPECT_FALSE(host_test::fileExists(dir.file("failed.cu8.part")));
    EXPECT_FALSE(host_test::fileExists(dir.file("failed.cu8")));
  }
  {
    host::OutputFile file("/dev/null");
    EXPECT_TRUE(file.inPlace());
    EXPECT_EQ(file.writePath(), "/dev/null");
    std::string error;
    EXPECT_TRUE(file.commit(&error));
    // Discarding must not delete a path that is written in place, or the device node itself could
    // vanish.
    file.discard();
    EXPECT_TRUE(host_test::fileExists("/dev/null"));
  }
  {
    // Constructing the object reports nothing about the missing folder; the error surfaces at
    // commit(), when there is no .part file to rename.
    host::OutputFile file(dir.file("no-such-folder/x.cu8"));
    std::string error;
    EXPECT_FALSE(file.commit(&error));
    EXPECT_NE(error.find("cannot rename"), std::string::npos) << error;
  }
}

}  // namespace
