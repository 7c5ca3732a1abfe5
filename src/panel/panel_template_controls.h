// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The template's controls (res/panel.rc, read into panel_template.h at build
// time) as the portable code looks them up: by id, by class and by style
// name. No Windows header: styles are the template's names as text.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "panel_template.h"

namespace panel {

struct TemplateControl {
  int id;  // -1 for labels without one
  std::string_view class_name;
  const char* text;
  std::string_view style;  // the template's style names, e.g. "(CBS_DROPDOWN | CBS_HASSTRINGS)"
};

#define PANEL_CONTROL(id, class_name, text, x, y, width, height, style, ex_style) \
  {id, class_name, text, #style},
inline constexpr TemplateControl kTemplateControls[] = {PANEL_TEMPLATE_CONTROLS(PANEL_CONTROL)};
#undef PANEL_CONTROL

constexpr const TemplateControl* templateControl(int id) {
  for (const TemplateControl& c : kTemplateControls) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

constexpr bool isOfClass(int id, std::string_view class_name) {
  const TemplateControl* c = templateControl(id);
  return c && c->class_name == class_name;
}

// Whether the control's style names `name`, by whole names only
// (CBS_DROPDOWN is not CBS_DROPDOWNLIST).
constexpr bool hasStyle(const TemplateControl& c, std::string_view name) {
  constexpr std::string_view kNameChars =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_";
  std::string_view rest = c.style;
  for (std::size_t start = rest.find_first_of(kNameChars); start != std::string_view::npos;
       start = rest.find_first_of(kNameChars)) {
    rest.remove_prefix(start);
    const std::size_t end = std::min(rest.find_first_not_of(kNameChars), rest.size());
    if (rest.substr(0, end) == name) return true;
    rest.remove_prefix(end);
  }
  return false;
}

constexpr bool hasStyle(int id, std::string_view name) {
  const TemplateControl* c = templateControl(id);
  return c && hasStyle(*c, name);
}

}  // namespace panel
