// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The host sequence: settings, SetCallback, ExtIoSDRInfo, InitHW, OpenHW,
// SetHWLO64, StartHW64, the gain step, streaming, StopHW, ExtIoGetSetting,
// CloseHW, unload. Every failure ends with a message naming the step and an
// exit status of its own; once OpenHW has succeeded, CloseHW is called on
// every path, and a stream that was started is stopped first. What this
// file leaves to others: the blocks (receiver), files (sinks, OutputFile),
// the spectrum, the platform.
#include "session.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include "extio_api.h"
#include "output_file.h"
#include "platform.h"
#include "progress.h"
#include "receiver.h"
#include "sample_sink.h"
#include "spectrum/power_average.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Ctrl-C ends the capture early but cleanly: the stream is stopped and the
// files are finished as usual.
std::atomic<bool> g_interrupted{false};
// The handler only sets an atomic flag, because little else is permitted inside a signal handler.
// The loop in stream() polls the flag on each pass and does the actual stopping. It has C linkage
// because std::signal takes a C function.
extern "C" void onInterrupt(int) { g_interrupted.store(true); }

// Enough for two seconds of the fastest 16-bit stream, never less than a
// few of the longest blocks.
constexpr double kRingSeconds = 2.0;
// 8u << 20 is 8,388,608 bytes. The two-second size worked out in openAndStream() is larger for
// both sample widths, so this floor takes effect only if the rate or kRingSeconds there is
// lowered.
constexpr std::size_t kMinRingBytes = 8u << 20;
constexpr int kMaxPeaks = 5;
constexpr int kMaxSettings = 64;  // a guard against a plug-in that never says "no more"

std::string hz(int64_t value) { return std::to_string(value) + " Hz"; }

std::string mhz(double frequency_hz) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6f MHz", frequency_hz / 1e6);
  return text;
}

// The separator goes in front of an item only once the text is non-empty, so there is no leading
// or trailing comma, and an empty list gives an empty string.
std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

// The first candidate that exists, made absolute so the loader never
// searches its library path for it; nullopt with the candidates tried.
std::optional<std::string> firstExisting(const std::vector<std::string>& candidates,
                                         std::vector<std::string>* tried) {
  for (const std::string& candidate : candidates) {
    if (candidate.empty()) continue;
    tried->push_back(candidate);
    std::error_code error;
    // The error_code overload keeps a missing or unreadable path from throwing; such a candidate
    // counts as absent and the next one is tried.
    if (fs::is_regular_file(candidate, error)) return fs::absolute(candidate, error).string();
  }
  return std::nullopt;
}

// An empty folder yields an empty string rather than the bare file name. firstExisting() skips
// empty candidates, so an unknown directory never turns into a lookup in the current directory.
std::string inFolder(const std::string& folder, const char* name) {
  return folder.empty() ? std::string() : (fs::path(folder) / name).string();
}

// Whether the file can be opened where it will be written: created and
// removed again (a device written in place is only opened).
bool canWrite(const OutputFile& file, std::string* error) {
  // Cleared so that the message below cannot quote an error left over from some earlier call.
  errno = 0;
  std::FILE* probe = std::fopen(file.writePath().c_str(), "wb");
  if (probe == nullptr) {
    *error = "cannot open " + file.writePath() + " for writing: " + std::strerror(errno);
    return false;
  }
  std::fclose(probe);
  if (!file.inPlace()) std::remove(file.writePath().c_str());
  return true;
}

// One complete run of the host. execute() takes the stages in order, and the fields carry what a
// stage learned to the later ones, above all to finish(), which prints the summary and picks the
// exit status. The options and both streams are held by reference and must outlive the object.
class Run {
 public:
  Run(const Options& options, std::ostream& out, std::ostream& err)
      : options_(options), out_(out), err_(err) {}

  int execute();

 private:
  // Prints the message and hands the code back, so callers can write "return fail(...)". It cleans
  // up nothing itself: that is left to the callers and to the guards CloseOnExit and StopOnExit.
  int fail(int code, const std::string& message) {
    err_ << "brastovina-host: " << message << '\n';
    return code;
  }
  void note(const std::string& message) {
    if (options_.verbose) err_ << "brastovina-host: " << message << '\n';
  }

