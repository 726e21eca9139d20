// libcurl reached through its table of entry points: loaded once, and a library that cannot
// be loaded is named in the failure a transfer reports.
#include "net/curl_library.h"

#include <gtest/gtest.h>

namespace kivelo::net_detail {
namespace {

TEST(CurlLibraryTest, TheSystemsLibraryLoadsWithEveryEntryPoint) {
  std::string error;
  const CurlLibrary* curl = Curl(&error);
  ASSERT_NE(curl, nullptr) << error;
  EXPECT_EQ(Curl(nullptr), curl);  // once for the process
  CURL* handle = curl->easy_init();
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(curl->easy_setopt(handle, CURLOPT_URL, "http://127.0.0.1:9/"), CURLE_OK);
  curl->easy_cleanup(handle);
  EXPECT_STREQ(curl->easy_strerror(CURLE_OK), "No error");
}

TEST(CurlLibraryTest, AMissingLibraryIsRefusedByName) {
#ifdef _WIN32
  GTEST_SKIP() << "libcurl is linked into the Windows program";
#else
  std::string error;
  EXPECT_EQ(LoadCurlLibrary("libkivelo-absent-curl.so.4", &error), nullptr);
  EXPECT_NE(error.find("libkivelo-absent-curl.so.4"), std::string::npos) << error;
  // A library that loads but is not libcurl.
  error.clear();
  EXPECT_EQ(LoadCurlLibrary("libz.so.1", &error), nullptr);
  EXPECT_NE(error.find("curl_global_init"), std::string::npos) << error;
#endif
}

}  // namespace
}  // namespace kivelo::net_detail
