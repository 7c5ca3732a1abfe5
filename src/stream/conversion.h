// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The 16-bit sample format: each unsigned 8-bit component of the driver's
// block, 128 standing for zero, becomes a signed 16-bit value from -128 to
// 127, without scaling or clipping. Runs on the worker for every block, so it
// must keep up with memory. x86 has two vector paths: AVX2, where the
// processor has it, and SSE2, which every x86-64 CPU has and the 32-bit DLL
// takes as its baseline; other CPUs get the portable loop. The path is chosen
// once, when the module loads; setting BRASTOVINA_CONVERSION to a path's name
// ("portable", "sse2", "avx2") then picks that path instead, if this build
// and processor have it, so that each can be run and measured on one machine.
#pragma once

#include <cstddef>
#include <cstdint>

namespace stream {

enum class ConversionPath { kPortable, kSse2, kAvx2 };

// Every path, slowest first.
constexpr ConversionPath kConversionPaths[] = {ConversionPath::kPortable, ConversionPath::kSse2,
                                               ConversionPath::kAvx2};

// Converts `count` bytes from `in` into `out`, by the rule above.
using Conversion = void (*)(const uint8_t* in, int16_t* out, std::size_t count);

// out[i] = in[i] - 128 for i in [0, count), on the path chosen at load. Any
// alignment of either buffer; the buffers must not overlap. Any thread.
void convertToS16(const uint8_t* in, int16_t* out, std::size_t count);

// The same rule one byte at a time: the path of CPUs without SSE2, and the
// vector paths' tail; kept callable to measure against them.
void convertToS16Portable(const uint8_t* in, int16_t* out, std::size_t count);

// The path convertToS16 takes in this process. Any thread.
ConversionPath conversionPath();

// The conversion of one path, or nullptr where this build or this processor
// lacks it (the portable one is always there). Any thread.
Conversion conversionKernel(ConversionPath path);

// The load-time choice: the path `forced` names if it is available, else the
// fastest available one. `forced` is BRASTOVINA_CONVERSION's value: nullptr
// when unset; unknown names count as unset. Any thread.
ConversionPath chooseConversionPath(const char* forced);

// "portable", "sse2" or "avx2": the names BRASTOVINA_CONVERSION takes.
const char* conversionPathName(ConversionPath path);

}  // namespace stream