  int loadLibraries();
  void sendSettings();
  int initialise();
  int openAndStream();
  int stream(Receiver& receiver);
  void readSettingsBack();
  int finish(Receiver& receiver, SampleSink* sink, spectrum::Analyzer* analyzer);
  int listGains();

  const Options& options_;
  std::ostream& out_;
  std::ostream& err_;

  // Declared before plugin_ on purpose: members are destroyed in reverse order, so the plug-in
  // goes first and the library standing in underneath it afterwards.
  std::unique_ptr<platform::Module> simulated_driver_;
  std::unique_ptr<platform::Module> plugin_;
  std::string plugin_path_;
  // Filled by extio::resolve() from plugin_, so its function pointers are of use only while that
  // module stays loaded.
  extio::Api api_;
  // Replaced in initialise() by the width InitHW reports; the ring, the sinks, the analyser and
  // the byte count all follow it.
  int sample_bits_ = 16;
  std::string plugin_name_, plugin_model_;
  // Read once after OpenHW and then left alone. A later change notification updates only the
  // receiver's copy, which is how finish() notices that the rate moved during the capture.
  int64_t sample_rate_hz_ = 0;
  int announced_pairs_ = 0;
  // Empty when no output path was given; finish() uses that to tell a capture without a file from
  // one whose file must be committed, kept or discarded.
  std::optional<OutputFile> output_;
  // Why the stream ended before the duration was up; empty when it did not.
  std::string stopped_early_;
  bool interrupted_ = false;
  double elapsed_s_ = 0;
};

// A stage that does not return kExitOk ends the run with its code. Failures in the first two
// stages need no CloseHW, since OpenHW is first called in openAndStream().
int Run::execute() {
  if (int code = loadLibraries(); code != kExitOk) return code;
  if (int code = initialise(); code != kExitOk) return code;
  return openAndStream();
}

int Run::loadLibraries() {
  std::vector<std::string> tried;
  const std::string program_dir = platform::programDirectory();
  if (options_.simulate || options_.simulate_usb) {
    // Either library stands in by being loaded first: the simulated driver
    // for the driver itself, the emulated libusb under the real driver.
    const char* file =
        options_.simulate ? platform::simulatedDriverFileName() : platform::emulatedUsbFileName();
    const std::string what = options_.simulate ? "simulated driver" : "emulated libusb";
    std::vector<std::string> candidates;
    if (!options_.sim_lib_path.empty()) {
      std::error_code error;
      // The given path may be a folder, in which case the library's usual file name is appended,
      // or the library itself. A path that does not exist is taken as a file, and firstExisting()
      // then rejects it and lists it in the message.
      candidates.push_back(fs::is_directory(options_.sim_lib_path, error)
                               ? inFolder(options_.sim_lib_path, file)
                               : options_.sim_lib_path);
    } else {
      candidates = {inFolder(program_dir, file),
                    inFolder(options_.simulate ? buildTreeSimulatedDriverDirectory()
                                               : buildTreeEmulatedUsbDirectory(),
                             file)};
    }
    const auto path = firstExisting(candidates, &tried);
    if (!path) {
      return fail(kExitPluginUnusable,
                  what + " library not found (looked for " + joined(tried) + "); build target " +
                      (options_.simulate ? "rtlsdr_sim" : "usbsim") + " or give --sim-lib");
    }
    std::string error;
    // This has to come before the plug-in is loaded. Global scope lets libraries loaded later bind
    // to these symbols; the plug-in itself is loaded with local scope because its functions are
    // looked up through its module.
    simulated_driver_ = platform::loadModule(*path, platform::SymbolScope::kGlobal, &error);
    if (!simulated_driver_) {
      return fail(kExitPluginUnusable, "cannot load the " + what + " " + *path + ": " + error);
    }
    note(what + ": " + *path);
    tried.clear();
  }

  // A path given with --plugin is the only candidate. A mistyped one therefore fails instead of
  // silently loading the plug-in beside the program or in the build tree.
  const std::vector<std::string> candidates =
      options_.plugin_path.empty()
          ? std::vector<std::string>{inFolder(program_dir, platform::pluginFileName()),
                                     buildTreePluginPath()}
          : std::vector<std::string>{options_.plugin_path};
  const auto path = firstExisting(candidates, &tried);
  if (!path) {
    return fail(kExitPluginUnusable, "plug-in not found (looked for " + joined(tried) +
                                         "); build target ExtIO_Brastovinaradio or give --plugin");
  }
  plugin_path_ = *path;
  std::string error;
  plugin_ = platform::loadModule(plugin_path_, platform::SymbolScope::kLocal, &error);
  if (!plugin_)
    return fail(kExitPluginUnusable, "cannot load the plug-in " + plugin_path_ + ": " + error);

  std::vector<std::string> missing = extio::resolve(*plugin_, &api_);
  // Functions that only some options need are demanded only with those options. That is why
  // ExtIoSDRInfo and SetAttenuator are called later without a null check, while GetActualAttIdx
  // and ExtIoGetSetting are tested at each use.
  if (options_.sample_bits == 8 && api_.ExtIoSDRInfo == nullptr)
    missing.emplace_back("ExtIoSDRInfo (for --bits 8)");
  if (options_.gain_step && (api_.GetAttenuators == nullptr || api_.SetAttenuator == nullptr)) {
    missing.emplace_back("GetAttenuators/SetAttenuator (for --gain)");
  }
  if (!missing.empty()) {
    return fail(kExitPluginUnusable,
                plugin_path_ + " is not a usable ExtIO plug-in: it lacks " + joined(missing));
  }
  note("plug-in: " + plugin_path_);
  return kExitOk;
}

