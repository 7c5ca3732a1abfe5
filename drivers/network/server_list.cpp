// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
#include "server_list.h"

#include "connection.h"
#include "rules/driver_rules.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

namespace brastovina::remote {
namespace {

// How much of a bad entry a diagnostic shows: enough to recognise it, not a
// screenful of junk.
constexpr std::size_t kShownEntryBytes = 80;

bool isSeparator(char c) {
  return c == '\n' || c == '\r' || c == ',' || c == ';' || c == ' ' || c == '\t';
}

// Takes decimal digits only, so a sign or a blank fails. The cap of five characters keeps the sum
// at 99999 or less, which cannot overflow before the range check; `port` is written only on
// success.
bool parsePort(std::string_view text, uint16_t& port) {
  if (text.empty() || text.size() > 5) return false;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  if (value == 0 || value > 65535) return false;
  port = static_cast<uint16_t>(value);
  return true;
}

// Printable ASCII without blanks; a host name never holds more.
bool plausibleHost(std::string_view host) {
  if (host.empty()) return false;
  for (char c : host) {
    // Bytes above 127 fail whether `char` is signed (negative, so below the blank) or unsigned
    // (above `~`).
    if (c <= ' ' || c > '~' || c == '[' || c == ']' || c == '/' || c == '#') return false;
  }
  return true;
}

}  // namespace

void copyUsbStrings(const Server& server, char* manufacturer, char* product, char* serial) {
  driver_rules::copyUsbString(manufacturer, "rtl_tcp");
  driver_rules::copyUsbString(product, "RTL2832U");
  driver_rules::copyUsbString(serial, server.address);
}

bool parseServer(std::string_view entry, Server& server) {
  // The last colon splits off the port, as an IPv6 address has colons of its own: "[::1]:1234"
  // gives "[::1]" and "1234".
  const std::size_t colon = entry.rfind(':');
  if (colon == std::string_view::npos) return false;
  std::string_view host = entry.substr(0, colon);
  uint16_t port = 0;
  if (!parsePort(entry.substr(colon + 1), port)) return false;
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
    // Brackets are for IPv6 only: "[localhost]:1234" is refused.
    if (host.find(':') == std::string_view::npos) return false;
  } else if (host.find(':') != std::string_view::npos) {
    return false;  // an IPv6 address needs its brackets, or the port is ambiguous
  }
  if (!plausibleHost(host)) return false;
  // Reached only when every check has passed, so a refused entry leaves `server` as it was. The
  // host has lost its brackets by now, while the address keeps the entry as written.
  server = Server{std::string(host), port, std::string(entry)};
  return true;
}

std::vector<Server> parseServerList(std::string_view text, std::string_view origin,
                                    std::ostream& diagnostics) {
  std::vector<Server> servers;
  std::size_t line = 1;
  std::size_t position = 0;
  while (position < text.size()) {
    const char c = text[position];
    // Each line break is counted here alone: the comment and entry scans below both stop in front
    // of it.
    if (c == '\n') ++line;
    if (isSeparator(c)) {
      ++position;
      continue;
    }
    // A comment runs to the line break, past commas and semicolons: "a:1,#b:2,c:3" yields only
    // a:1.
    if (c == '#') {
      while (position < text.size() && text[position] != '\n') ++position;
      continue;
    }
    std::size_t end = position;
    while (end < text.size() && !isSeparator(text[end]) && text[end] != '#') ++end;
    const std::string_view entry = text.substr(position, end - position);
    Server server;
    if (parseServer(entry, server)) {
      // Order and duplicates are kept, so a server listed twice gets two rows.
      servers.push_back(std::move(server));
    } else {
      diagnostics << "rtl_tcp servers: " << origin << " line " << line << ": \""
                  << entry.substr(0, kShownEntryBytes) << "\"";
      if (entry.size() > kShownEntryBytes) diagnostics << "... (" << entry.size() << " bytes)";
      diagnostics << " is not host:port, skipped\n";
    }
    position = end;
  }
  return servers;
}

std::vector<Server> loadServerList() {
  const char* variable = std::getenv(kServerListVariable);
  if (variable && *variable) {
    std::vector<Server> servers = parseServerList(variable, kServerListVariable, std::cerr);
    if (servers.empty()) {
      std::cerr << "rtl_tcp servers: " << kServerListVariable
                << " is set but names no server: no devices\n";
    }
    // Returned even when empty: a variable that is set never falls back to the file or the
    // default.
    return servers;
  }

  const std::string folder = libraryDirectory();
  if (!folder.empty()) {
    const std::string path = folder + pathSeparator() + kServerListFileName;
    std::ifstream file(path, std::ios::binary);
    // A file that opens decides the list, even if it names no server.
    if (file) {
      std::ostringstream text;
      text << file.rdbuf();
      return parseServerList(text.str(), path, std::cerr);
    }
  }
  Server server;
  // The result goes unchecked because the constant parses; a new default must too, or `port` stays
  // unset.
  parseServer(kDefaultServer, server);
  return {server};
}

}  // namespace brastovina::remote
