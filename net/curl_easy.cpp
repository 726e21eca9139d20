#include "net/curl_easy.h"

#include <cctype>
#include <cstdio>
#include <string_view>

#include "net/proxy_choice.h"
#include "net/transfer_settings.h"

namespace kivelo::net_detail {
namespace {

// Redirect chains longer than this are loops in practice (libcurl's own later default).
constexpr long kMaxRedirects = 30;

// The soname of libcurl's current ABI (stable since 2006).
constexpr char kCurlSoname[] = "libcurl.so.4";

bool StartsOverTls(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  if (url.size() < kScheme.size()) return false;
  for (size_t i = 0; i < kScheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return false;
  }
  return true;
}

}  // namespace

// A failure is remembered like a success: later calls return null with the same text and do not
// try again. `error` may be null and is written only on failure.
const CurlLibrary* Curl(std::string* error) {
  struct Loaded {
    const CurlLibrary* library = nullptr;
    std::string error;
  };
  // Once, so that the global set-up never races between the first transfers of two threads.
  static const Loaded loaded = [] {
    Loaded result;
    const CurlLibrary* library = LoadCurlLibrary(kCurlSoname, &result.error);
    if (library == nullptr) return result;
    if (const CURLcode code = library->global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
      result.error = std::string("libcurl's set-up failed: ") + library->easy_strerror(code);
      return result;
    }
    result.library = library;
    return result;
  }();
  if (loaded.library == nullptr && error) *error = loaded.error;
  return loaded.library;
}

CurlEasy::CurlEasy() {
  curl_ = Curl(&failure_);
  if (curl_ == nullptr) return;
  handle_ = curl_->easy_init();
  if (handle_ == nullptr) failure_ = "no libcurl handle";
}

CurlEasy::~CurlEasy() {
  if (handle_ != nullptr) curl_->easy_cleanup(handle_);
  if (headers_ != nullptr) curl_->slist_free_all(headers_);  // after the handle that used it
}

bool CurlEasy::AddHeader(const char* line) {
  owner_.Check();
  // A failed append returns null and leaves the old list intact, so headers_ keeps owning it until
  // the destructor.
  curl_slist* list = curl_->slist_append(headers_, line);
  if (list == nullptr) return false;
  headers_ = list;
  Set(CURLOPT_HTTPHEADER, headers_);
  return true;
}

CURLcode CurlEasy::Perform() {
  owner_.Check();
  return curl_->easy_perform(handle_);
}

void CurlEasy::SetCommonOptions(const std::string& url_utf8, bool verbose) {
  owner_.Check();
  const TransferSettings settings = GetTransferSettings();
  Set(CURLOPT_URL, url_utf8.c_str());
  Set(CURLOPT_ERRORBUFFER, error_);
  // Only web transfers: a URL or a redirect must never reach files or other protocols. One that
  // starts over TLS stays on it: a redirect to plain http would let anyone on the path answer.
  Set(CURLOPT_PROTOCOLS_STR, "http,https");
  Set(CURLOPT_REDIR_PROTOCOLS_STR, StartsOverTls(url_utf8) ? "https" : "http,https");
  // Schannel's revocation check is best effort: a revocation server out of reach (common behind
  // firewalls) does not stop the installation, while an invalid or untrusted certificate still
  // does. The other TLS back ends ignore the option.
  Set(CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
  if (!settings.ca_bundle.empty()) Set(CURLOPT_CAINFO, settings.ca_bundle.c_str());
  Set(CURLOPT_MAXREDIRS, kMaxRedirects);
  Set(CURLOPT_CONNECTTIMEOUT, settings.connect_timeout_seconds);
  Set(CURLOPT_LOW_SPEED_LIMIT, settings.low_speed_limit_bytes);
  Set(CURLOPT_LOW_SPEED_TIME, settings.low_speed_time_seconds);
  Set(CURLOPT_VERBOSE, (verbose && settings.verbose) ? 1L : 0L);
  // libcurl reads only the environment; the system's proxy settings come from here.
  if (const ProxyChoice proxy = ProxyForTransfer(url_utf8);
      proxy.kind != ProxyChoice::Kind::kEnvironment)
    Set(CURLOPT_PROXY, proxy.proxy.c_str());
}

void CurlEasy::SetDownloadOptions(curl_write_callback body_step, curl_write_callback header_step,
                                  void* self) {
  owner_.Check();
  Set(CURLOPT_WRITEFUNCTION, body_step);
  Set(CURLOPT_WRITEDATA, self);
  Set(CURLOPT_HEADERFUNCTION, header_step);
  Set(CURLOPT_HEADERDATA, self);
  Set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2_0));
  // With redirects followed, header_step sees the header lines of each response in the chain, not
  // just the last.
  Set(CURLOPT_FOLLOWLOCATION, 1L);
}

// Code 28 gives "curl error 28 (", libcurl's general wording and ")", then a colon and the
// transfer's own detail if error_ holds one.
std::string CurlEasy::ErrorText(CURLcode code) const {
  std::string text = "curl error " + std::to_string(static_cast<int>(code)) + " (" +
                     curl_->easy_strerror(code) + ")";
  if (error_[0] != '\0') {
    std::string detail(error_);
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) detail.pop_back();
    text += ": " + detail;
  }
  return text;
}

long CurlEasy::ResponseCode() const {
  // Stays 0 when no response has arrived.
  long code = 0;
  Info(CURLINFO_RESPONSE_CODE, &code);
  return code;
}

void ReportFailure(std::string_view what, std::string_view url_utf8, std::string_view reason) {
  // The views need not end in a null character, so each is printed with its length.
  std::fprintf(stderr, "kivelo net: %.*s %.*s: %.*s\n", static_cast<int>(what.size()), what.data(),
               static_cast<int>(url_utf8.size()), url_utf8.data(), static_cast<int>(reason.size()),
               reason.data());
}

}  // namespace kivelo::net_detail
