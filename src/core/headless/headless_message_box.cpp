// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
#include "headless_message_box.h"

#include <cstdio>

#include "core/message_box.h"
#include "core/tables.h"

namespace core {
namespace {

// Host's thread only, as the message boxes themselves.
std::vector<std::string> g_shown_messages;

}  // namespace

void showErrorBox(std::string_view text) {
  g_shown_messages.emplace_back(text);
  std::fprintf(stderr, "%s: %.*s\n", kProductName, static_cast<int>(text.size()), text.data());
}

namespace headless {

const std::vector<std::string>& messageBoxes() { return g_shown_messages; }
void clearMessageBoxes() { g_shown_messages.clear(); }

}  // namespace headless
}  // namespace core