// Passes the options to the plug-in as decimal text, before InitHW. The sample rate is sent on
// every run; the correction and the buffer size go only when given, so the plug-in otherwise keeps
// its own values.
void Run::sendSettings() {
  auto send = [this](int index, const char* name, int value) {
    const std::string text = std::to_string(value);
    note(std::string("setting ") + name + " = " + text);
    api_.ExtIoSetSetting(index, text.c_str());
  };
  send(extio::kSettingSampleRate, "SampleRate", options_.sample_rate_index);
  // A gain step only reaches the tuner with the tuner's own AGC off.
  if (options_.gain_step) send(extio::kSettingTunerAgc, "TunerAGC", 0);
  if (options_.correction_ppm)
    send(extio::kSettingFreqCorrection, "FreqCorrection", *options_.correction_ppm);
  if (options_.buffer_size_index)
    send(extio::kSettingBufferSize, "BufferSize", *options_.buffer_size_index);
}

int Run::initialise() {
  sendSettings();
  // Registered before any hardware call. No Receiver is installed yet, so hostCallback() drops
  // whatever arrives until openAndStream() installs one.
  api_.SetCallback(&hostCallback);
  // Must precede InitHW, whose reported hardware type is then compared with the width asked for.
  if (options_.sample_bits == 8) api_.ExtIoSDRInfo(extio::kInfoAcceptsUnsigned8, 0, nullptr);

  // The interface promises 16-byte fields; the margin costs nothing.
  char name[64] = {}, model[64] = {};
  int type = 0;
  if (!api_.InitHW(name, model, &type)) {
    return fail(kExitNoDongle, std::string("InitHW failed: the plug-in found no dongle") +
                                   (options_.simulate || options_.simulate_usb
                                        ? ""
                                        : " (is one plugged in? --simulate runs without one)"));
  }
  // The length is capped at 63 characters, so a name that the plug-in left without a terminator is
  // still read only within the array.
  plugin_name_.assign(name, strnlen(name, sizeof name - 1));
  plugin_model_.assign(model, strnlen(model, sizeof model - 1));
  note("InitHW: " + plugin_name_ + ", model " + plugin_model_ + ", hardware type " +
       std::to_string(type));
  if (type == extio::kTypeUnsigned8) {
    sample_bits_ = 8;
  } else if (type == extio::kTypeSigned16) {
    sample_bits_ = 16;
  } else {
    return fail(kExitPluginUnusable, "InitHW reported hardware type " + std::to_string(type) +
                                         "; this host takes 3 (16-bit) and 9 (8-bit) only");
  }
  // Samples are not converted, so a different width is refused rather than written under the wrong
  // format. With --bits 8, for example, a plug-in that reports type 3 ends the run here, before
  // the dongle is opened.
  if (sample_bits_ != options_.sample_bits) {
    return fail(kExitPluginUnusable, "asked for " + std::to_string(options_.sample_bits) +
                                         "-bit samples but the plug-in delivers " +
                                         std::to_string(sample_bits_) + "-bit ones");
  }
  return kExitOk;
}

