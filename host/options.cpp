// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Parsing and checking the command line. Every refusal names the option and
// what would be accepted, so a typo never turns into a capture with settings
// the user did not ask for. Nothing here knows how the values reach the
// plug-in.
#include "options.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

#include "extio_api.h"
#include "sample_sink.h"

namespace host {
namespace {

// Only text is folded to lower case, so suffix must be given in lower case. The fold covers A to Z
// by hand and so does not depend on the locale: "TAKE.WAV" ends with ".wav".
bool endsWith(const std::string& text, const std::string& suffix) {
  if (text.size() < suffix.size()) return false;
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = text[text.size() - suffix.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

// Reads a whole decimal number. Both checks after strtol are needed: errno catches a value too big
// for long, which strtol would otherwise clamp, and *end catches trailing characters, so "12x" is
// refused rather than read as 12. Without the empty test, "" would come back as 0.
std::optional<long> parseInteger(const std::string& text) {
  if (text.empty()) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return std::nullopt;
  return value;
}

// Turns the text into a row of the rate table, taking it first as a row number and then as a rate.
// "3" is row 3; "2400000" is also an integer but lies beyond the rows, so it falls through to the
// table search, as "2.4M" does, and gives row 3 too.
std::optional<int> rateIndexFrom(const std::string& text) {
  if (auto row = parseInteger(text); row && *row >= 0 && *row < extio::kSampleRateRows) {
    return static_cast<int>(*row);
  }
  auto rate_hz = parseFrequencyHz(text);
  if (!rate_hz) return std::nullopt;
  // Only an exact match counts; a rate between two rows is refused, not moved to the nearest one.
  for (int row = 0; row < extio::kSampleRateRows; ++row) {
    if (extio::kSampleRatesHz[row] == *rate_hz) return row;
  }
  return std::nullopt;
}

// Returns the row, not the size: Options stores an index into the buffer size table. A number that
// is not in the table gives nullopt, just like text that is no number.
std::optional<int> bufferIndexFrom(const std::string& text) {
  auto kib = parseInteger(text);
  if (!kib) return std::nullopt;
  for (int row = 0; row < extio::kBufferSizeRows; ++row) {
    if (extio::kBufferSizesKib[row] == *kib) return row;
  }
  return std::nullopt;
}

// Joins the rows from first_row up to but not including end_row. The defaults give the whole table
// for the error message; the help text asks for it in two parts to keep its lines short.
std::string rateList(int first_row = 0, int end_row = extio::kSampleRateRows) {
  std::ostringstream list;
  for (int row = first_row; row < end_row; ++row) {
    list << (row > first_row ? ", " : "") << extio::kSampleRatesHz[row];
  }
  return list.str();
}

// kNone means the extension says nothing, which is not yet an error here: settleOutputFormat
// decides what to do about it.
OutputFormat formatFromExtension(const std::string& path) {
  if (endsWith(path, ".cu8")) return OutputFormat::kRawUnsigned8;
  if (endsWith(path, ".cs16")) return OutputFormat::kRawSigned16;
  if (endsWith(path, ".wav")) return OutputFormat::kWav;
  return OutputFormat::kNone;
}

// Unlike the extension, the name is compared exactly, so "WAV" gives kNone and applyValue refuses
// it.
OutputFormat formatFromName(const std::string& name) {
  if (name == "cu8") return OutputFormat::kRawUnsigned8;
  if (name == "cs16") return OutputFormat::kRawSigned16;
  if (name == "wav") return OutputFormat::kWav;
  return OutputFormat::kNone;
}

// The format comes from --format, else from the output's extension.
std::string settleOutputFormat(const Features& features, Options* options) {
  // Without an output there is nothing to give a format to, so a lone --format is refused instead
  // of being ignored.
  if (options->output_path.empty()) {
    if (options->output_format != OutputFormat::kNone) return "--format needs --output";
    return "";
  }
  // The extension is consulted only when --format gave nothing. "x.wav" with --format cs16 is
  // therefore written as raw samples.
  if (options->output_format == OutputFormat::kNone) {
    options->output_format = formatFromExtension(options->output_path);
  }
  if (options->output_format == OutputFormat::kNone) {
    return "--output: cannot tell the format of '" + options->output_path +
           "'; use a name ending in .cu8, .cs16 or .wav, or give --format";
  }
  // Tested once the format is settled, so it covers a WAV asked for by either --format or the
  // extension.
  if (options->output_format == OutputFormat::kWav && !features.wav) {
    return "--output: WAV output is not available in this build (it was built without libsndfile); "
           "use .cu8 or .cs16";
  }
  return "";
}

// Refuses a WAV capture that cannot fit the format's 4 GiB, with a margin
// for a rate slightly above the nominal one.
std::string checkWavSize(const Options& options) {
  if (options.output_format != OutputFormat::kWav) return "";
  const double bytes = options.duration_s * extio::kSampleRatesHz[options.sample_rate_index] * 2 *
                       (options.sample_bits / 8);
  if (bytes * 1.01 <= static_cast<double>(kMaxWavDataBytes)) return "";
  return "--output: a WAV file holds at most 4 GiB of samples, less than this --duration at this "
         "--rate; use .cu8 or .cs16, or a shorter --duration";
}

// Options that take a value, and those that do not.
const char* const kValueOptions[] = {"--plugin",   "--sim-lib",    "--freq",   "--rate",
                                     "--gain",     "--correction", "--buffer", "--bits",
                                     "--duration", "--output",     "--format", "--spectrum"};
const char* const kFlagOptions[] = {"--simulate", "--simulate-usb", "--verbose", "--help", "-h"};

// N is deduced from the array, so a name can be added to either table without keeping a count.
template <std::size_t N>
bool isOneOf(const std::string& name, const char* const (&names)[N]) {
  for (const char* candidate : names) {
    if (name == candidate) return true;
  }
  return false;
}

// Checks one value and stores it, returning an empty string on success or the message to show. The
// caller has already matched name against kValueOptions; a name added there needs a branch here
// too, or its value would be dropped without an error. When an option is repeated, the later value
// replaces the earlier one.
std::string applyValue(const std::string& name, const std::string& value, const Features& features,
                       Options* options, std::optional<int>* bits_asked) {
  if (name == "--plugin") {
    options->plugin_path = value;
  } else if (name == "--sim-lib") {
    options->sim_lib_path = value;
  } else if (name == "--freq") {
    auto frequency_hz = parseFrequencyHz(value);
    if (!frequency_hz)
      return "--freq wants a positive frequency in Hz (e.g. 100e6 or 100M), not '" + value + "'";
    options->frequency_hz = *frequency_hz;
  } else if (name == "--rate") {
    auto row = rateIndexFrom(value);
    if (!row)
      return "--rate wants a row 0..9 or one of the rates " + rateList() + " Hz, not '" + value +
             "'";
    options->sample_rate_index = *row;
  } else if (name == "--gain") {
    // The range is tested on the long before the cast, so a huge number cannot wrap into a valid
    // step. How many steps the tuner really has is not checked here.
    auto step = parseInteger(value);
    if (!step || *step < 0 || *step > 255)
      return "--gain wants a gain step index 0, 1, 2, ..., not '" + value + "'";
    options->gain_step = static_cast<int>(*step);
  } else if (name == "--correction") {
    auto ppm = parseInteger(value);
    if (!ppm || *ppm < -999 || *ppm > 999)
      return "--correction wants a whole number of ppm in -999..999, not '" + value + "'";
    options->correction_ppm = static_cast<int>(*ppm);
  } else if (name == "--buffer") {
    auto row = bufferIndexFrom(value);
    if (!row)
      return "--buffer wants a block size in KiB: 1, 2, 4, 8, 16, 32, 64, 128 or 256, not '" +
             value + "'";
    options->buffer_size_index = *row;
  } else if (name == "--bits") {
    // The width goes to bits_asked and not to options, whose default of 16 could not be told apart
    // from a 16 the user asked for. settleSampleBits needs that difference.
    auto bits = parseInteger(value);
    if (!bits || (*bits != 8 && *bits != 16)) return "--bits wants 8 or 16, not '" + value + "'";
    *bits_asked = static_cast<int>(*bits);
  } else if (name == "--duration") {
    char* end = nullptr;
    // strtod also accepts "nan" and "inf". The isfinite test matters most for NaN, which compares
    // false with everything and would slip past both range tests.
    double seconds = std::strtod(value.c_str(), &end);
    if (value.empty() || *end != '\0' || !std::isfinite(seconds) || seconds <= 0 || seconds > 1e7) {
      return "--duration wants a positive number of seconds, not '" + value + "'";
    }
    options->duration_s = seconds;
  } else if (name == "--output") {
    options->output_path = value;
  } else if (name == "--format") {
    // kNone doubles as "not recognised" here. Refusing it at once means that a kNone seen later in
    // settleOutputFormat can only mean that --format was not given.
    options->output_format = formatFromName(value);
    if (options->output_format == OutputFormat::kNone)
      return "--format wants cu8, cs16 or wav, not '" + value + "'";
  } else if (name == "--spectrum") {
    if (!endsWith(value, ".png"))
      return "--spectrum wants a file name ending in .png, not '" + value + "'";
    // Both features are required: one computes the averaged spectrum, the other draws the picture.
    if (!features.spectrum || !features.spectrum_png) {
      return "--spectrum: the spectrum picture is not available in this build (it was built "
             "without FFTW and cairo)";
    }
    options->spectrum_path = value;
  }
  return "";
}

// The sample width follows --bits, else the output format.
std::string settleSampleBits(std::optional<int> bits_asked, Options* options) {
  // Only cu8 implies 8 bits. WAV, cs16 and a run without any output all default to 16.
  int implied = options->output_format == OutputFormat::kRawUnsigned8 ? 8 : 16;
  if (!bits_asked) {
    options->sample_bits = implied;
    return "";
  }
  // The raw formats fix the width, so a contradicting --bits is refused below. WAV, or no output
  // at all, takes either 8 or 16.
  options->sample_bits = *bits_asked;
  if (options->output_format == OutputFormat::kRawUnsigned8 && *bits_asked != 8) {
    return "--bits 16 does not fit a .cu8 output (8-bit samples); use .cs16 or drop --bits";
  }
  if (options->output_format == OutputFormat::kRawSigned16 && *bits_asked != 16) {
    return "--bits 8 does not fit a .cs16 output (16-bit samples); use .cu8 or drop --bits";
  }
  return "";
}

}  // namespace

// Splits off one optional suffix letter, reads the rest with strtod and scales it: "2.4M" becomes
// 2.4 times 1e6, or 2400000. Exponents work as well, since strtod reads "100e6" itself.
std::optional<int64_t> parseFrequencyHz(const std::string& text) {
  if (text.empty()) return std::nullopt;
  std::string number = text;
  double scale = 1;
  switch (number.back()) {
    case 'k':
    case 'K':
      scale = 1e3;
      number.pop_back();
      break;
    // Only the capital M is a suffix. In "100m" the letter stays in the number, strtod stops at it
    // and the text is refused.
    case 'M':
      scale = 1e6;
      number.pop_back();
      break;
    case 'G':
    case 'g':
      scale = 1e9;
      number.pop_back();
      break;
    default: break;
  }
  // strtod would skip leading blanks and accept a sign, "inf" or "nan"; asking for a digit or a
  // point first rules these out. This also catches a lone suffix such as "M", which leaves the
  // number empty.
  if (number.empty() ||
      !(std::isdigit(static_cast<unsigned char>(number[0])) || number[0] == '.')) {
    return std::nullopt;
  }
  char* end = nullptr;
  double value = std::strtod(number.c_str(), &end);
  if (*end != '\0' || !std::isfinite(value)) return std::nullopt;
  double hz = value * scale;
  // The upper limit keeps the conversion to int64 exact; a fraction of a Hz
  // is refused rather than silently rounded away.
  if (hz < 1 || hz > 4.6e18 || std::fabs(hz - std::round(hz)) > 1e-3) return std::nullopt;
  // Scaling can leave a value a hair off the whole number, which the tolerance above lets through.
  // Rounding, where a plain cast would truncate, keeps it from losing 1 Hz.
  return static_cast<int64_t>(std::llround(hz));
}

// Reads the arguments from left to right and stops at the first error, then runs the checks that
// involve several options. When error is set, options may be only partly filled and must not be
// used.
ParseResult parseOptions(const std::vector<std::string>& args, const Features& features) {
  ParseResult result;
  Options& options = result.options;
  std::optional<int> bits_asked;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> value;
    // Splits at the first equals sign only, so "--output=a=b.wav" keeps "a=b.wav" as its value. An
    // argument without the leading "--" is never split.
    if (auto equals = name.find('='); name.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
    }
    if (isOneOf(name, kFlagOptions)) {
      if (value) {
        result.error = name + " takes no value";
        return result;
      }
      if (name == "--simulate") options.simulate = true;
      if (name == "--simulate-usb") options.simulate_usb = true;
      if (name == "--verbose") options.verbose = true;
      // Help does not end the parsing, so a bad option elsewhere on the line is still reported in
      // place of the help text.
      if (name == "--help" || name == "-h") options.help = true;
      continue;
    }
    if (!isOneOf(name, kValueOptions)) {
      result.error = "unknown option '" + name + "' (see --help)";
      return result;
    }
    if (!value) {
      if (i + 1 >= args.size()) {
        result.error = name + " needs a value (see --help)";
        return result;
      }
      // The next argument is taken whatever it looks like, even with a leading dash; "--correction
      // -5" depends on that. Advancing i keeps the value from being read as an option in its turn.
      value = args[++i];
    }
    result.error = applyValue(name, *value, features, &options, &bits_asked);
    if (!result.error.empty()) return result;
  }
  // Checked after the loop, so the order of the two flags does not matter.
  if (options.simulate && options.simulate_usb) {
    result.error = "--simulate and --simulate-usb exclude each other";
    return result;
  }
  // The order is fixed: the sample width depends on the settled format, and the WAV size depends
  // on both. Each step runs only if the one before left no error, so the first message is the one
  // shown.
  result.error = settleOutputFormat(features, &options);
  if (result.error.empty()) result.error = settleSampleBits(bits_asked, &options);
  if (result.error.empty()) result.error = checkWavSize(options);
  return result;
}

// Builds the help text, adding a note to the outputs this build lacks. The rate and file names
// come from the tables and the platform layer, but the defaults, ranges and exit statuses are
// plain text and have to be changed here by hand when the code changes. The rates are split after
// the fourth row.
std::string usageText(const Features& features) {
  std::ostringstream text;
  text << "Usage: brastovina-host [options]\n"
          "\n"
          "Loads the ExtIO plug-in, opens the first dongle, tunes it, receives its stream\n"
          "for a while and reports what arrived: blocks, achieved sample rate, dropped and\n"
          "short blocks, notifications, the strongest spectral peaks.\n"
          "\n"
          "  --plugin PATH       the plug-in library (default: "
       << platform::pluginFileName()
       << "\n"
          "                      beside this program, then in the build tree)\n"
          "  --simulate          use the simulated dongle instead of the real driver\n"
          "  --simulate-usb      the real driver on a dongle emulated at the USB level\n"
          "  --sim-lib PATH      the simulated driver library ("
       << platform::simulatedDriverFileName()
       << "), or with\n"
          "                      --simulate-usb the emulated libusb ("
       << platform::emulatedUsbFileName()
       << "),\n"
          "                      or the folder of either (default: beside this program,\n"
          "                      then in the build tree)\n"
          "  --freq HZ           tuning frequency, e.g. 100e6 or 100M (default 100M)\n"
          "  --rate R            sample rate (default 2400000): row 0..9 or one of these,\n"
          "                      in Hz: "
       << rateList(0, 4)
       << ",\n"
          "                      "
       << rateList(4, extio::kSampleRateRows)
       << "\n"
          "  --gain STEP         tuner gain step index (0 = lowest); turns tuner AGC off\n"
          "  --correction PPM    frequency correction, -999..999\n"
          "  --buffer KIB        block size: 1, 2, 4, 8, 16, 32, 64, 128 or 256 KiB\n"
          "  --bits 8|16         sample width asked of the plug-in (default: from --output,\n"
          "                      else 16)\n"
          "  --duration SECONDS  how long to receive (default 2)\n"
          "  --output FILE       write the samples; the extension picks the format:\n"
          "                      .cu8  interleaved unsigned 8-bit I/Q (raw)\n"
          "                      .cs16 interleaved signed 16-bit little-endian I/Q (raw)\n"
          "                      .wav  two-channel I/Q WAV at the real sample rate,\n"
          "                            8- or 16-bit, at most 4 GiB"
       << (features.wav
               ? ""
               : "\n                            (not available in this build: no libsndfile)")
       << "\n"
          "  --format F          cu8, cs16 or wav, for an --output whose name has none\n"
          "                      of those extensions (a device or a pipe)\n"
          "  --spectrum FILE.png draw the average spectrum (MHz, dB) as a picture"
       << (features.spectrum && features.spectrum_png
               ? ""
               : "\n                      (not available in this build: no FFTW/cairo)")
       << "\n"
          "  --verbose           print the plug-in's name, gain steps and settings\n"
          "  --help              this text\n"
          "\n"
          "Files are written as FILE.part and renamed when the capture is complete.\n"
          "\n"
          "Exit status: 0 done; 1 bad command line; 2 plug-in or simulated driver not\n"
          "loadable; 3 no dongle (InitHW failed); 4 OpenHW failed; 5 tuning failed;\n"
          "6 StartHW failed; 7 capture incomplete (stream stopped, blocks dropped, nothing\n"
          "received; the file stays FILE.part); 8 output file could not be written.\n";
  return text.str();
}

}  // namespace host
