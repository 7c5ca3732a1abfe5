// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Notifications to the host.
#include "host_callback.h"

#include "plugin_state.h"

namespace core {

void notifyHost(Notification code) {
  if (HostCallback callback = state().host_callback.load()) {
    callback(-1, static_cast<int32_t>(code), 0.0f, nullptr);
  }
}

}  // namespace core
