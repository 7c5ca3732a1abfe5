// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The copy of the panel's values that other threads read: every control of
// the template whose value the entry points read is in it, so a control
// added to the template reads on another thread what the panel shows, not
// the 0 of a control left out.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "panel/any_thread_panel.h"
#include "panel/panel_template_controls.h"
#include "plugin_fixture.h"

namespace {

using testing_support::PluginFixture;

// One control's value as a comparable text, read through `p`.
using Reader = std::string (*)(panel::PanelControls& p, int id);

struct ReadControl {
  int id;
  Reader read;
};

class AnyThreadPanel : public PluginFixture {};

TEST_F(AnyThreadPanel, AnotherThreadReadsEveryControlOfTheTemplateAsThePanelShowsIt) {
  initAndOpen();
  auto& p = panel();
  // Each control is given a value that a control left out of the copy does
  // not read (0, unchecked, blank): no selection, checked, a slider at the
  // end of its range away from 0, a number typed.
  std::vector<ReadControl> read_controls;
  for (const panel::TemplateControl& c : panel::kTemplateControls) {
    if (c.id < 0) continue;
    SCOPED_TRACE(std::to_string(c.id) + " " + std::string(c.class_name));
    if (c.class_name == "ComboBox") {
      p.selectRow(c.id, -1);
      read_controls.push_back({c.id, [](panel::PanelControls& q, int id) {
                                 return std::to_string(q.selectedRow(id));
                               }});
    } else if (c.class_name == "Button") {
      p.setChecked(c.id, true);
      read_controls.push_back(
          {c.id, [](panel::PanelControls& q, int id) { return std::to_string(q.isChecked(id)); }});
    } else if (c.class_name == "msctls_trackbar32") {
      p.setSliderPos(c.id, p.sliderMin(c.id) != 0 ? p.sliderMin(c.id) : p.sliderMax(c.id));
      ASSERT_NE(p.sliderPos(c.id), 0);
      read_controls.push_back(
          {c.id, [](panel::PanelControls& q, int id) { return std::to_string(q.sliderPos(id)); }});
    } else if (c.class_name == "Edit") {
      p.setText(c.id, "7");
      read_controls.push_back({c.id, [](panel::PanelControls& q, int id) { return q.text(id); }});
    } else if (c.class_name != "Static" && c.class_name != "msctls_updown32") {
      // Labels are only written; the up-down's value is its buddy's text.
      ADD_FAILURE() << "decide what other threads read of this control";
    }
  }
  p.dispatchMessages();  // the panel's thread takes the copy again

  std::vector<std::string> elsewhere;
  std::thread([&] {
    for (const ReadControl& c : read_controls) {
      elsewhere.push_back(c.read(panel::anyThreadPanel(), c.id));
    }
  }).join();
  for (std::size_t i = 0; i < read_controls.size(); ++i) {
    const ReadControl& c = read_controls[i];
    EXPECT_EQ(elsewhere[i], c.read(p, c.id)) << "control " << c.id << " read on another thread";
  }
}

}  // namespace
