// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The few operating-system services the stand-in host needs, behind one thin
// seam: loading a shared library and finding its symbols, where the program
// lives, keeping the thread that opened the plug-in responsive to its panel,
// and the console and signal set-up of a command-line capture tool.
// posix/ implements it with dlopen, win32/ with LoadLibraryExW; CMake picks
// one. It leaves out everything the portable code can do with the C++
// library (files, threads, clocks).
#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace platform {

// kGlobal makes the library's symbols (and, natively, its soname) available
// to libraries loaded after it: that is how the simulated dongle stands in
// for the driver the plug-in was linked against.
enum class SymbolScope { kLocal, kGlobal };

// A loaded shared library; unloaded when destroyed.
class Module {
 public:
  virtual ~Module() = default;
  // The address of an exported symbol, or nullptr when there is none.
  virtual void* symbol(const char* name) = 0;
};

// Loads the library at path (absolute or relative to the working folder,
// never searched for on the library path). nullptr on failure, with the
// system's reason in *error.
std::unique_ptr<Module> loadModule(const std::string& path, SymbolScope scope, std::string* error);

// The folder holding the running program, without a trailing separator;
// empty when the system does not say.
std::string programDirectory();

// File names of the plug-in and of the simulated driver library on this
// platform.
const char* pluginFileName();
const char* simulatedDriverFileName();
const char* emulatedUsbFileName();

// Called once on the thread that will call OpenHW, before it does: sets up
// what the plug-in's panel needs from the host process.
void prepareHostThread();

// Waits about `duration` on the thread that called OpenHW, meanwhile
// delivering the messages of windows that thread owns (the plug-in's panel).
void serveHostThread(std::chrono::milliseconds duration);

// True when the standard error stream is an interactive terminal, so the
// progress line can be redrawn in place.
bool stderrIsTerminal();

// Makes a full disk, an exceeded file-size limit or a closed pipe come back
// as write errors the host reports, instead of signals that kill it.
void reportOutputFailuresAsErrors();

}  // namespace platform
