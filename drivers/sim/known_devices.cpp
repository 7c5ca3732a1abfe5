// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The driver's known-device table, in the driver's own order (the first
// match wins there, and the order is what a user sees in lists).
#include "known_devices.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <string>

namespace brastovina::sim {
namespace {

// Turns a user-given device name or USB id into an entry of one fixed table, and supplies the
// entry used as the default. Lookup is a linear scan from the top, while the default is picked by
// position, so row order matters to both. Results refer to the table itself, which lives as long
// as the process, so callers never free them. The array size is written out: a row beyond it fails
// to compile, and a removed row leaves an empty entry at the end that the scan still visits.
constexpr std::array<KnownDevice, 42> kKnownDevices{{
    {0x0bda, 0x2832, "Generic RTL2832U"},
    {0x0bda, 0x2838, "Generic RTL2832U OEM"},
    {0x0413, 0x6680, "DigitalNow Quad DVB-T PCI-E card"},
    {0x0413, 0x6f0f, "Leadtek WinFast DTV Dongle mini D"},
    {0x0458, 0x707f, "Genius TVGo DVB-T03 USB dongle (Ver. B)"},
    {0x0ccd, 0x00a9, "Terratec Cinergy T Stick Black (rev 1)"},
    {0x0ccd, 0x00b3, "Terratec NOXON DAB/DAB+ USB dongle (rev 1)"},
    {0x0ccd, 0x00b4, "Terratec Deutschlandradio DAB Stick"},
    {0x0ccd, 0x00b5, "Terratec NOXON DAB Stick - Radio Energy"},
    {0x0ccd, 0x00b7, "Terratec Media Broadcast DAB Stick"},
    {0x0ccd, 0x00b8, "Terratec BR DAB Stick"},
    {0x0ccd, 0x00b9, "Terratec WDR DAB Stick"},
    {0x0ccd, 0x00c0, "Terratec MuellerVerlag DAB Stick"},
    {0x0ccd, 0x00c6, "Terratec Fraunhofer DAB Stick"},
    {0x0ccd, 0x00d3, "Terratec Cinergy T Stick RC (Rev.3)"},
    {0x0ccd, 0x00d7, "Terratec T Stick PLUS"},
    {0x0ccd, 0x00e0, "Terratec NOXON DAB/DAB+ USB dongle (rev 2)"},
    {0x1554, 0x5020, "PixelView PV-DT235U(RN)"},
    {0x15f4, 0x0131, "Astrometa DVB-T/DVB-T2"},
    {0x15f4, 0x0133, "HanfTek DAB+FM+DVB-T"},
    {0x185b, 0x0620, "Compro Videomate U620F"},
    {0x185b, 0x0650, "Compro Videomate U650F"},
    {0x185b, 0x0680, "Compro Videomate U680F"},
    {0x1b80, 0xd393, "GIGABYTE GT-U7300"},
    {0x1b80, 0xd394, "DIKOM USB-DVBT HD"},
    {0x1b80, 0xd395, "Peak 102569AGPK"},
    {0x1b80, 0xd397, "KWorld KW-UB450-T USB DVB-T Pico TV"},
    {0x1b80, 0xd398, "Zaapa ZT-MINDVBZP"},
    {0x1b80, 0xd39d, "SVEON STV20 DVB-T USB & FM"},
    {0x1b80, 0xd3a4, "Twintech UT-40"},
    {0x1b80, 0xd3a8, "ASUS U3100MINI_PLUS_V2"},
    {0x1b80, 0xd3af, "SVEON STV27 DVB-T USB & FM"},
    {0x1b80, 0xd3b0, "SVEON STV21 DVB-T USB & FM"},
    {0x1d19, 0x1101, "Dexatek DK DVB-T Dongle (Logilink VG0002A)"},
    {0x1d19, 0x1102, "Dexatek DK DVB-T Dongle (MSI DigiVox mini II V3.0)"},
    {0x1d19, 0x1103, "Dexatek Technology Ltd. DK 5217 DVB-T Dongle"},
    {0x1d19, 0x1104, "MSI DigiVox Micro HD"},
    {0x1f4d, 0xa803, "Sweex DVB-T USB"},
    {0x1f4d, 0xb803, "GTek T803"},
    {0x1f4d, 0xc803, "Lifeview LV5TDeluxe"},
    {0x1f4d, 0xd286, "MyGica TD312"},
    {0x1f4d, 0xd803, "PROlectrix DV107669"},
}};

}  // namespace

// Chosen by index, here 0bda:2838 "Generic RTL2832U OEM"; a row inserted above it would silently
// change the default.
const KnownDevice& defaultKnownDevice() { return kKnownDevices[1]; }

// Names must match exactly, including case, while ids match in either case: "0BDA:2838" finds the
// second row. Returns nullptr when nothing matches, as for empty text.
const KnownDevice* findKnownDevice(std::string_view name_or_id) {
  std::string lowered(name_or_id);
  // std::tolower is undefined for negative values other than EOF, which a plain char above 0x7f
  // may give, hence the unsigned cast.
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const KnownDevice& device : kKnownDevices) {
    // Four digits, a colon, four digits and the terminator fill all ten bytes.
    char id[10];
    // Zero-padded, so "bda:2838" without its leading zero does not match.
    std::snprintf(id, sizeof id, "%04x:%04x", device.vendor_id, device.product_id);
    if (name_or_id == device.name || lowered == id) return &device;
  }
  return nullptr;
}

}  // namespace brastovina::sim
