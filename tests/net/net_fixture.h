// A dev server over a small repository and a download folder, for the transfer tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>

#include "net/transfer_settings.h"
#include "platform/drives.h"
#include "tests/support/dev_server.h"
#include "tests/support/loopback_socket.h"
#include "tests/support/test_prefix.h"
#include "util/byte_buffer.h"

namespace kivelo::test {

// Larger than the file download's write gathering, and not a multiple of anything.
constexpr int64_t kPackageSize = 3 * 1024 * 1024 + 4321;

inline ByteBuffer ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return ByteBuffer(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteHostFile(const std::string& path, const ByteBuffer& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// A loopback port that refuses connections.
class RefusingPort {
 public:
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(socket_.port()) + path;
  }

 private:
  LoopbackSocket socket_{LoopbackSocket::Mode::kRefuse};
};

class NetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    repo_dir_ = MakeScratchDir("repo");
    package_.resize(kPackageSize);
    std::mt19937 random(20261213);
    for (uint8_t& byte : package_) byte = static_cast<uint8_t>(random());
    WriteHostFile(repo_dir_ + "/pkg.bin", package_);

    server_ = std::make_unique<DevServer>(repo_dir_, MakeScratchDir("reports") + "/reports.jsonl");
    ASSERT_TRUE(server_->Start());

    download_host_dir_ = MakeScratchDir("downloads");
    download_dir_ = platform::FromHostPath(download_host_dir_);

    // Short limits, so that a stall fails within the test's patience.
    TransferSettings settings;
    settings.connect_timeout_seconds = 5;
    settings.low_speed_limit_bytes = 1024;
    settings.low_speed_time_seconds = 1;
    settings.verbose = false;  // the failure lines stay readable
    SetTransferSettings(settings);
  }

  std::string repo_dir_;
  ByteBuffer package_;
  RefusingPort refusing_port_;
  std::unique_ptr<DevServer> server_;
  std::string download_host_dir_;
  std::u16string download_dir_;  // a Windows path
};

}  // namespace kivelo::test
