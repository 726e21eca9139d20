#include "report/report_payloads.h"

#include <json/json.h>

#include <memory>
#include <mutex>
#include <sstream>

#include "platform/registry.h"
#include "util/text_util.h"

namespace kivelo {
namespace {

constexpr char16_t kCryptographyKey[] = u"SOFTWARE\\Microsoft\\Cryptography";
// The value is read into 260 bytes, of which 259 are offered.
constexpr size_t kMachineIdLimit = 259;

std::mutex& MachineIdLock() {
  static std::mutex lock;
  return lock;
}

std::string& MachineIdSlot() {
  static std::string id;
  return id;
}

// The styled form: a tab per level, " : " after keys, members sorted by key (jsoncpp keeps
// object members in byte order of their keys), UTF-8 as it is, and a closing line break.
std::string Styled(const Json::Value& document) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "\t";
  builder["commentStyle"] = "None";
  builder["emitUTF8"] = true;
  std::unique_ptr<Json::StreamWriter> writer(builder.newStreamWriter());
  std::ostringstream out;
  writer->write(document, &out);
  out << '\n';
  return out.str();
}

// A registry value as the 8-bit query returns it: strings converted, up to the first null.
std::string ValueText(const platform::RegValue& value) {
  std::string text;
  if (value.type == platform::kRegSz || value.type == platform::kRegExpandSz ||
      value.type == platform::kRegMultiSz) {
    text = WideToUtf8(platform::RegValueUnits(value));  // ends at the first null
  } else {
    text.assign(value.data.begin(), value.data.end());
    text.resize(std::char_traits<char>::length(text.c_str()));
  }
  if (text.size() > kMachineIdLimit) text.resize(kMachineIdLimit);
  return text;
}

}  // namespace

std::string BuildInstallReport(int32_t module_id, int32_t install_type) {
  Json::Value document(Json::objectValue);
  document["moduleId"] = module_id;
  document["installType"] = install_type;
  return Styled(document);
}

std::string BuildChannelReport(std::u16string_view pack_name, std::u16string_view version) {
  Json::Value document(Json::objectValue);
  document["packName"] = WideToUtf8(pack_name);
  document["type"] = 1;
  document["uid"] = MachineId();
  document["version"] = WideToUtf8(version);
  return Styled(document);
}

void LoadMachineGuid() {
  platform::RegValue value;
  if (platform::RegGetValue(platform::RegRoot::kLocalMachine, kCryptographyKey, u"MachineGuid",
                            &value, platform::RegView::k64) != platform::RegStatus::kOk) {
    return;
  }
  std::lock_guard<std::mutex> hold(MachineIdLock());
  MachineIdSlot() = ValueText(value);
}

std::string MachineId() {
  std::lock_guard<std::mutex> hold(MachineIdLock());
  return MachineIdSlot();
}

}  // namespace kivelo
