// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Where a result file is written while it is incomplete, and how it gets its
// final name. A regular file is written as NAME.part and renamed only once
// it is whole, so an interrupted or failed run never leaves a file under
// the asked name that looks complete. A device or pipe (/dev/null,
// /dev/stdout, a FIFO) is written in place: it cannot be renamed, and a
// ".part" beside it would be a stray file in a system folder.
// It does not open or write the file itself.
#pragma once

#include <string>

namespace host {

class OutputFile {
 public:
  explicit OutputFile(std::string final_path);

  const std::string& finalPath() const { return final_path_; }
  // The path to open for writing.
  const std::string& writePath() const { return write_path_; }
  bool inPlace() const { return write_path_ == final_path_; }

  // Gives the finished file its final name. False with *error on failure;
  // the partial file is then removed.
  bool commit(std::string* error);
  // Removes what was written (nothing to do for a file written in place).
  void discard();

 private:
  std::string final_path_;
  std::string write_path_;
};

}  // namespace host