// Counts the gain steps by asking for index 0, 1, 2 and so on until the plug-in returns non-zero.
// The cap of 256 ends the loop even if it never does. Returns 0 when the plug-in has no gain list,
// which makes the range check on --gain fail.
int Run::listGains() {
  if (api_.GetAttenuators == nullptr) return 0;
  std::ostringstream list;
  int steps = 0;
  float gain_db = 0;
  while (steps < 256 && api_.GetAttenuators(steps, &gain_db) == 0) {
    list << (steps ? " " : "") << gain_db;
    ++steps;
  }
  note("gain steps (dB): " + list.str());
  return steps;
}

// Opens the device, prepares the outputs, streams and finishes. Locals are destroyed in reverse
// order, so the analyser and the sink go first, then CloseOnExit calls CloseHW, and the receiver
// goes last. The writer thread borrows the sink and the analyser, so each path that started it
// must join it before returning.
int Run::openAndStream() {
  platform::prepareHostThread();
  // One receiver for the whole open period: the plug-in may notify already
  // during OpenHW.
  const double fastest_bytes_per_s = 3.2e6 * 2 * (sample_bits_ / 8);
  Receiver receiver(
      api_, sample_bits_,
      std::max(kMinRingBytes, static_cast<std::size_t>(fastest_bytes_per_s * kRingSeconds)));
  receiver.install();
  if (!api_.OpenHW()) {
    receiver.uninstall();
    return fail(kExitOpenFailed, "OpenHW failed: the dongle could not be opened");
  }

  // From here on CloseHW must run whatever happens.
  struct CloseOnExit {
    const extio::Api& api;
    Receiver& receiver;
    // CloseHW comes first so that notifications sent while closing still find an installed
    // receiver. Forwarding ends only after that, and the receiver, declared before this guard, is
    // still alive at that point.
    ~CloseOnExit() {
      api.CloseHW();
      receiver.uninstall();
    }
  } close_on_exit{api_, receiver};

  sample_rate_hz_ = api_.GetHWSR();
  receiver.setSampleRateHz(sample_rate_hz_);
  // Besides being useless to the user, a zero rate would make the block duration in stream() a
  // division by zero.
  if (sample_rate_hz_ <= 0) {
    return fail(kExitOpenFailed,
                "OpenHW succeeded but the plug-in reports no sample rate (GetHWSR " +
                    std::to_string(sample_rate_hz_) + ")");
  }
  const int gain_steps = listGains();
  receiver.setGainSteps(gain_steps);
  if (api_.GetActualAttIdx != nullptr) receiver.setGainIndex(api_.GetActualAttIdx());
  // Valid steps run from 0 to gain_steps - 1: with 29 steps, 28 is accepted and 29 refused. The
  // case of no steps has its own wording because the range would otherwise read "0..-1".
  if (options_.gain_step && *options_.gain_step >= gain_steps) {
    return fail(kExitUsage, "--gain " + std::to_string(*options_.gain_step) + ": " +
                                (gain_steps == 0 ? std::string("the tuner offers no gain steps")
                                                 : "the tuner has " + std::to_string(gain_steps) +
                                                       " gain steps (0.." +
                                                       std::to_string(gain_steps - 1) + ")"));
  }

  const int64_t tuned = api_.setHwLo(options_.frequency_hz);
  if (tuned != 0) {
    return fail(kExitTuningFailed, "cannot tune to " + hz(options_.frequency_hz) +
                                       " (SetHWLO64 returned " + std::to_string(tuned) + ")");
  }
  // Read back rather than copied from the option, since the plug-in may settle on another
  // frequency. The summary prints both, and the peaks are placed relative to this one.
  receiver.setLoHz(api_.hwLo());

  // The picture is drawn after the capture, but a path it cannot be
  // written to is told now, as the output's is, not after the whole run.
  if (!options_.spectrum_path.empty()) {
    if (std::string error; !canWrite(OutputFile(options_.spectrum_path), &error)) {
      return fail(kExitOutputFailed, error);
    }
  }
  std::unique_ptr<SampleSink> sink;
  // Opened before StartHW, so a bad path fails before any sample is taken and opening the file
  // uses up none of the ring's reserve.
  if (!options_.output_path.empty()) {
    output_.emplace(options_.output_path);
    std::string error;
    if (options_.output_format == OutputFormat::kWav) {
      sink = openWavSink(output_->writePath(),
                         {sample_bits_, static_cast<uint32_t>(sample_rate_hz_)}, &error);
    } else {
      sink = openRawSink(output_->writePath(), &error);
    }
    if (!sink) {
      output_->discard();
      return fail(kExitOutputFailed, error);
    }
  }
  std::unique_ptr<spectrum::Analyzer> analyzer =
      spectrum::makeAnalyzer(sample_bits_, spectrum::kFftSize,
                             spectrum::frameStride(static_cast<double>(sample_rate_hz_)));

  // Started before StartHW so that the consumer is already running when the first block comes.
  // Blocks that arrive before StartHW has returned their size stay in the ring until stream()
  // calls setAnnouncedPairs().
  receiver.startWriter(sink.get(), analyzer.get());
  const int code = stream(receiver);
  if (code != kExitOk) {
    // Joined before the sink is closed, because the writer thread may still be inside
    // sink->write().
    receiver.stopWriter();
    // Closed before removal: Windows cannot remove a file that is open.
    if (sink) sink->close();
    if (output_) output_->discard();
    return code;
  }
  // Runs between StopHW and CloseHW: StopOnExit fired when stream() returned, and CloseOnExit has
  // yet to run.
  readSettingsBack();
  return finish(receiver, sink.get(), analyzer.get());
}

