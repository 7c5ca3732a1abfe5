// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
#include "headless_panel_controls.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <optional>

#include "panel/panel_dialog.h"
#include "panel/panel_state.h"
#include "panel/panel_template_controls.h"

namespace panel {

namespace headless {

namespace {

// Codes the real controls send that the logic ignores; sent all the same.
constexpr int kEditUpdateOfEdit = 0x400;  // EN_UPDATE, before EN_CHANGE
constexpr int kComboEditChange = 5;       // CBN_EDITCHANGE, after CBN_EDITUPDATE

bool isList(int id) { return isOfClass(id, "ComboBox"); }

// A drop-down combo with an edit field, not a plain drop-down list.
bool isEditableList(int id) { return isList(id) && hasStyle(id, "CBS_DROPDOWN"); }

bool isEdit(int id) { return isOfClass(id, "Edit"); }

// The number an up-down reads from its buddy: blank is 0, otherwise
// optional leading blanks, one sign and digits with nothing after them.
// Anything else is no number, and the up-down keeps its own position.
std::optional<long long> buddyNumber(const std::string& text) {
  if (text.empty()) return 0;
  std::size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  const bool negative = at < text.size() && text[at] == '-';
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
  if (at == text.size()) return std::nullopt;
  long long value = 0;
  for (; at < text.size(); ++at) {
    if (!std::isdigit(static_cast<unsigned char>(text[at]))) return std::nullopt;
    value =
        std::min(value * 10 + (text[at] - '0'), 1LL << 40);  // far beyond any range, no overflow
  }
  return negative ? -value : value;
}

// Set on the test's thread, read by the creation on the host's.
std::atomic<bool> g_fail_next_creation{false};

int clampPosition(int position, int min, int max) {
  // In the trackbar's order: the minimum first, then the maximum.
  if (position < min) position = min;
  if (position > max) position = max;
  return position;
}

}  // namespace

HeadlessPanelControls::HeadlessPanelControls() {
  for (const TemplateControl& c : kTemplateControls) {
    if (c.id >= 0) controls_[c.id].text = c.text;  // labels without an id are never addressed
  }
}

HeadlessPanelControls::Control* HeadlessPanelControls::find(int id) {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : &it->second;
}

const HeadlessPanelControls::Control& HeadlessPanelControls::get(int id) const {
  static const Control kNone;
  auto it = controls_.find(id);
  return it == controls_.end() ? kNone : it->second;
}

HeadlessPanelControls::Control* HeadlessPanelControls::userControl(int id) {
  Control* c = find(id);
  return c && c->enabled ? c : nullptr;
}

void HeadlessPanelControls::startCallLog() {
  logging_calls_ = true;
  call_log_.clear();
}

void HeadlessPanelControls::note(const char* operation, int id) {
  if (logging_calls_) note(std::string(operation) + "(" + std::to_string(id) + ")");
}

void HeadlessPanelControls::note(std::string call) {
  if (logging_calls_) call_log_.push_back(std::move(call));
}

void HeadlessPanelControls::addItem(int id, const std::string& text) {
  note("addItem", id);
  if (Control* c = find(id); c && isList(id)) c->items.push_back(text);
}

void HeadlessPanelControls::selectRow(int id, int row) {
  note("selectRow", id);
  Control* c = find(id);
  if (c && isList(id)) select(*c, id, row);
}

void HeadlessPanelControls::select(Control& c, int id, int row) {
  const bool exists = row >= 0 && static_cast<std::size_t>(row) < c.items.size();
  c.selected = exists ? row : -1;
  if (isEditableList(id)) c.text = exists ? c.items[row] : std::string();
}

int HeadlessPanelControls::selectedRow(int id) {
  note("selectedRow", id);
  Control* c = find(id);
  return c ? c->selected : 0;
}

std::string HeadlessPanelControls::text(int id) {
  note("text", id);
  Control* c = find(id);
  if (!c) return {};
  // A drop-down list without an edit field shows its selected row.
  if (isList(id) && !isEditableList(id)) return c->selected >= 0 ? c->items[c->selected] : "";
  return c->text;
}

void HeadlessPanelControls::setText(int id, const std::string& text) {
  note("setText", id);
  Control* c = find(id);
  if (!c) return;
  ++c->text_writes;
  changeText(*c, id, text);
}

void HeadlessPanelControls::changeText(Control& c, int id, const std::string& text) {
  c.text = text;
  if (isEdit(id)) command(id, kTextChanged);
}

void HeadlessPanelControls::limitText(int id, int chars) {
  note("limitText", id);
  if (Control* c = find(id)) c->text_limit = chars;
}

void HeadlessPanelControls::setUpDownRange(int id, int lower, int upper) {
  note("setUpDownRange", id);
  if (Control* c = find(id)) {
    c->min = lower;
    c->max = upper;
  }
}

void HeadlessPanelControls::setChecked(int id, bool checked) {
  note("setChecked", id);
  if (Control* c = find(id)) c->checked = checked;
}

bool HeadlessPanelControls::isChecked(int id) {
  note("isChecked", id);
  Control* c = find(id);
  return c && c->checked;
}

void HeadlessPanelControls::setSliderMin(int id, int min) {
  note("setSliderMin", id);
  if (Control* c = find(id)) {
    c->min = min;
    c->pos = std::max(c->pos, min);
  }
}

void HeadlessPanelControls::setSliderMax(int id, int max) {
  note("setSliderMax", id);
  if (Control* c = find(id)) {
    c->max = max;
    c->pos = std::min(c->pos, max);
  }
}

void HeadlessPanelControls::setSliderRange(int id, int min, int max) {
  note("setSliderRange", id);
  if (Control* c = find(id)) {
    c->min = min;
    c->max = max;
    c->pos = clampPosition(c->pos, min, max);
  }
}

void HeadlessPanelControls::clearSliderTicks(int id) {
  note("clearSliderTicks", id);
  if (Control* c = find(id)) c->ticks.clear();
}

void HeadlessPanelControls::addSliderTick(int id, int position) {
  note("addSliderTick", id);
  if (Control* c = find(id)) c->ticks.push_back(position);
}

void HeadlessPanelControls::setSliderPos(int id, int position) {
  note("setSliderPos", id);
  if (Control* c = find(id)) c->pos = clampPosition(position, c->min, c->max);
}

int HeadlessPanelControls::sliderPos(int id) {
  note("sliderPos", id);
  Control* c = find(id);
  return c ? c->pos : 0;
}

void HeadlessPanelControls::enable(int id, bool enabled) {
  note("enable(" + std::to_string(id) + (enabled ? ", on)" : ", off)"));
  if (Control* c = find(id)) c->enabled = enabled;
}

void HeadlessPanelControls::show() {
  note("show");
  visible_ = true;
}

void HeadlessPanelControls::hide() {
  note("hide");
  visible_ = false;
  foreground_ = false;
}

bool HeadlessPanelControls::isVisible() {
  note("isVisible");
  return visible_;
}

void HeadlessPanelControls::bringToForeground() {
  note("bringToForeground");
  foreground_ = visible_;
}

void HeadlessPanelControls::repaintAll() {
  note("repaintAll");
  ++repaints_;
}

void HeadlessPanelControls::destroy() {
  note("destroy");
  onDestroy();
  delete this;
}

bool HeadlessPanelControls::userSelect(int id, int row) {
  Control* c = userControl(id);
  if (!c || !isList(id) || row < 0 || static_cast<std::size_t>(row) >= c->items.size())
    return false;
  select(*c, id, row);
  command(id, kSelectionChanged);
  return true;
}

bool HeadlessPanelControls::userClick(int id) {
  Control* c = userControl(id);
  if (!c) return false;
  c->checked = !c->checked;
  command(id, kButtonClicked);
  return true;
}

bool HeadlessPanelControls::userType(int id, const std::string& text) {
  Control* c = userControl(id);
  if (!c) return false;
  if (isEdit(id)) {
    const bool digits_only = hasStyle(id, "ES_NUMBER");
    std::string digits;
    for (char ch : text) {
      if (!digits_only || std::isdigit(static_cast<unsigned char>(ch))) digits += ch;
    }
    c->text = digits.substr(0, static_cast<std::size_t>(std::max(c->text_limit, 0)));
    command(id, kEditUpdateOfEdit);
    command(id, kTextChanged);
    return true;
  }
  if (isEditableList(id)) {
    // Typing into the edit field leaves the list with no selected row.
    c->text = text;
    c->selected = -1;
    command(id, kEditUpdate);
    command(id, kComboEditChange);
    return true;
  }
  return false;
}

bool HeadlessPanelControls::userStepUpDown(int steps) {
  Control* updown = userControl(IDC_CORRECTION_UPDOWN);
  Control* buddy = find(IDC_CORRECTION_EDIT);
  if (!updown || !buddy) return false;
  // The up-down starts from the number its buddy shows when that is a
  // number inside its range, else from its own last position, and writes
  // the new position back as the buddy's text, which the edit reports as a
  // change. At an end of the range it writes nothing.
  int from = updown->pos;
  if (const std::optional<long long> shown = buddyNumber(buddy->text);
      shown && *shown >= updown->min && *shown <= updown->max) {
    from = static_cast<int>(*shown);
  }
  const int to = clampPosition(from + steps, updown->min, updown->max);
  updown->pos = to;
  if (to != from) changeText(*buddy, IDC_CORRECTION_EDIT, std::to_string(to));
  scroll(IDC_CORRECTION_UPDOWN, kThumbPosition);
  scroll(IDC_CORRECTION_UPDOWN, kEndScroll);
  return true;
}

bool HeadlessPanelControls::userScroll(int id, int request, int position) {
  Control* c = userControl(id);
  if (!c) return false;
  c->pos = clampPosition(position, c->min, c->max);
  scroll(id, request);
  return true;
}

bool HeadlessPanelControls::userLine(int id, int request) {
  Control* c = userControl(id);
  if (!c) return false;
  // The slider moves by its line size of 1, reports the request, and when
  // the key goes up it reports the end of the move. At either end of its
  // range the key moves nothing and the slider reports nothing.
  const int to = clampPosition(c->pos + (request == kLineUp ? -1 : 1), c->min, c->max);
  if (to == c->pos) return true;
  return userScroll(id, request, to) && userScroll(id, kEndScroll, c->pos);
}

void HeadlessPanelControls::userClose() { onClose(*this); }

void HeadlessPanelControls::dispatchMessages() { syncWithOtherThreads(*this); }

// As the dialog procedure does after each command and scroll report.
void HeadlessPanelControls::command(int id, int code) {
  onCommand(*this, id, code);
  syncWithOtherThreads(*this);
}

void HeadlessPanelControls::scroll(int id, int request) {
  onVScroll(*this, id, request);
  syncWithOtherThreads(*this);
}

const std::vector<std::string>& HeadlessPanelControls::items(int id) const { return get(id).items; }
bool HeadlessPanelControls::isEnabled(int id) const { return get(id).enabled; }
int HeadlessPanelControls::sliderMin(int id) const { return get(id).min; }
int HeadlessPanelControls::sliderMax(int id) const { return get(id).max; }
const std::vector<int>& HeadlessPanelControls::sliderTicks(int id) const { return get(id).ticks; }
int HeadlessPanelControls::textWrites(int id) const { return get(id).text_writes; }

void HeadlessPanelControls::failNextCreation() { g_fail_next_creation = true; }
void HeadlessPanelControls::clearCreationFailure() { g_fail_next_creation = false; }

HeadlessPanelControls* HeadlessPanelControls::current() {
  return static_cast<HeadlessPanelControls*>(state().panel);
}

}  // namespace headless

PanelControls* createPanel() {
  if (headless::g_fail_next_creation.exchange(false)) return nullptr;
  auto* dialog = new headless::HeadlessPanelControls;
  onInitDialog(*dialog);
  return dialog;
}

}  // namespace panel
