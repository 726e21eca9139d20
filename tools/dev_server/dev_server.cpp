/*
 * Answers HTTP requests from a directory and bends the answers as a fault asks. httplib hands each
 * request to a handler registered in the constructor; control requests change or list the shared
 * state, while other GETs and POSTs first take their fault, then answer, then go into the request
 * log. File bodies are sent after the handler has returned, by a callback that reads the file
 * piece by piece. Handlers run on several threads at once, so the rules, the request log and
 * writes to the report log share one mutex. Bind must succeed before Run, because it opens the
 * report log that POSTs write to.
 */
#include "tools/dev_server/dev_server.h"

#include <fcntl.h>
#include <json/json.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "tools/dev_server/byte_range.h"

namespace kivelo::dev_server {
namespace {

// The most that one call of the body callback reads and sends; httplib calls again for the rest.
constexpr size_t kChunk = 1024 * 1024;

// With no indentation the writer puts the whole value on one line, and line breaks inside strings
// are escaped, so one record stays one line in the logs.
std::string JsonLine(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}

// The file under `root` that a decoded request path names; empty when the path tries to leave
// the root or names nothing.
std::string FileUnderRoot(const std::string& root, const std::string& path) {
  // Rebuilds the path part by part and skips empty parts: "//a///b" becomes the root plus "/a/b",
  // while "/" adds nothing and so gives the empty result.
  std::string file = root;
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part == "." || part == ".." || part.find('\\') != std::string::npos) return {};
    if (!part.empty()) file += "/" + part;
    start = end + 1;
  }
  return file == root ? std::string() : file;
}

// Owns a file descriptor and closes it once. The body callback holds it through a shared_ptr, so
// the file stays open after ServeFile returns, until the last copy of the callback is gone. A copy
// of this object would close the same descriptor twice.
class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  ~OpenFile() { close(fd_); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

DevServer::DevServer(std::string root_dir, std::string report_log_path)
    : root_dir_(std::move(root_dir)), report_log_path_(std::move(report_log_path)) {
  // Stalled answers hold a worker each; keep room for the others.
  server_.new_task_queue = [] { return new httplib::ThreadPool(16); };
  // One request per connection: a body without Content-Length must end with its connection,
  // and httplib decides on closing before the answer is chosen. Clients here make one
  // request per connection anyway.
  server_.set_keep_alive_max_count(1);

  // Control POSTs need a Content-Length (httplib refuses a POST without one): "curl -d ''".
  server_.Get("/_control/ping", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("ok\n", "text/plain");
  });
  server_.Get("/_control/requests", [this](const httplib::Request&, httplib::Response& response) {
    std::string lines;
    {
      std::lock_guard<std::mutex> hold(lock_);
      for (const std::string& line : requests_) lines += line + "\n";
    }
    response.set_content(lines, "application/x-ndjson");
  });
  // Clears the rules and the request log together under the lock; the report log file keeps its
  // lines.
  server_.Post("/_control/reset", [this](const httplib::Request&, httplib::Response& response) {
    std::lock_guard<std::mutex> hold(lock_);
    rules_.clear();
    requests_.clear();
    response.set_content("ok\n", "text/plain");
  });
  server_.Post("/_control/fault",
               [this](const httplib::Request& request, httplib::Response& response) {
                 HandleFaultRule(request, response);
               });
  // httplib takes the first registered pattern that matches, so the catch-all patterns must come
  // after the control paths. HEAD requests arrive here as well.
  server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    HandleGet(request, response);
  });
  server_.Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
    HandlePost(request, response);
  });
}

// The log is null when Bind was not called or could not open it.
DevServer::~DevServer() {
  if (report_log_ != nullptr) std::fclose(report_log_);
}

// Opens the log for appending, so lines from earlier runs stay. It comes before the port, so no
// request can be accepted without a log to write to.
int DevServer::Bind(int port) {
  report_log_ = std::fopen(report_log_path_.c_str(), "a");
  if (report_log_ == nullptr) {
    std::fprintf(stderr, "kivelo-dev-server: cannot open report log %s\n",
                 report_log_path_.c_str());
    return -1;
  }
  if (port == 0) return server_.bind_to_any_port("127.0.0.1");
  return server_.bind_to_port("127.0.0.1", port) ? port : -1;
}

void DevServer::Run() { server_.listen_after_bind(); }

// The flag is set first so that a handler waiting in Stall leaves within about one sleep step and
// does not hold up the end of Run for its full delay.
void DevServer::Stop() {
  stopping_ = true;
  server_.stop();
}

