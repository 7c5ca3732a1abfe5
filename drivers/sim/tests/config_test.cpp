// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Configuration parsing: a table of file texts and environments with what
// must come out, and for every bad value the message naming it and the
// default that replaced it.
#include "config.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>

namespace brastovina::sim {
namespace {

// One row of the table: the inputs for parseConfig and what must come out of it. Rows are written
// as positional initialisers, so a new field belongs at the end or every row has to change.
struct ConfigCase {
  const char* name;
  // The text of the file itself, not a path; nothing is read from disk.
  std::string file;
  // Keyed by the full variable name, prefix included. A name that is absent counts as unset.
  std::map<std::string, std::string> environment;
  // Runs on the parsed configuration whether or not a diagnostic is expected, so a row with a bad
  // value also proves what replaced it.
  std::function<void(const Config&)> check;
  std::string diagnostic;  // a substring the diagnostics must contain; empty: none at all
};

// The case's name as a test name: its words joined by '_'; GoogleTest (and
// ctest's names) show the value by it too.
std::string caseName(const ConfigCase& c) {
  std::string name;
  for (const char* letter = c.name; *letter; ++letter) {
    // GoogleTest accepts only letters, digits and underscores here, so "line without '=' is"
    // becomes "line_without_____is". Names must stay distinct after this, as duplicates are
    // rejected. The cast matters because isalnum is undefined for negative char values.
    name += std::isalnum(static_cast<unsigned char>(*letter)) ? *letter : '_';
  }
  return name;
}
// GoogleTest finds this overload through the namespace of ConfigCase, so it has to stay beside the
// type; otherwise a failure would print the struct's raw bytes.
void PrintTo(const ConfigCase& c, std::ostream* out) { *out << caseName(c); }

// Shared by the rows with bad values: the rejected setting must leave the configuration as if it
// had never been given. Most values are spelled out, so a changed default fails here, while the
// noise level and the carrier count follow defaultConfig.
void checkDefaults(const Config& config) {
  const Config defaults = defaultConfig();
  // ASSERT rather than EXPECT, since the lines below index the first dongle; on failure it leaves
  // this function only.
  ASSERT_EQ(config.dongles.size(), 1u);
  EXPECT_STREQ(config.dongles[0].name, "Generic RTL2832U OEM");
  EXPECT_EQ(config.dongles[0].vendor_id, 0x0bda);
  EXPECT_EQ(config.dongles[0].product_id, 0x2838);
  EXPECT_EQ(config.dongles[0].tuner, RTLSDR_TUNER_R820T);
  EXPECT_EQ(config.dongles[0].serial, "00000001");
  ASSERT_EQ(config.scene.carriers.size(), defaults.scene.carriers.size());
  EXPECT_DOUBLE_EQ(config.scene.carriers[0].frequency_hz, 100.0e6);
  EXPECT_DOUBLE_EQ(config.scene.noise_db, defaults.scene.noise_db);
  EXPECT_EQ(config.faults.open_error, 0);
  EXPECT_EQ(config.faults.reset_error, 0);
  EXPECT_EQ(config.faults.unplug_after_ms, 0u);
  EXPECT_EQ(config.faults.short_every, 0u);
  EXPECT_EQ(config.faults.short_bytes, 0u);
  EXPECT_FALSE(config.faults.sequence);
  EXPECT_TRUE(config.faults.pacing);
}

// Rows that expect defaults hold a single bad setting, and their diagnostic names the key, the
// accepted values or the replacement. The last two rows put a good line after the bad one to show
// that parsing goes on.
const ConfigCase kCases[] = {
    {"nothing set gives the defaults", "", {}, checkDefaults, ""},
    {"every key from the file",
     "# two dongles\n"
     "dongles = 2\n"
     "dongle0_tuner = e4000\n"
     "DONGLE1_NAME = 0BDA:2832   # by id, any case\n"
     "dongle1_tuner = unknown\n"
     "dongle1_serial = SN-2\n"
     "carriers = 145e6:-15, 145500000:-25.5\n"
     "noise_db = -50\n"
     "open_error = -3\n"
     "reset_error = -1\n"
     "unplug_after_ms = 250\n"
     "short_every = 3\n"
     "short_bytes = 1024\n"
     "sequence = on\n"
     "pacing = off\n",
     {},
     [](const Config& config) {
       ASSERT_EQ(config.dongles.size(), 2u);
       EXPECT_EQ(config.dongles[0].tuner, RTLSDR_TUNER_E4000);
       // The file sets no serial for dongle 0, so the default remains although its tuner was
       // changed.
       EXPECT_EQ(config.dongles[0].serial, "00000001");
       // The id 0BDA:2832 was given in place of a name; the configuration holds the table's name
       // for it.
       EXPECT_STREQ(config.dongles[1].name, "Generic RTL2832U");
       EXPECT_EQ(config.dongles[1].tuner, RTLSDR_TUNER_UNKNOWN);
       EXPECT_EQ(config.dongles[1].serial, "SN-2");
       ASSERT_EQ(config.scene.carriers.size(), 2u);
       // The second entry follows a comma and a space and is written without an exponent, so this
       // covers both number forms and the skipped blank.
       EXPECT_DOUBLE_EQ(config.scene.carriers[1].frequency_hz, 145.5e6);
       EXPECT_DOUBLE_EQ(config.scene.carriers[1].level_db, -25.5);
       EXPECT_DOUBLE_EQ(config.scene.noise_db, -50.0);
       EXPECT_EQ(config.faults.open_error, -3);
       EXPECT_EQ(config.faults.reset_error, -1);
       EXPECT_EQ(config.faults.unplug_after_ms, 250u);
       EXPECT_EQ(config.faults.short_every, 3u);
       EXPECT_EQ(config.faults.short_bytes, 1024u);
       EXPECT_TRUE(config.faults.sequence);
       EXPECT_FALSE(config.faults.pacing);
     },
     ""},
    {"the environment overrides the file key by key",
     "sequence = off\ndongle0_tuner = FC0012\nnoise_db = -40\n",
     {{"BRASTOVINA_SIM_SEQUENCE", "on"}, {"BRASTOVINA_SIM_DONGLE0_TUNER", "fc0013"}},
     [](const Config& config) {
       EXPECT_TRUE(config.faults.sequence);
       EXPECT_EQ(config.dongles[0].tuner, RTLSDR_TUNER_FC0013);
       // Set in the file only, so it must survive; an environment that replaced the file as a
       // whole would lose it.
       EXPECT_DOUBLE_EQ(config.scene.noise_db, -40.0);
     },
     ""},
    {"second and later dongles count their serials up",
     "dongles = 3\n",
     {},
     [](const Config& config) {
       ASSERT_EQ(config.dongles.size(), 3u);
       // The default serial is the index plus one, padded to eight digits: index 2 gives 00000003.
       EXPECT_EQ(config.dongles[2].serial, "00000003");
     },
     ""},
    {"no dongles at all",
     "dongles = 0\n",
     {},
     [](const Config& config) { EXPECT_TRUE(config.dongles.empty()); },
     ""},
    {"an empty carrier list is no carriers",
     "carriers =\n",
     {},
     [](const Config& config) { EXPECT_TRUE(config.scene.carriers.empty()); },
     ""},
    {"settings of a dongle beyond the count are ignored",
     "dongle3_tuner = E4000\n",
     {},
     [](const Config& config) { EXPECT_EQ(config.dongles.size(), 1u); },
     ""},
    {"dongle count not a number",
     "dongles = two\n",
     {},
     checkDefaults,
     "BRASTOVINA_SIM_CONFIG line 1: bad value 'two' for dongles (expected 0 to 8); using the "
     "default, dongles = 1\n"},
    {"dongle count too large", "dongles = 9\n", {}, checkDefaults, "for dongles (expected 0 to 8)"},
    {"unknown tuner",
     "dongle0_tuner = R999\n",
     {},
     checkDefaults,
     "'R999' for dongle0_tuner (expected E4000, FC0012, FC0013, FC2580, R820T, R828D or unknown); "
     "using the default, dongle0_tuner = R820T\n"},
    {"name not in the known-device table",
     "dongle0_name = Acme Stick\n",
     {},
     checkDefaults,
     "'Acme Stick' for dongle0_name (expected a name from the known-device table or vvvv:pppp); "
     "using the default, dongle0_name = Generic RTL2832U OEM\n"},
    {"serial with a space",
     "dongle0_serial = has space\n",
     {},
     checkDefaults,
     "using the default, dongle0_serial = 00000001\n"},
    {"carrier list with a bad entry",
     "carriers = 100e6:-10, junk\n",
     {},
     checkDefaults,
     "using the default, carriers = 1e+08:-10, 1.003e+08:-30, 9.96e+07:-20\n"},
    {"carrier without a level", "carriers = 100e6\n", {}, checkDefaults, "for carriers"},
    {"carrier frequency out of range", "carriers = -5:-10\n", {}, checkDefaults, "for carriers"},
    {"noise level not a number",
     "noise_db = loud\n",
     {},
     checkDefaults,
     "using the default, noise_db = -35\n"},
    {"switch that is neither on nor off",
     "sequence = maybe\n",
     {},
     checkDefaults,
     "'maybe' for sequence (expected on or off); using the default, sequence = off\n"},
    {"odd short transfer length", "short_bytes = 7\n", {}, checkDefaults, "for short_bytes"},
    {"positive open error", "open_error = 3\n", {}, checkDefaults, "for open_error"},
    {"negative duration",
     "unplug_after_ms = -5\n",
     {},
     checkDefaults,
     "for unplug_after_ms (expected milliseconds, 0 for never); using the default, unplug_after_ms "
     "= 0\n"},
    {"number with trailing garbage", "short_every = 3x\n", {}, checkDefaults, "for short_every"},
    {"empty value", "pacing =\n", {}, checkDefaults, "'' for pacing"},
    {"bad value from the environment names the variable",
     "",
     {{"BRASTOVINA_SIM_DONGLES", "-1"}},
     checkDefaults,
     "BRASTOVINA_SIM_DONGLES: bad value '-1' for dongles"},
    {"line without '=' is skipped, the rest still read",
     "garbage line\nsequence = on\n",
     {},
     [](const Config& config) { EXPECT_TRUE(config.faults.sequence); },
     "line 1: expected key=value, got 'garbage line'"},
    {"unknown key is skipped, the rest still read",
     "colour = blue\npacing = off\n",
     {},
     [](const Config& config) { EXPECT_FALSE(config.faults.pacing); },
     "line 1: unknown key 'colour'"},
};

class ConfigParse : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(ConfigParse, GivesValuesAndNamesBadOnes) {
  const ConfigCase& c = GetParam();
  std::ostringstream diagnostics;
  // parseConfig gets the text, a lookup function and a stream for its messages, so each row runs
  // without touching the real environment or stderr.
  const Config config = parseConfig(
      c.file,
      [&](const char* name) -> const char* {
        const auto found = c.environment.find(name);
        // nullptr means unset, which differs from a variable set to an empty text. The returned
        // pointer stays valid because the map belongs to the test parameter, which outlives the
        // call.
        return found == c.environment.end() ? nullptr : found->second.c_str();
      },
      diagnostics);
  // A failed ASSERT inside the check returns from the check alone, so the diagnostics are still
  // compared afterwards.
  c.check(config);
  if (c.diagnostic.empty()) {
    // An empty text is found in any string, so a row that expects silence needs this exact
    // comparison instead of the search below.
    EXPECT_EQ(diagnostics.str(), "");
  } else {
    EXPECT_NE(diagnostics.str().find(c.diagnostic), std::string::npos)
        << "diagnostics were: " << diagnostics.str();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigParse, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ConfigCase>& info) {
                           // Without this generator the tests would be numbered by position, and
                           // inserting a row would rename those after it.
                           return caseName(info.param);
                         });

TEST(ConfigLoad, UnreadableFileIsReportedAndDefaultsUsed) {
  // loadConfig reads the real environment; point it at a missing file.
  ASSERT_EQ(setenv("BRASTOVINA_SIM_CONFIG", "/nonexistent/sim.conf", 1), 0);
  ::testing::internal::CaptureStderr();
  // Unlike parseConfig, loadConfig takes no stream; its messages go to stderr, so the capture has
  // to start before this call.
  const Config config = loadConfig();
  const std::string diagnostics = ::testing::internal::GetCapturedStderr();
  // The environment belongs to the whole process: a variable left set would reach later loadConfig
  // calls, including the one in Registry::instance.
  unsetenv("BRASTOVINA_SIM_CONFIG");
  EXPECT_NE(diagnostics.find("cannot read BRASTOVINA_SIM_CONFIG file '/nonexistent/sim.conf'"),
            std::string::npos);
  // The single default dongle stands for the defaults as a whole: an unreadable file must still
  // leave a usable configuration.
  EXPECT_EQ(config.dongles.size(), 1u);
}

}  // namespace
}  // namespace brastovina::sim