// Starts the stream and watches it until the duration is up or something ends it. Only a failed
// StartHW or SetAttenuator gives an error code. An early end still returns kExitOk and is recorded
// in stopped_early_ or interrupted_, so that finish() can save and report what was received.
int Run::stream(Receiver& receiver) {
  const Clock::time_point started = Clock::now();
  announced_pairs_ = api_.startHw(options_.frequency_hz);
  if (announced_pairs_ <= 0) {
    return fail(kExitStartFailed,
                "StartHW failed (returned " + std::to_string(announced_pairs_) + ")");
  }
  // From here the writer starts emptying the ring and compares each block's size with this one.
  receiver.setAnnouncedPairs(announced_pairs_);
  receiver.setLoHz(api_.hwLo());
  note("StartHW: " + std::to_string(announced_pairs_) + " I/Q pairs per block");

  // Created only after StartHW has succeeded, so a failed start is not followed by StopHW. It runs
  // on each later return, which puts StopHW ahead of the caller's stopWriter(): the writer then
  // drains the blocks queued up to the stop.
  struct StopOnExit {
    const extio::Api& api;
    ~StopOnExit() { api.StopHW(); }
  } stop_on_exit{api_};

  if (options_.gain_step) {
    const int result = api_.SetAttenuator(*options_.gain_step);
    if (result != 0) {
      return fail(kExitTuningFailed, "SetAttenuator(" + std::to_string(*options_.gain_step) +
                                         ") failed (returned " + std::to_string(result) + ")");
    }
    receiver.setGainIndex(*options_.gain_step);
  }

  // Cleared before the handler is installed, so that a flag left from an earlier run in the same
  // process cannot end this one and a Ctrl-C right after the installation is not lost.
  g_interrupted.store(false);
  std::signal(SIGINT, onInterrupt);
  const double block_s =
      static_cast<double>(announced_pairs_) / static_cast<double>(sample_rate_hz_);
  // Slow streams with long blocks need more patience than two seconds. 131072 pairs at 2,048,000
  // Hz last 0.064 s, so the limit stays 2 s; at 240,000 Hz they last about 0.546 s and the limit
  // becomes about 2.18 s.
  const double stall_s = std::max(2.0, 4 * block_s);
  Progress progress(err_, platform::stderrIsTerminal(), options_.duration_s);
  for (;;) {
    const double elapsed_s = std::chrono::duration<double>(Clock::now() - started).count();
    const ReceiverCounts counts = receiver.counts();
    progress.update(elapsed_s, counts);
    // Before the first block the age is -1 and the silence is counted from the start, so a stream
    // that never delivers anything is caught by the same limit.
    const double silent_s =
        counts.last_block_age_ns >= 0 ? counts.last_block_age_ns / 1e9 : elapsed_s;
    elapsed_s_ = elapsed_s;
    // Tested first, so a run that reaches its duration is not called stopped early, whatever else
    // shows up in the same pass. A write error is not lost by this, since finish() asks the
    // receiver for it again.
    if (elapsed_s >= options_.duration_s) break;
    if (receiver.writeFailed()) {
      stopped_early_ = "writing failed";
      break;
    }
    if (g_interrupted.load()) {
      interrupted_ = true;
      break;
    }
    // 108: the plug-in has lost its dongle; a host that knows the code
    // stops the stream rather than waiting for blocks that will not come.
    if (counts.notifications[kStopRequestSlot] > 0) {
      stopped_early_ = "the plug-in reported its dongle lost (108)";
      break;
    }
    if (silent_s > stall_s) {
      char text[128];
      std::snprintf(text, sizeof text, "no block arrived for %.1f s: the stream stopped", silent_s);
      stopped_early_ = text;
      break;
    }
    const double left_s = options_.duration_s - elapsed_s;
    // Time is left here, or the loop would have ended above. The wait is the rest of the run held
    // between 1 and 50 ms: 3 s left gives 50, 0.4 ms left truncates to 0 and gives 1. The upper
    // bound also limits how long an interrupt or a failure goes unnoticed.
    platform::serveHostThread(
        std::chrono::milliseconds(std::clamp(static_cast<int>(left_s * 1000), 1, 50)));
  }
  // From here on Ctrl-C has its default effect again and ends the process, even while the files
  // are being finished.
  std::signal(SIGINT, SIG_DFL);
  progress.finish(elapsed_s_, receiver.counts());
  return kExitOk;
}

