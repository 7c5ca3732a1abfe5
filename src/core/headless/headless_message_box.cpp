// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
#include "headless_message_box.h"

#include <cstdio>

#include "core/message_box.h"
#include "core/plugin_state.h"
#include "core/tables.h"

namespace core {

void showErrorBox(std::string_view text) {
  state().shown_messages.emplace_back(text);
  std::fprintf(stderr, "%s: %.*s\n", kProductName, static_cast<int>(text.size()), text.data());
}

namespace headless {

const std::vector<std::string>& messageBoxes() { return state().shown_messages; }
void clearMessageBoxes() { state().shown_messages.clear(); }

}  // namespace headless
}  // namespace core
