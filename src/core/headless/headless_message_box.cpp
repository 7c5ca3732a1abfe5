#include "headless_message_box.h"

#include <cstdio>

#include "core/message_box.h"
#include "core/tables.h"

namespace core {

namespace {
std::vector<std::string> g_shown;
}

void showErrorBox(std::string_view text) {
  g_shown.emplace_back(text);
  std::fprintf(stderr, "%s: %.*s\n", kProductName, static_cast<int>(text.size()), text.data());
}

namespace headless {

const std::vector<std::string>& messageBoxes() { return g_shown; }
void clearMessageBoxes() { g_shown.clear(); }

}  // namespace headless
}  // namespace core