void Run::readSettingsBack() {
  if (api_.ExtIoGetSetting == nullptr) return;
  for (int index = 0; index < kMaxSettings; ++index) {
    char name[1024] = {}, value[1024] = {};
    if (api_.ExtIoGetSetting(index, name, value) != 0) break;
    // Terminates both buffers whatever the plug-in wrote, since the strings are read up to their
    // terminator just below.
    name[sizeof name - 1] = value[sizeof value - 1] = '\0';
    note("setting " + std::to_string(index) + " " + name + " = " + value);
  }
}

// Drains the writer, closes the sink, prints the summary and decides the fate of the output file
// and the exit status. The order matters: the counts, the write error and the spectrum are final
// only once the writer has been joined.
int Run::finish(Receiver& receiver, SampleSink* sink, spectrum::Analyzer* analyzer) {
  // The stream is stopped (StopOnExit ran); drain what is still queued.
  receiver.stopWriter();
  std::string output_error = receiver.writeError();
  // close() stands before the test for an earlier error so that it is called in either case. An
  // error from write() takes precedence over one from close(), as it came first.
  if (sink != nullptr && !sink->close() && output_error.empty()) output_error = sink->error();
  const ReceiverCounts counts = receiver.counts();

  const int64_t lo_hz = receiver.loHz();
  const int64_t rate_now_hz = receiver.sampleRateHz();
  spectrum::Spectrum averaged;
  std::vector<spectrum::Peak> peaks;
  if (analyzer != nullptr) {
    averaged = analyzer->result();
    peaks = spectrum::findPeaks(averaged, static_cast<double>(lo_hz),
                                static_cast<double>(sample_rate_hz_), kMaxPeaks);
  }

  // Sample data only, without any file header: 1,000,000 pairs at 16 bits give 4,000,000 bytes.
  const uint64_t bytes = counts.written_pairs * 2 * (sample_bits_ / 8);
  const double asked_rate_hz = extio::kSampleRatesHz[options_.sample_rate_index];
  char line[256];
  out_ << "plug-in        " << plugin_path_ << " (" << plugin_name_ << ", " << plugin_model_ << ", "
       << sample_bits_ << "-bit samples)\n";
  out_ << "frequency      " << hz(lo_hz) << " (asked " << hz(options_.frequency_hz) << ")\n";
  out_ << "blocks         " << counts.blocks << " of " << announced_pairs_ << " pairs\n";
  std::snprintf(line, sizeof line, "samples        %llu pairs in %.2f s\n",
                static_cast<unsigned long long>(counts.written_pairs), elapsed_s_);
  out_ << line;
  std::snprintf(line, sizeof line,
                "rate           %.0f pairs/s measured (asked %.0f, plug-in reports %lld)\n",
                counts.measured_rate_hz, asked_rate_hz, static_cast<long long>(sample_rate_hz_));
  out_ << line;
  if (receiver.gainSteps() > 0) {
    out_ << "gain           step " << receiver.gainIndex() << " of 0.." << receiver.gainSteps() - 1
         << '\n';
  }
  out_ << "dropped        " << counts.dropped << " blocks\n";
  // This figure covers each block whose size differed from the announced one, longer ones
  // included, and the unusable ones. It is shown for information and does not make the capture
  // incomplete.
  out_ << "short          " << counts.odd << " blocks\n";
  out_ << "notifications  100: " << counts.notifications[kSampleRateSlot]
       << ", 101: " << counts.notifications[kLoSlot] << ", 125: " << counts.notifications[kGainSlot]
       << ", 136: " << counts.notifications[kGainListSlot]
       << ", 108: " << counts.notifications[kStopRequestSlot]
       << ", other: " << counts.other_notifications << '\n';
  if (analyzer != nullptr) {
    std::string list;
    for (const spectrum::Peak& peak : peaks) {
      std::snprintf(line, sizeof line, "%s%s (%.1f dB)", list.empty() ? "" : ", ",
                    mhz(peak.frequency_hz).c_str(), peak.power_db);
      list += line;
    }
    out_ << "peaks          " << (list.empty() ? "none" : list) << '\n';
  }
  // Only a warning: the exit status is unaffected, while the WAV header and the spectrum keep the
  // rate read after OpenHW.
  if (rate_now_hz != sample_rate_hz_) {
    out_ << "warning        the sample rate changed during the capture, to " << hz(rate_now_hz)
         << '\n';
  }
  if (interrupted_) out_ << "stopped        interrupted after " << elapsed_s_ << " s\n";

  // The first matching cause is reported, the gravest first, so a stream that stopped early and
  // also dropped blocks names only the stop. An interruption is not among them: a Ctrl-C capture
  // with samples and no drops is committed and exits with kExitOk.
  std::string incomplete;
  if (counts.written_pairs == 0) {
    incomplete = "no samples received";
  } else if (!stopped_early_.empty()) {
    incomplete = stopped_early_;
  } else if (counts.dropped != 0) {
    incomplete = std::to_string(counts.dropped) + " blocks dropped";
  }

  int code = kExitOk;
  // The order of the branches settles what becomes of the file. A write error or an empty capture
  // discards it, an incomplete one leaves it under its writing path, and only a complete one is
  // committed to its final path.
  if (!output_) {
    if (!incomplete.empty()) code = fail(kExitIncomplete, "capture incomplete: " + incomplete);
  } else if (!output_error.empty()) {
    output_->discard();
    code =
        fail(kExitOutputFailed,
             output_error +
                 (output_->inPlace() ? "" : "; removed the partial file " + output_->writePath()));
  } else if (counts.written_pairs == 0) {
    output_->discard();
    code = fail(kExitIncomplete, "capture incomplete: " + incomplete + "; nothing written");
  } else if (!incomplete.empty()) {
    code = fail(kExitIncomplete, "capture incomplete: " + incomplete +
                                     "; the samples received are in " + output_->writePath());
  } else if (std::string error; !output_->commit(&error)) {
    code = fail(kExitOutputFailed, error);
  } else {
    out_ << "output         " << output_->finalPath() << " (" << bytes << " bytes)\n";
  }

  // Drawn even when the capture was incomplete, as long as at least one frame was analysed.
  if (!options_.spectrum_path.empty()) {
    OutputFile picture_file(options_.spectrum_path);
    std::string error;
    if (averaged.frames == 0) {
      error = "no spectrum to draw: fewer than " + std::to_string(spectrum::kFftSize) +
              " pairs received";
    } else if (spectrum::writePng(
                   picture_file.writePath(), averaged,
                   {static_cast<double>(lo_hz), static_cast<double>(sample_rate_hz_), peaks},
                   &error) &&
               picture_file.commit(&error)) {
      out_ << "spectrum       " << picture_file.finalPath() << '\n';
    }
    if (!error.empty()) {
      picture_file.discard();
      const int picture_code = fail(kExitOutputFailed, error);
      // An earlier failure keeps its status; a failed picture decides the exit code only when all
      // before it went well.
      if (code == kExitOk) code = picture_code;
    }
  }
  out_.flush();
  return code;
}

}  // namespace

int runHost(const Options& options, std::ostream& out, std::ostream& err) {
  platform::reportOutputFailuresAsErrors();
  // The temporary Run lives until this statement ends, so the libraries it holds are released only
  // after execute() has returned and CloseHW has been called.
  return Run(options, out, err).execute();
}

}  // namespace host
