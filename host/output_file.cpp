// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Renames through std::filesystem, which replaces an existing file of the
// final name on every platform.
#include "output_file.h"

#include <filesystem>
#include <system_error>

namespace host {
namespace {

namespace fs = std::filesystem;

bool writtenInPlace(const std::string& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error) return false;  // absent: a new regular file
  return fs::is_character_file(status) || fs::is_block_file(status) || fs::is_fifo(status) ||
         fs::is_socket(status);
}

}  // namespace

OutputFile::OutputFile(std::string final_path)
    : final_path_(std::move(final_path)),
      write_path_(writtenInPlace(final_path_) ? final_path_ : final_path_ + ".part") {}

bool OutputFile::commit(std::string* error) {
  if (inPlace()) return true;
  std::error_code code;
  fs::rename(write_path_, final_path_, code);
  if (!code) return true;
  *error = "cannot rename " + write_path_ + " to " + final_path_ + ": " + code.message();
  discard();
  return false;
}

void OutputFile::discard() {
  if (inPlace()) return;
  std::error_code ignored;
  fs::remove(write_path_, ignored);
}

}  // namespace host
