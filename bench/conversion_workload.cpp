// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// A fixed amount of 16-bit conversion for counting its instructions under
// valgrind's callgrind: `conversion_workload <block_bytes> <blocks>` converts
// that many blocks, each into the same buffer as the plug-in does, through
// convertToS16 on the path chosen at load (BRASTOVINA_CONVERSION picks one),
// and names that path. Does no timing; count_instructions.sh runs it and
// divides.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "stream/conversion.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <block_bytes> <blocks>\n", argv[0]);
    return 2;
  }
  const std::size_t block_bytes = std::strtoul(argv[1], nullptr, 10);
  const std::size_t blocks = std::strtoul(argv[2], nullptr, 10);
  std::vector<uint8_t> block(block_bytes);
  for (std::size_t i = 0; i < block_bytes; ++i) block[i] = static_cast<uint8_t>(i * 7);
  std::vector<int16_t> samples(block_bytes);
  long checksum = 0;
  for (std::size_t n = 0; n < blocks; ++n) {
    stream::convertToS16(block.data(), samples.data(), block_bytes);
    checksum += samples[n % (block_bytes ? block_bytes : 1)];
  }
  // The checksum is printed so the work cannot be left out.
  std::printf("path %s checksum %ld\n", stream::conversionPathName(stream::conversionPath()),
              checksum);
  return 0;
}