// Each check runs only while no error has been found, so the first problem is the one reported. A
// refused request leaves the path's earlier rule in place; an accepted one replaces it, uses
// included.
void DevServer::HandleFaultRule(const httplib::Request& request, httplib::Response& response) {
  const std::string path = request.get_param_value("path");
  Rule rule;
  std::string error;
  if (path.empty()) error = "a fault rule needs path=";
  if (error.empty() && request.has_param("times")) {
    const std::string times = request.get_param_value("times");
    // atoi gives 0 for text that does not begin with a number, so "abc" is refused like "0".
    // Without times= the count stays at -1, which means no limit.
    rule.remaining_uses = std::atoi(times.c_str());
    if (rule.remaining_uses <= 0) error = "times must be a positive number";
  }
  if (error.empty()) ReadFault(request.params, &rule.fault, &error);
  if (!error.empty()) {
    response.status = 400;
    response.set_content(error + "\n", "text/plain");
    return;
  }
  std::lock_guard<std::mutex> hold(lock_);
  rules_[path] = rule;
  response.set_content("ok\n", "text/plain");
}

// Copies the rule first and reads the query into the same fault afterwards, so the query has the
// last word. A use is spent even if the query then proves malformed.
bool DevServer::TakeFault(const httplib::Request& request, Fault* fault, std::string* error) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    auto found = rules_.find(request.path);
    if (found != rules_.end()) {
      *fault = found->second.fault;
      // With times=2 the first request leaves 1 and the second reaches 0 and erases the rule, so
      // the third finds none. A count of -1 fails the first test and is not counted down.
      if (found->second.remaining_uses > 0 && --found->second.remaining_uses == 0) {
        rules_.erase(found);
      }
    }
  }
  return ReadFault(request.params, fault, error);
}

// True means the response is already filled in and the caller must not choose another. The fault
// is handed back in either case, because HandleGet still needs its delay.
bool DevServer::AnswerWithStatus(const httplib::Request& request, httplib::Response& response,
                                 Fault* fault) {
  std::string error;
  if (!TakeFault(request, fault, &error)) {
    response.status = 400;
    response.set_content(error + "\n", "text/plain");
    return true;
  }
  if (fault->status == 0) return false;
  response.status = fault->status;
  response.set_content("fault: status " + std::to_string(fault->status) + "\n", "text/plain");
  return true;
}

// Called once the status is known, so the log follows the order in which answers were chosen, not
// the order of arrival.
void DevServer::RecordRequest(const httplib::Request& request, int status, int in_flight) {
  Json::Value line;
  line["method"] = request.method;
  line["path"] = request.path;
  line["range"] = request.get_header_value("Range");
  line["status"] = status;
  line["in_flight"] = in_flight;
  std::lock_guard<std::mutex> hold(lock_);
  requests_.push_back(JsonLine(line));
}

void DevServer::HandleGet(const httplib::Request& request, httplib::Response& response) {
  // Counted while the answer is chosen (delays included), so overlapping requests show.
  const int in_flight = ++in_flight_;
  // httplib's own range handling is not used: this server answers ranges itself.
  const_cast<httplib::Request&>(request).ranges.clear();
  Fault fault;
  const bool answered = AnswerWithStatus(request, response, &fault);
  // Nothing is sent until this handler returns, so the wait also holds back a status fault that is
  // already filled in.
  if (fault.delay_ms > 0) Stall(fault.delay_ms);
  if (answered) {
    // a fault status or a malformed fault
  } else if (!fault.redirect.empty()) {
    response.status = fault.redirect_status;
    response.set_header("Location", fault.redirect);
    response.set_content("redirect\n", "text/plain");
  } else {
    ServeFile(request, response, FileUnderRoot(root_dir_, request.path), fault);
  }
  --in_flight_;
  RecordRequest(request, response.status, in_flight);
}

