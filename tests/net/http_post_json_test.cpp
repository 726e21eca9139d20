/*
 * Posts JSON to the fixture's local server and judges the calls by what the server logged. The
 * posts run first, then the log is read back line by line and its fields are compared. A second
 * test posts to a port that refuses connections and looks only at how long the call takes.
 */
#include "net/http_post_json.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <fstream>
#include <memory>

#include "tests/net/net_fixture.h"
#include "util/text_util.h"

namespace kivelo::test {
namespace {

using HttpPostJsonTest = NetTest;

std::vector<Json::Value> ReportLines(const std::string& path) {
  std::vector<Json::Value> lines;
  std::ifstream in(path);
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  for (std::string text; std::getline(in, text);) {
    Json::Value line;
    // A line that does not parse fails the test but is still appended, so the indexes keep
    // matching the log's lines.
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &line, nullptr)) << text;
    lines.push_back(line);
  }
  return lines;
}

TEST_F(HttpPostJsonTest, PostsTheBodyAsJson) {
  // Two layers of escaping: four backslashes here are two in the JSON text and one once parsed,
  // which is what the log check expects.
  const std::string body = "{\"installDir\":\"C:\\\\奇乐\",\"count\":3}";
  HttpPostJson(server_->WideUrl("/collect/install"), body).Perform();
  // An error answer is not examined; the report still went out once.
  HttpPostJson(server_->WideUrl("/channel/save?status=500"), "{}").Perform();

  const std::vector<Json::Value> lines = ReportLines(server_->report_log());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["path"].asString(), "/collect/install");
  EXPECT_EQ(lines[0]["content_type"].asString(), "application/json");
  EXPECT_EQ(lines[0]["body"]["installDir"].asString(), "C:\\奇乐");
  EXPECT_EQ(lines[0]["body"]["count"].asInt(), 3);
  EXPECT_EQ(lines[1]["path"].asString(), "/channel/save");
  EXPECT_EQ(server_->Requests().size(), 2u);  // nothing retried
}

TEST_F(HttpPostJsonTest, UnreachableServerReturns) {
  const auto start = std::chrono::steady_clock::now();
  HttpPostJson(Utf8ToWide(refusing_port_.Url("/x")), "{}").Perform();
  // Twice the fixture's connect timeout of 5 seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
}  // namespace kivelo::test
