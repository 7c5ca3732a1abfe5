// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
/* The emulated dongle's own interface beside the libusb functions, for
 * tests that run the real driver on it in their own process: configure the
 * dongles and faults from text (the configuration file's key=value lines;
 * the environment is not consulted), and read what the bus did. */
#ifndef USBSIM_CONTROL_H
#define USBSIM_CONTROL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define USBSIM_API __declspec(dllexport)
#else
#define USBSIM_API __attribute__((visibility("default")))
#endif

/* Replaces the configuration. Returns 0, or -1 (and changes nothing) while
 * a device is open. Bad lines are reported on stderr, as from the file. */
USBSIM_API int usbsim_configure(const char* text);

struct usbsim_counters {
  uint64_t completed;  /* bulk transfers that completed with data (short ones included) */
  uint64_t short_ones; /* of them, those shorter than asked */
  uint64_t failed;     /* ended with an error status, a stall or a timeout */
  uint64_t cancelled;
  uint64_t lost; /* ended because the device went away */
  uint64_t unplugs;
};

/* What dongle `index` has done since the configuration was set; zeros for
 * an index without a dongle. */
USBSIM_API void usbsim_get_counters(uint32_t index, struct usbsim_counters* counters);

#ifdef __cplusplus
}
#endif

#endif
