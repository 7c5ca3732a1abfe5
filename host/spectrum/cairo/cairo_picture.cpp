// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The spectrum picture drawn with cairo into an image surface and written
// as PNG: a frequency axis in MHz centred on the tuned frequency, a power
// axis in dB, a grid at the labelled ticks, the averaged trace and a marker
// with its frequency at each reported peak. Text uses cairo's simple font
// interface; no window system is involved.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "../power_average.h"

namespace spectrum {
namespace {

constexpr double kHalfPi = 1.57079632679489661923;
// Margins in pixels around the plot. With the 1200 by 600 picture they leave a plot of 1090 by 490
// for the ticks, the trace and the markers.
constexpr double kLeft = 80, kRight = 30, kTop = 50, kBottom = 60;

// Maps MHz and dB to pixels. Both ranges must be non-empty, since x() and y() divide by them;
// writePng sees to that. With 98.8 to 101.2 MHz, 100 MHz lands at 80 + 0.5 * 1090 = 625.
struct Frame {
  double f_low_mhz, f_high_mhz, db_low, db_high;
  double x(double mhz) const {
    return kLeft + (mhz - f_low_mhz) / (f_high_mhz - f_low_mhz) * (kPictureWidth - kLeft - kRight);
  }
  // The dB axis is turned over because cairo's y grows downwards: db_high maps to kTop and db_low
  // to the bottom edge of the plot.
  double y(double db) const {
    return kTop + (db_high - db) / (db_high - db_low) * (kPictureHeight - kTop - kBottom);
  }
};

std::string format(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// align_x and align_y say which part of the text's ink box lands on (x, y): 0 the left or top
// edge, 0.5 the middle, 1 the right or bottom edge.
void showText(cairo_t* cr, const std::string& text, double x, double y, double align_x,
              double align_y) {
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  // Cairo draws from a point on the baseline, not from a corner of the ink, so the bearings are
  // taken off to make the alignment exact.
  cairo_move_to(cr, x - extents.width * align_x - extents.x_bearing,
                y - extents.height * align_y - extents.y_bearing);
  cairo_show_text(cr, text.c_str());
}

void drawAxes(cairo_t* cr, const Frame& frame) {
  const double plot_right = kPictureWidth - kRight, plot_bottom = kPictureHeight - kBottom;
  cairo_set_font_size(cr, 13);
  cairo_set_line_width(cr, 1);

  // A 2.4 MHz span over 12 gives a step of 0.2 MHz, so 98.8 to 101.2 gets 13 ticks with one
  // decimal. The 12 is a target, not a limit.
  const Ticks f_ticks = niceTicks(frame.f_low_mhz, frame.f_high_mhz, 12);
  for (double mhz : f_ticks.values) {
    // A line one pixel wide is centred on its coordinate. The half pixel makes it fill one column;
    // on a whole number it would smear over two.
    const double x = std::round(frame.x(mhz)) + 0.5;
    cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
    cairo_move_to(cr, x, kTop);
    cairo_line_to(cr, x, plot_bottom);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    showText(cr, format(mhz, f_ticks.decimals), x, plot_bottom + 8, 0.5, 0);
  }
  const Ticks db_ticks = niceTicks(frame.db_low, frame.db_high, 8);
  for (double db : db_ticks.values) {
    const double y = std::round(frame.y(db)) + 0.5;
    cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
    cairo_move_to(cr, kLeft, y);
    cairo_line_to(cr, plot_right, y);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    showText(cr, format(db, db_ticks.decimals), kLeft - 8, y, 1, 0.5);
  }
  // The border comes after both grids so that it covers grid lines that fall on the edge of the
  // plot.
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_rectangle(cr, kLeft + 0.5, kTop + 0.5, plot_right - kLeft, plot_bottom - kTop);
  cairo_stroke(cr);

  cairo_set_font_size(cr, 14);
  showText(cr, "Frequency (MHz)", (kLeft + plot_right) / 2, kPictureHeight - 12, 0.5, 1);
  // The label is turned a quarter to read upwards, about a point left of the plot. Without the
  // restore, all later drawing would be turned and shifted too.
  cairo_save(cr);
  cairo_translate(cr, 22, (kTop + plot_bottom) / 2);
  cairo_rotate(cr, -kHalfPi);
  showText(cr, "Power (dB full scale)", 0, 0, 0.5, 0.5);
  cairo_restore(cr);
}

void drawTrace(cairo_t* cr, const Frame& frame, const Spectrum& spectrum, const Picture& picture) {
  const std::size_t n = spectrum.power_db.size();
  const double bin_mhz = picture.sample_rate_hz / 1e6 / static_cast<double>(n);
  cairo_save(cr);
  // The dB axis can stop above the weakest bins, whose y then lies below the plot. The clip keeps
  // the trace from running through the tick labels.
  cairo_rectangle(cr, kLeft, kTop, kPictureWidth - kLeft - kRight, kPictureHeight - kTop - kBottom);
  cairo_clip(cr);
  cairo_set_source_rgb(cr, 0.1, 0.3, 0.75);
  cairo_set_line_width(cr, 1.2);
  for (std::size_t k = 0; k < n; ++k) {
    const double mhz = frame.f_low_mhz + (static_cast<double>(k) + 0.5) * bin_mhz;
    const double x = frame.x(mhz), y = frame.y(spectrum.power_db[k]);
    if (k == 0) {
      cairo_move_to(cr, x, y);
    } else {
      cairo_line_to(cr, x, y);
    }
  }
  cairo_stroke(cr);
  // Also lifts the clip, so that peak labels and the title can be drawn outside the plot.
  cairo_restore(cr);
}

void drawPeaks(cairo_t* cr, const Frame& frame, const Picture& picture) {
  cairo_set_font_size(cr, 12);
  for (const Peak& peak : picture.peaks) {
    const double x = frame.x(peak.frequency_hz / 1e6), y = frame.y(peak.power_db);
    cairo_set_source_rgb(cr, 0.8, 0.1, 0.1);
    // The triangle points down with its tip 4 pixels above the peak, leaving the trace visible;
    // the label's lower edge sits 3 pixels above the triangle.
    cairo_move_to(cr, x, y - 4);
    cairo_line_to(cr, x - 5, y - 13);
    cairo_line_to(cr, x + 5, y - 13);
    cairo_close_path(cr);
    cairo_fill(cr);
    showText(cr, format(peak.frequency_hz / 1e6, 4), x, y - 16, 0.5, 1);
  }
}

}  // namespace

bool pictureAvailable() { return true; }

// error must not be null: it is written on each failure, and left alone on success.
bool writePng(const std::string& path, const Spectrum& spectrum, const Picture& picture,
              std::string* error) {
  // A result without frames has no bins. Going on would dereference the end iterator below and
  // leave Frame with an empty frequency range.
  if (spectrum.power_db.empty() || picture.sample_rate_hz <= 0) {
    *error = "cannot draw " + path + ": too few samples for a spectrum";
    return false;
  }
  const auto [low, high] = std::minmax_element(spectrum.power_db.begin(), spectrum.power_db.end());
  Frame frame;
  frame.f_low_mhz = (picture.centre_hz - picture.sample_rate_hz / 2) / 1e6;
  frame.f_high_mhz = (picture.centre_hz + picture.sample_rate_hz / 2) / 1e6;
  // The top is a multiple of 10 at least 10 dB above the strongest bin: -3.2 dB gives 10. The
  // bottom rounds down, so -87.4 gives -90.
  frame.db_high = std::ceil((*high + 10) / 10) * 10;  // room for the peak labels
  // An ideal signal can have bins near zero power; 120 dB below the top is
  // more than any 8- or 16-bit sample stream can show.
  frame.db_low = std::max(std::floor(*low / 10) * 10, frame.db_high - 120);

  // Cairo reports failure through a status, not a null pointer, and a context in error ignores
  // further drawing. One check after all the drawing is therefore enough.
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, kPictureWidth, kPictureHeight);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);

  drawAxes(cr, frame);
  drawTrace(cr, frame, spectrum, picture);
  drawPeaks(cr, frame, picture);

  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_font_size(cr, 15);
  const std::string title = "Average spectrum: centre " + format(picture.centre_hz / 1e6, 6) +
                            " MHz, " + format(picture.sample_rate_hz / 1e6, 3) + " MS/s, " +
                            std::to_string(spectrum.frames) + " frames of " +
                            std::to_string(spectrum.power_db.size()) + " points";
  showText(cr, title, kLeft, kTop / 2, 0, 0.5);

  cairo_status_t status = cairo_status(cr);
  // A drawing error is kept as the reason and no file is attempted; otherwise the status of the
  // write decides.
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_write_to_png(surface, path.c_str());
  // Both are released before the status is judged, so the failure path leaks neither.
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    *error = "cannot write " + path + ": " + cairo_status_to_string(status);
    return false;
  }
  return true;
}

}  // namespace spectrum