void DevServer::ServeFile(const httplib::Request& request, httplib::Response& response,
                          const std::string& file, const Fault& fault) {
  const int fd = file.empty() ? -1 : open(file.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  // Opening a directory for reading can succeed, so the file type is checked too. The descriptor
  // has no owner yet and must be closed by hand on this path.
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    if (fd >= 0) close(fd);
    response.status = 404;
    response.set_content("not found\n", "text/plain");
    return;
  }
  auto source = std::make_shared<OpenFile>(fd);
  const int64_t size = info.st_size;
  ByteRange range{ByteRange::Kind::kWhole, 0, size};
  if (!fault.ignore_range) range = ResolveRange(request.get_header_value("Range"), size);

  response.set_header("Accept-Ranges", "bytes");
  if (range.kind == ByteRange::Kind::kUnsatisfiable) {
    response.status = 416;
    response.set_header("Content-Range", "bytes */" + std::to_string(size));
    response.set_content("", "text/plain");
    return;
  }
  if (range.kind == ByteRange::Kind::kPart) {
    // Moves the start back and keeps the end: 500-999 with a shift of 100 becomes 400-999, 600
    // bytes, and Content-Range states the moved range. The minimum keeps the start from going
    // below 0.
    const int64_t shift = std::min(fault.shift_range, range.first);
    range.first -= shift;
    range.length += shift;
    response.status = 206;
    response.set_header("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                             std::to_string(range.first + range.length - 1) + "/" +
                                             std::to_string(size));
  } else {
    response.status = 200;
  }

  // A size query (HEAD) is answered honestly; only the body goes on.
  const bool endless = fault.endless >= 0 && request.method != "HEAD" && range.length > 0;
  const bool no_length = fault.no_length || endless;
  // The body's length as sent: the range, or the endless body's bytes.
  const int64_t body_length = endless ? fault.endless : range.length;

  // Sends body bytes from `offset` (counted from the start of this body); false ends the
  // connection, which is how drops, stalls and short bodies end. An endless body reads the
  // range again from its start at each end of it.
  auto send_from = [this, source, range, fault, no_length, body_length](size_t offset,
                                                                        httplib::DataSink& sink) {
    const auto position = static_cast<int64_t>(offset);
    // Reached with a known length only when more was announced than the body holds: for 300 bytes
    // announced as 500, the call at offset 300 ends the connection.
    if (position >= body_length) {
      if (no_length) {
        sink.done();
        return true;
      }
      return false;  // a lying Content-Length: the body ends short
    }
    if (fault.stall_after >= 0 && position >= fault.stall_after) {
      Stall(fault.stall_ms);
      return false;
    }
    if (fault.drop_after >= 0 && position >= fault.drop_after) return false;
    // Cuts the piece at the nearest fault position, so a drop after 1000 lets exactly 1000 bytes
    // out and the next call, at offset 1000, ends the connection.
    int64_t limit = body_length;
    if (fault.drop_after >= 0) limit = std::min(limit, fault.drop_after);
    if (fault.stall_after >= 0) limit = std::min(limit, fault.stall_after);
    // For a range of 300 bytes sent as an endless body of 1000, position 700 reads from byte 100
    // of the range, and at most 200 bytes, up to the range's end. The length cannot be 0 here: an
    // endless body requires a non-empty range, and any other body has already ended.
    const int64_t in_range = position % range.length;
    std::vector<char> chunk(static_cast<size_t>(
        std::min({limit - position, range.length - in_range, int64_t(kChunk)})));
    // pread takes its own offset, so no file position has to be kept between calls. A short read
    // is fine, as the next call continues from what was sent.
    const ssize_t got = pread(source->fd(), chunk.data(), chunk.size(), range.first + in_range);
    if (got <= 0) return false;
    return sink.write(chunk.data(), static_cast<size_t>(got));
  };

  if (no_length) {
    response.set_content_provider("application/octet-stream", send_from);
    return;
  }
  const int64_t announced = fault.lie_length >= 0 ? fault.lie_length : range.length;
  response.set_content_provider(static_cast<size_t>(announced), "application/octet-stream",
                                [send_from](size_t offset, size_t, httplib::DataSink& sink) {
                                  return send_from(offset, sink);
                                });
}

// Logs the report before taking any fault, so a POST that is answered with an error status is
// still in the report log. Of the faults, only the status is applied here; delays and body faults
// have no effect.
void DevServer::HandlePost(const httplib::Request& request, httplib::Response& response) {
  Json::Value line;
  line["path"] = request.path;
  line["query"] = Json::Value(Json::objectValue);
  // A key given more than once keeps only its last value.
  for (const auto& [key, value] : request.params) line["query"][key] = value;
  line["content_type"] = request.get_header_value("Content-Type");
  Json::Value body;
  std::string parse_error;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  if (reader->parse(request.body.data(), request.body.data() + request.body.size(), &body,
                    &parse_error)) {
    line["body"] = body;
  } else {
    line["body_text"] = request.body;
  }
  {
    // The lock keeps lines from parallel POSTs whole, and the flush lets a reader of the file see
    // the report by the time the answer arrives.
    std::lock_guard<std::mutex> hold(lock_);
    std::fprintf(report_log_, "%s\n", JsonLine(line).c_str());
    std::fflush(report_log_);
  }

  Fault fault;
  if (!AnswerWithStatus(request, response, &fault)) {
    response.status = 200;
    response.set_content("{}\n", "application/json");
  }
  // POSTs are not counted as in flight, so their entry carries 0.
  RecordRequest(request, response.status, 0);
}

// Sleeps in short steps to notice Stop soon. It blocks the worker thread that calls it, and a wait
// of 0 or less returns at once.
void DevServer::Stall(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!stopping_ && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace kivelo::dev_server
