/*
 * Checks the installer's reports from payload text to delivery: exact JSON, the choice of base
 * URL, and sending over HTTP. The delivery tests queue payloads on a DataDelivery, block in
 * WaitUntilSent, then read the dev server's log through ReportLog to compare paths, bodies and
 * order. The machine id is state shared across tests: LoadMachineGuid fills it from the registry
 * and the channel payload carries it, so a changed registry value counts only after another load.
 */
#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <fstream>
#include <memory>

#include "net/transfer_settings.h"
#include "platform/drives.h"
#include "platform/registry.h"
#include "report/data_delivery.h"
#include "report/installation_reports.h"
#include "report/report_payloads.h"
#include "tests/support/dev_server.h"
#include "tests/support/loopback_socket.h"
#include "tests/support/test_prefix.h"
#include "util/text_util.h"

namespace kivelo::test {
namespace {

using platform::RegRoot;
using platform::RegView;

constexpr char16_t kCryptography[] = u"SOFTWARE\\Microsoft\\Cryptography";

struct Report {
  std::string path;
  Json::Value body;
};

// A line that does not parse fails the test but still adds an entry, so indexes keep matching log
// lines. A file that cannot be opened reads as an empty log.
std::vector<Report> ReportLog(const std::string& file) {
  std::vector<Report> reports;
  std::ifstream in(file);
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  for (std::string text; std::getline(in, text);) {
    Json::Value line;
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &line, nullptr)) << text;
    reports.push_back({line["path"].asString(), line["body"]});
  }
  return reports;
}

// Compared as parsed values, so key order and spacing do not matter here; ExactSerialisation pins
// those.
Json::Value InstallBody(int module_id, int install_type) {
  Json::Value body;
  body["moduleId"] = module_id;
  body["installType"] = install_type;
  return body;
}

// A loopback port that accepts connections and never answers: a report server that hangs.
class SilentServer {
 public:
  std::u16string Url() const {
    return Utf8ToWide("http://127.0.0.1:" + std::to_string(socket_.port()));
  }

 private:
  // Held for the object's lifetime: destroying the SilentServer is what leaves its port without a
  // listener.
  test::LoopbackSocket socket_{test::LoopbackSocket::Mode::kListenSilently};
};

TEST(ReportPayloadTest, ExactSerialisation) {
  EXPECT_EQ(BuildInstallReport(5, 0), "{\n\t\"installType\" : 0,\n\t\"moduleId\" : 5\n}\n");
  // The smallest int, written as a subtraction because 2147483648 does not fit an int before the
  // minus sign applies.
  EXPECT_EQ(BuildInstallReport(-2147483647 - 1, 1),
            "{\n\t\"installType\" : 1,\n\t\"moduleId\" : -2147483648\n}\n");

  // A fixed GUID makes the expected uid a constant; it has to be in place before LoadMachineGuid
  // reads it.
  ASSERT_EQ(platform::RegSetValue(RegRoot::kLocalMachine, kCryptography, u"MachineGuid",
                                  platform::RegStringValue(u"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"),
                                  RegView::k64),
            platform::RegStatus::kOk);
  LoadMachineGuid();
  EXPECT_EQ(
      BuildChannelReport(u"installer奇乐", u"2.0.1"),
      "{\n\t\"packName\" : \"installer奇乐\",\n\t\"type\" : 1,\n"
      "\t\"uid\" : \"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0\",\n\t\"version\" : \"2.0.1\"\n}\n");
  EXPECT_EQ(BuildChannelReport(u"a\"b\\c\nd\x01", u""),
            "{\n\t\"packName\" : \"a\\\"b\\\\c\\nd\\u0001\",\n\t\"type\" : 1,\n"
            "\t\"uid\" : \"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0\",\n\t\"version\" : \"\"\n}\n");
}

TEST(ReportPayloadTest, MachineGuidComesFromThe64BitView) {
  // The prefix seeds one; the 32-bit view holds a decoy the installer must not read.
  platform::RegValue seeded;
  ASSERT_EQ(platform::RegGetValue(RegRoot::kLocalMachine, kCryptography, u"MachineGuid", &seeded,
                                  RegView::k64),
            platform::RegStatus::kOk);
  platform::RegSetValue(RegRoot::kLocalMachine, kCryptography, u"MachineGuid",
                        platform::RegStringValue(u"decoy"), RegView::k32);
  std::u16string seeded_text = platform::RegValueUnits(seeded);
  LoadMachineGuid();
  EXPECT_EQ(MachineId(), WideToUtf8(seeded_text));
  // 32 hex digits and 4 hyphens; without this check an empty seed would match an empty id.
  EXPECT_EQ(MachineId().size(), 36u);
}

TEST(ReportBaseUrlTest, DevconfigOverridesTheDeploymentSetting) {
  const std::string data_dir = MakeScratchDir("data");
  const std::u16string dir = platform::FromHostPath(data_dir);
  EXPECT_EQ(ReportBaseUrl(dir), u"http://report.kivelo.example");
  // The temporary stream closes at the end of this statement, so the text is on disk before
  // ReportBaseUrl reads it. The two sections use different ports, 1 and 9, to show which one was
  // taken.
  std::ofstream(data_dir + "/devconfig.ini") << "[install]\nurlrequest=http://127.0.0.1:1/install/"
                                                "\n[report]\nurlreport=http://127.0.0.1:9/\n";
  // The trailing slash of the configured value is dropped.
  EXPECT_EQ(ReportBaseUrl(dir), u"http://127.0.0.1:9");
}

class DataDeliveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<DevServer>(MakeScratchDir("repo"),
                                          MakeScratchDir("reports") + "/reports.jsonl");
    ASSERT_TRUE(server_->Start());
    TransferSettings settings;
    settings.connect_timeout_seconds = 5;
    // Longer than the 300 ms wait in DeadOrHangingServerDoesNotHoldTheEnd, which expects its
    // reports to be still pending.
    settings.low_speed_time_seconds = 2;
    settings.verbose = false;
    SetTransferSettings(settings);
  }

  // As a fixture member it outlives the DataDelivery local to each test body.
  std::unique_ptr<DevServer> server_;
};

TEST_F(DataDeliveryTest, ReportsLeaveInOrderWithTheirBodies) {
  DataDelivery delivery;
  // The base ends in a slash here and has none in the next test; both expect paths with a single
  // leading slash.
  delivery.SetBaseUrl(Utf8ToWide(server_->Url("/")));
  // Queued before the service runs: it waits, and still goes first.
  delivery.ReportInstall(BuildInstallReport(99, 0));
  EXPECT_FALSE(delivery.ready());
  delivery.Start();

  InstallationReportFacts facts;
  facts.previous_generation = 1;
  facts.report_module_ids = {5, 12};
  facts.package_name = u"KiveloSetup";
  facts.main_version = u"3.1.0";
  SendInstallationReports(delivery, facts);
  // One queued before Start, plus four: module 0, modules 5 and 12, and the channel report.
  EXPECT_EQ(delivery.pending(), 5u);
  ASSERT_TRUE(delivery.WaitUntilSent(10000));
  EXPECT_TRUE(delivery.ready());

  const std::vector<Report> reports = ReportLog(server_->report_log());
  ASSERT_EQ(reports.size(), 5u);
  // Only module 0 carries install type 1, which follows from previous_generation being 1; the
  // listed modules keep 0.
  const Json::Value expected_install[] = {InstallBody(99, 0), InstallBody(0, 1), InstallBody(5, 0),
                                          InstallBody(12, 0)};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(reports[i].path, "/collect/install") << i;
    EXPECT_EQ(reports[i].body, expected_install[i]) << i;
  }
  EXPECT_EQ(reports[4].path, "/channel/save");
  Json::Value channel;
  channel["packName"] = "KiveloSetup";
  channel["type"] = 1;
  // Taken from the loaded state, so the comparison does not depend on whether an earlier test
  // loaded a GUID.
  channel["uid"] = MachineId();
  channel["version"] = "3.1.0";
  EXPECT_EQ(reports[4].body, channel);
}

TEST_F(DataDeliveryTest, FirstReportMarksOnlyAFirstGenerationUpgrade) {
  DataDelivery delivery;
  delivery.SetBaseUrl(Utf8ToWide(server_->Url("")));
  delivery.Start();
  for (int generation : {0, 1, 2}) {
    InstallationReportFacts facts;
    facts.previous_generation = generation;
    SendInstallationReports(delivery, facts);  // no reported modules: two reports each
  }
  ASSERT_TRUE(delivery.WaitUntilSent(10000));
  const std::vector<Report> reports = ReportLog(server_->report_log());
  ASSERT_EQ(reports.size(), 6u);
  const int install_types[] = {0, 1, 0};
  for (size_t i = 0; i < 3; ++i) {
    // Each generation leaves an install report and then a channel report, so generation 1 is at
    // indexes 2 and 3.
    EXPECT_EQ(reports[2 * i].body, InstallBody(0, install_types[i])) << i;
    EXPECT_EQ(reports[2 * i + 1].path, "/channel/save") << i;
  }
}

TEST_F(DataDeliveryTest, DeadOrHangingServerDoesNotHoldTheEnd) {
  {
    // Down: nothing listens on the port any more; the reports fail and count as gone.
    std::u16string url;
    {
      // The inner scope closes the socket before the first report is sent, while its URL lives on.
      SilentServer closed;
      url = closed.Url();
    }
    DataDelivery delivery;
    delivery.SetBaseUrl(url);
    delivery.Start();
    delivery.ReportInstall(BuildInstallReport(0, 0));
    delivery.ReportChannel(BuildChannelReport(u"p", u"v"));
    // True means nothing is left pending, not that the server received anything.
    EXPECT_TRUE(delivery.WaitUntilSent(10000));
  }
  {
    // Declared before the delivery, so the port stays open until the delivery has been destroyed.
    SilentServer hanging;
    DataDelivery delivery;
    delivery.SetBaseUrl(hanging.Url());
    delivery.Start();
    delivery.ReportInstall(BuildInstallReport(0, 0));
    delivery.ReportChannel(BuildChannelReport(u"p", u"v"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(delivery.WaitUntilSent(300));
    const auto waited = std::chrono::steady_clock::now() - start;
    // The 10 ms below the requested 300 allow for timer rounding.
    EXPECT_GE(waited, std::chrono::milliseconds(290));
    EXPECT_LT(waited, std::chrono::seconds(3));
    // A report that is under way but unanswered still counts as pending.
    EXPECT_EQ(delivery.pending(), 2u);
  }
  // Neither block used the fixture's server, so nothing may have reached its log.
  EXPECT_TRUE(ReportLog(server_->report_log()).empty());
}

}  // namespace
}  // namespace kivelo::test
