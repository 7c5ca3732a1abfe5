// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The WAV sink of builds without libsndfile (the Windows host): there is
// none. The command line already refuses .wav there; this keeps the answer
// clear should anything ask anyway.
#include "../../sample_sink.h"

namespace host {

bool wavAvailable() { return false; }

std::unique_ptr<SampleSink> openWavSink(const std::string& path, const SinkFormat&,
                                        std::string* error) {
  *error = "cannot write " + path + ": WAV output is not available in this build (no libsndfile)";
  return nullptr;
}

}  // namespace host
