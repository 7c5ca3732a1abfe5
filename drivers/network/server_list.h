// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Which rtl_tcp servers the network edition offers as dongles: one
// `host:port` per line of a small text file beside the library, or the same
// list in an environment variable that takes the file's place. Each server
// is one row of the device list, named after its address as written. Read
// once per process, on the first call into the library. Leaves out any
// discovery on the network: only servers someone listed are offered.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace brastovina::remote {

// The file beside the library, and the variable that replaces it.
constexpr const char* kServerListFileName = "rtlsdr-servers.txt";
constexpr const char* kServerListVariable = "BRASTOVINA_REMOTE_SERVERS";
constexpr const char* kDefaultServer = "127.0.0.1:1234";

struct Server {
  std::string host;     // a name, an IPv4 address, or an IPv6 address without brackets
  uint16_t port;        // 1..65535
  std::string address;  // as the list wrote it: the device's name and serial
};

// The USB strings a server's dongle reports: "rtl_tcp", "RTL2832U" and the
// address as the serial. Each non-null buffer is zero-filled for 256 bytes
// first, as the driver does, so callers must provide that much.
void copyUsbStrings(const Server& server, char* manufacturer, char* product, char* serial);

// Parses one entry ("host:port", "[v6-address]:port"); false if it is not one.
bool parseServer(std::string_view entry, Server& server);

// The servers of a list: entries separated by line breaks (and, so that a
// variable can hold several, by commas, semicolons and blanks); `#` starts
// a comment. Every entry that is not a server is named on `diagnostics`
// (its first 80 bytes), with `origin` (the file or the variable), and
// skipped.
std::vector<Server> parseServerList(std::string_view text, std::string_view origin,
                                    std::ostream& diagnostics);

// The list from the variable when it is set and not empty, else from the
// file beside the library when there is one, else the default server.
// Diagnostics go to stderr, and a line when the variable names no server.
std::vector<Server> loadServerList();

}  // namespace brastovina::remote
