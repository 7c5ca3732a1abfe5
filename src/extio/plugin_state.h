// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The plug-in's one process-wide record, assembled from the part each
// subsystem owns. It lives as long as the loaded module and starts fresh on
// every load.
#pragma once

namespace extio {

// Back to the state of a freshly loaded module; for tests, which load the
// module once and need every case to start from the same state.
void resetPlugin();

}  // namespace extio
