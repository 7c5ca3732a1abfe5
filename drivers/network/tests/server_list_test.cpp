// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The server list: which entries are servers, what a bad one says, and
// which source wins.
#include "server_list.h"

#include "connection.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace brastovina::remote {
namespace {

TEST(ServerEntry, ParsesHostAndPortOrRefuses) {
  struct Case {
    const char* entry;
    bool valid;
    const char* host;
    uint16_t port;
  };
  // The ports sit on both sides of the range's edges: 1 and 65535 pass, 0 and 65536 do not. An
  // IPv6 address needs its brackets, since in "::1:1234" nothing marks where the address ends, and
  // brackets around a plain name are refused too.
  const Case cases[] = {
      {"127.0.0.1:1234", true, "127.0.0.1", 1234},
      {"attic.local:1", true, "attic.local", 1},
      {"pi:65535", true, "pi", 65535},
      {"[::1]:1234", true, "::1", 1234},
      {"[fe80::1%eth0]:7373", true, "fe80::1%eth0", 7373},
      {"pi", false, "", 0},
      {"pi:", false, "", 0},
      {":1234", false, "", 0},
      {"pi:0", false, "", 0},
      {"pi:65536", false, "", 0},
      {"pi:123456", false, "", 0},
      {"pi:12a", false, "", 0},
      {"pi:-1", false, "", 0},
      {"::1:1234", false, "", 0},
      {"[]:1234", false, "", 0},
      {"[pi]:1234", false, "", 0},
      {"a/b:1234", false, "", 0},
  };
  for (const Case& c : cases) {
    // Filled with values no entry yields, so a refused entry that still wrote the host shows up
    // below.
    Server server{"unchanged", 9, "unchanged"};
    EXPECT_EQ(parseServer(c.entry, server), c.valid) << c.entry;
    if (c.valid) {
      EXPECT_EQ(server.host, c.host) << c.entry;
      EXPECT_EQ(server.port, c.port) << c.entry;
      // Brackets are stripped from the host but kept here: "[::1]:1234" gives host "::1" and
      // address "[::1]:1234".
      EXPECT_EQ(server.address, c.entry) << "the device is named as the entry is written";
    } else {
      EXPECT_EQ(server.host, "unchanged") << c.entry;
    }
  }
}

TEST(ServerList, KeepsGoodLinesInOrderAndNamesEveryBadOne) {
  std::ostringstream diagnostics;
  const auto servers = parseServerList(
      "# the attic\n"
      "192.168.1.20:1234\n"
      "\n"
      "   attic:1234   # the second dongle\n"
      "attic\n"
      "[::1]:1235\r\n"
      "bad:port:99\n",
      "/etc/servers.txt", diagnostics);
  ASSERT_EQ(servers.size(), 3u);
  EXPECT_EQ(servers[0].address, "192.168.1.20:1234");
  EXPECT_EQ(servers[1].address, "attic:1234");
  EXPECT_EQ(servers[2].host, "::1");
  EXPECT_EQ(diagnostics.str(),
            "rtl_tcp servers: /etc/servers.txt line 5: \"attic\" is not host:port, skipped\n"
            "rtl_tcp servers: /etc/servers.txt line 7: \"bad:port:99\" is not host:port, "
            "skipped\n");
}

TEST(ServerList, ABadEntryIsShownCutToAReadableLength) {
  std::ostringstream diagnostics;
  // 1 << 20 is the 1048576 bytes the message reports: the full length without the newline, though
  // only the first 80 characters are quoted.
  const std::string huge(1 << 20, 'x');
  EXPECT_TRUE(parseServerList(huge + "\n", "f", diagnostics).empty());
  EXPECT_EQ(diagnostics.str(), "rtl_tcp servers: f line 1: \"" + huge.substr(0, 80) +
                                   "\"... (1048576 bytes) is not host:port, skipped\n");
}

TEST(ServerList, AVariableHoldsSeveralOnOneLine) {
  std::ostringstream diagnostics;
  // Comma, semicolon and space all separate entries. The "; " after b:2 is two separators in a row
  // and must not produce an empty, reported entry.
  const auto servers = parseServerList("a:1,b:2; c:3 d:4", "VAR", diagnostics);
  ASSERT_EQ(servers.size(), 4u);
  EXPECT_EQ(servers[3].address, "d:4");
  EXPECT_TRUE(diagnostics.str().empty());
}

TEST(ServerList, NothingListedIsNoServer) {
  std::ostringstream diagnostics;
  EXPECT_TRUE(parseServerList("", "f", diagnostics).empty());
  EXPECT_TRUE(parseServerList("# none yet\n\n", "f", diagnostics).empty());
  EXPECT_TRUE(diagnostics.str().empty());
}

}  // namespace
}  // namespace brastovina::remote

namespace brastovina::remote {
namespace {

// Where the list comes from: the variable, else the file beside the library
// (here the test program, which has the library's code linked in), else
// the default.
TEST(ServerListSource, TheVariableThenTheFileBesideTheLibraryThenTheDefault) {
  const std::string file = libraryDirectory() + pathSeparator() + kServerListFileName;
  // A file left by an earlier run would hide the default, which needs both the file and the
  // variable gone.
  std::remove(file.c_str());
  ::unsetenv(kServerListVariable);
  auto servers = loadServerList();
  ASSERT_EQ(servers.size(), 1u);
  EXPECT_EQ(servers[0].address, "127.0.0.1:1234");

  // The unnamed stream is closed at the end of this statement, so the text is on disk before the
  // list is loaded.
  std::ofstream(file) << "# test\nattic:1234\nnot a server\n[::1]:7\n";
  servers = loadServerList();
  ASSERT_EQ(servers.size(), 2u);
  EXPECT_EQ(servers[0].address, "attic:1234");
  EXPECT_EQ(servers[1].address, "[::1]:7");

  ::setenv(kServerListVariable, "pi:1,pi:2", 1);
  servers = loadServerList();
  ASSERT_EQ(servers.size(), 2u);
  // The file is still there and also lists two servers, so the address, not the count, shows that
  // the variable won.
  EXPECT_EQ(servers[1].address, "pi:2");

  ::setenv(kServerListVariable, "", 1);
  // Two entries mean the file was read again; the default would give one.
  EXPECT_EQ(loadServerList().size(), 2u) << "an empty variable counts as unset";

  // Blanks only: the variable holds, and says it names nothing.
  ::setenv(kServerListVariable, " \t ", 1);
  ::testing::internal::CaptureStderr();
  // The file still names two servers, so an empty list shows that a blank variable does not fall
  // back to it.
  EXPECT_TRUE(loadServerList().empty());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "rtl_tcp servers: BRASTOVINA_REMOTE_SERVERS is set but names no server: no devices\n");
  ::unsetenv(kServerListVariable);
  std::remove(file.c_str());
}

}  // namespace
}  // namespace brastovina::remote
