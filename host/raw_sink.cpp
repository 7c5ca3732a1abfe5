// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Raw interleaved I/Q through the C library's buffered files. The bytes go
// out as delivered, so 16-bit samples are little-endian on the little-endian
// machines this host runs on. Errors keep the C library's reason (errno).
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "sample_sink.h"

namespace host {
namespace {

class RawSink final : public SampleSink {
 public:
  RawSink(std::FILE* file, std::string path) : file_(file), path_(std::move(path)) {}
  ~RawSink() override {
    if (file_ != nullptr) std::fclose(file_);
  }

  bool write(const uint8_t* data, std::size_t bytes) override {
    if (file_ == nullptr || !error_.empty()) return false;
    errno = 0;
    if (std::fwrite(data, 1, bytes, file_) == bytes) return true;
    fail("cannot write");
    return false;
  }

  bool close() override {
    if (file_ == nullptr) return error_.empty();
    errno = 0;
    if (std::fflush(file_) != 0 && error_.empty()) fail("cannot write");
    errno = 0;
    if (std::fclose(file_) != 0 && error_.empty()) fail("cannot close");
    file_ = nullptr;
    return error_.empty();
  }

  const std::string& error() const override { return error_; }

 private:
  void fail(const char* what) {
    error_ = std::string(what) + " " + path_ + ": " +
             (errno != 0 ? std::strerror(errno) : "unknown error");
  }

  std::FILE* file_;
  std::string path_;
  std::string error_;
};

}  // namespace

std::unique_ptr<SampleSink> openRawSink(const std::string& path, std::string* error) {
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    *error = "cannot open " + path + " for writing: " + std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<RawSink>(file, path);
}

}  // namespace host
