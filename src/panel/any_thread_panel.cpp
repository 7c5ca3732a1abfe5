// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The entry points' panel on any thread (see any_thread_panel.h). No lock of
// ours is held while a call goes to the controls: a control's change can
// run a handler that tells the host, and the host calls back in.
#include "any_thread_panel.h"

#include <mutex>
#include <string>

#include "no_panel.h"
#include "panel_dialog.h"
#include "panel_state.h"
#include "panel_template_controls.h"

namespace panel {

namespace {

AnyThreadPanelState& shared() { return state().any_thread; }

// The record's panel; written on the panel's thread under the lock, read
// under it by the other threads.
PanelControls*& attached() { return state().panel; }

// What the copy holds of a control, decided by its class in the template,
// so a control added there is copied as the others of its class are.
enum class LiveValue { kNone, kRow, kCheck, kSliderPos, kText, kUndecided };

constexpr LiveValue liveValueOf(const TemplateControl& c) {
  if (c.class_name == "ComboBox") return LiveValue::kRow;
  if (c.class_name == "Button") {
    return hasStyle(c, "BS_AUTOCHECKBOX") ? LiveValue::kCheck : LiveValue::kUndecided;
  }
  if (c.class_name == "msctls_trackbar32") return LiveValue::kSliderPos;
  if (c.class_name == "Edit") return LiveValue::kText;
  // Labels are written, never read back; the up-down's value is its buddy's
  // text.
  if (c.class_name == "Static" || c.class_name == "msctls_updown32") return LiveValue::kNone;
  return LiveValue::kUndecided;
}

constexpr bool everyCopyDecided() {
  for (const TemplateControl& c : kTemplateControls) {
    if (liveValueOf(c) == LiveValue::kUndecided) return false;
  }
  return true;
}
static_assert(everyCopyDecided(),
              "a control of the panel's template of a class whose copy for other threads "
              "is not decided: say in liveValueOf what they read of it");

LiveCopy readLiveValues(PanelControls& dialog) {
  LiveCopy copy;
  for (const TemplateControl& c : kTemplateControls) {
    switch (liveValueOf(c)) {
      case LiveValue::kRow: copy.rows[c.id] = dialog.selectedRow(c.id); break;
      case LiveValue::kCheck: copy.checks[c.id] = dialog.isChecked(c.id); break;
      case LiveValue::kSliderPos: copy.slider_positions[c.id] = dialog.sliderPos(c.id); break;
      case LiveValue::kText: copy.texts[c.id] = dialog.text(c.id); break;
      case LiveValue::kNone:
      case LiveValue::kUndecided: break;
    }
  }
  copy.visible = dialog.isVisible();
  return copy;
}

template <typename Value>
Value valueOr(const std::map<int, Value>& values, int id, Value none) {
  const auto it = values.find(id);
  return it == values.end() ? none : it->second;
}

// Applies what other threads posted, oldest first; on the panel's thread.
// Stops when the panel goes, which a posted destruction does.
void applyPosted(PanelControls& dialog) {
  AnyThreadPanelState& s = shared();
  for (;;) {
    std::unique_lock<core::Mutex> lock(s.mutex);
    if (attached() != &dialog || s.posted.empty()) {
      s.wake_pending = false;
      return;
    }
    PostedChange change = std::move(s.posted.front());
    s.posted.pop_front();
    lock.unlock();
    change.apply(dialog);
  }
}

// The attached panel when the caller is on its thread, with what other
// threads posted applied first; none otherwise.
PanelControls* ownPanel() {
  AnyThreadPanelState& s = shared();
  PanelControls* own = nullptr;
  {
    std::lock_guard<core::Mutex> lock(s.mutex);
    if (attached() && !s.destroying && s.owner == core::currentThreadId()) own = attached();
  }
  if (own) applyPosted(*own);
  return own;
}

template <typename Direct, typename Copied>
auto read(Direct direct, Copied copied) {
  if (PanelControls* own = ownPanel()) return direct(*own);
  AnyThreadPanelState& s = shared();
  {
    std::lock_guard<core::Mutex> lock(s.mutex);
    if (attached() && !s.destroying) return copied(s.live);
  }
  return direct(noPanel());
}

template <typename Apply>
void post(AnyThreadPanelState& s, PostedKind kind, int id, Apply apply) {
  if (kind != PostedKind::kEvery) {
    for (auto it = s.posted.begin(); it != s.posted.end(); ++it) {
      if (it->kind == kind && it->id == id) {
        s.posted.erase(it);
        break;
      }
    }
  }
  if (kind == PostedKind::kDestroy) s.destroying = true;
  s.posted.push_back({kind, id, apply});
  ++s.posts;
  if (!s.wake_pending) {
    s.wake_pending = true;
    attached()->wakeOwnThread();
  }
}

template <typename Apply, typename Copy = void (*)(LiveCopy&)>
void write(
    PostedKind kind, int id, Apply apply, Copy copy = [](LiveCopy&) {}) {
  AnyThreadPanelState& s = shared();
  PanelControls* own = ownPanel();
  {
    std::lock_guard<core::Mutex> lock(s.mutex);
    if (!attached() || s.destroying) return;
    copy(s.live);
    if (!own) {
      post(s, kind, id, apply);
      return;
    }
  }
  apply(*own);
}

class AnyThreadPanel final : public PanelControls {
 public:
  void addItem(int id, const std::string& text) override {
    write(PostedKind::kEvery, id, [=](PanelControls& p) { p.addItem(id, text); });
  }
  void selectRow(int id, int row) override {
    write(
        PostedKind::kSelectRow, id, [=](PanelControls& p) { p.selectRow(id, row); },
        [=](LiveCopy& c) { c.rows[id] = row < 0 ? -1 : row; });
  }
  int selectedRow(int id) override {
    return read([=](PanelControls& p) { return p.selectedRow(id); },
                [=](const LiveCopy& c) { return valueOr(c.rows, id, 0); });
  }
  std::string text(int id) override {
    return read([=](PanelControls& p) { return p.text(id); },
                [=](const LiveCopy& c) { return valueOr(c.texts, id, std::string()); });
  }
  void setText(int id, const std::string& text) override {
    write(
        PostedKind::kSetText, id, [=](PanelControls& p) { p.setText(id, text); },
        [&](LiveCopy& c) { c.texts[id] = text; });
  }
  void limitText(int id, int chars) override {
    write(PostedKind::kEvery, id, [=](PanelControls& p) { p.limitText(id, chars); });
  }
  void setUpDownRange(int id, int lower, int upper) override {
    write(PostedKind::kEvery, id, [=](PanelControls& p) { p.setUpDownRange(id, lower, upper); });
  }
  void setChecked(int id, bool checked) override {
    write(
        PostedKind::kSetChecked, id, [=](PanelControls& p) { p.setChecked(id, checked); },
        [=](LiveCopy& c) { c.checks[id] = checked; });
  }
  bool isChecked(int id) override {
    return read([=](PanelControls& p) { return p.isChecked(id); },
                [=](const LiveCopy& c) { return valueOr(c.checks, id, false); });
  }
  void setSliderMin(int id, int min) override {
    write(PostedKind::kEvery, id, [=](PanelControls& p) { p.setSliderMin(id, min); });
  }
  void setSliderMax(int id, int max) override {
    write(PostedKind::kEvery, id, [=](PanelControls& p) { p.setSliderMax(id, max); });
  }
  void setSliderRange(int id, int min, int max) override {
    write(PostedKind::kEvery, id, [=](PanelControls& p) { p.setSliderRange(id, min, max); });
  }
  void clearSliderTicks(int id) override {
    write(PostedKind::kEvery, id, [=](PanelControls& p) { p.clearSliderTicks(id); });
  }
  void addSliderTick(int id, int position) override {
    write(PostedKind::kEvery, id, [=](PanelControls& p) { p.addSliderTick(id, position); });
  }
  void setSliderPos(int id, int position) override {
    write(
        PostedKind::kSetSliderPos, id, [=](PanelControls& p) { p.setSliderPos(id, position); },
        [=](LiveCopy& c) { c.slider_positions[id] = position; });
  }
  int sliderPos(int id) override {
    return read([=](PanelControls& p) { return p.sliderPos(id); },
                [=](const LiveCopy& c) { return valueOr(c.slider_positions, id, 0); });
  }
  void enable(int id, bool enabled) override {
    write(PostedKind::kEnable, id, [=](PanelControls& p) { p.enable(id, enabled); });
  }
  void show() override {
    write(
        PostedKind::kVisibility, 0, [](PanelControls& p) { p.show(); },
        [](LiveCopy& c) { c.visible = true; });
  }
  void hide() override {
    write(
        PostedKind::kVisibility, 0, [](PanelControls& p) { p.hide(); },
        [](LiveCopy& c) { c.visible = false; });
  }
  bool isVisible() override {
    return read([](PanelControls& p) { return p.isVisible(); },
                [](const LiveCopy& c) { return c.visible; });
  }
  void bringToForeground() override {
    write(PostedKind::kForeground, 0, [](PanelControls& p) { p.bringToForeground(); });
  }
  void repaintAll() override {
    write(PostedKind::kRepaint, 0, [](PanelControls& p) { p.repaintAll(); });
  }
  void destroy() override {
    write(PostedKind::kDestroy, 0, [](PanelControls& p) { p.destroy(); });
  }
};

// At namespace scope: a function-local static would take the runtime's
// guard on its first call, on a host thread.
AnyThreadPanel g_any_thread_panel;

}  // namespace

PanelControls& anyThreadPanel() { return g_any_thread_panel; }

void attachPanel(PanelControls* panel) {
  AnyThreadPanelState& s = shared();
  {
    std::lock_guard<core::Mutex> lock(s.mutex);
    attached() = panel;
    s.owner = core::currentThreadId();
    s.destroying = false;
    s.wake_pending = false;
    s.posted.clear();
    s.live = LiveCopy{};
  }
  if (panel) syncWithOtherThreads(*panel);
}

void detachPanel() { attachPanel(nullptr); }

bool hasPanel() {
  AnyThreadPanelState& s = shared();
  std::lock_guard<core::Mutex> lock(s.mutex);
  return attached() && !s.destroying;
}

void syncWithOtherThreads(PanelControls& dialog) {
  applyPosted(dialog);
  AnyThreadPanelState& s = shared();
  uint64_t posts_before = 0;
  {
    std::lock_guard<core::Mutex> lock(s.mutex);
    if (attached() != &dialog) return;
    posts_before = s.posts;
  }
  LiveCopy copy = readLiveValues(dialog);
  // A change posted meanwhile is in the copy others read but not yet on the
  // controls; its wake brings the panel's thread back here.
  std::lock_guard<core::Mutex> lock(s.mutex);
  if (attached() == &dialog && s.posts == posts_before) s.live = std::move(copy);
}

}  // namespace panel
