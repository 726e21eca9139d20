#include "tests/support/dev_server.h"

#include <fcntl.h>
#include <httplib.h>
#include <json/json.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "util/text_util.h"

extern char** environ;

namespace kivelo::test {
namespace {

using Clock = std::chrono::steady_clock;

std::string ServerProgram() {
  const char* override_path = std::getenv("KIVELO_DEV_SERVER");
  return override_path != nullptr ? override_path : KIVELO_DEV_SERVER_PATH;
}

// The first line the child prints, within `timeout`; empty when none comes.
std::string ReadFirstLine(int fd, std::chrono::milliseconds timeout) {
  std::string line;
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    pollfd ready{fd, POLLIN, 0};
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (poll(&ready, 1, static_cast<int>(std::max<int64_t>(left.count(), 1))) <= 0) continue;
    char c = 0;
    if (read(fd, &c, 1) != 1) break;
    if (c == '\n') return line;
    line += c;
  }
  return {};
}

// Waits on the child's pidfd, so the wait ends when the child does, not at the next poll.
bool WaitForExit(pid_t pid, std::chrono::milliseconds timeout) {
  const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return waitpid(pid, nullptr, WNOHANG) != 0;
  pollfd ended{fd, POLLIN, 0};
  const bool done = poll(&ended, 1, static_cast<int>(timeout.count())) == 1;
  close(fd);
  if (done) waitpid(pid, nullptr, 0);
  return done;
}

}  // namespace

DevServer::DevServer(std::string root_dir, std::string report_log)
    : root_dir_(std::move(root_dir)), report_log_(std::move(report_log)) {}

DevServer::~DevServer() { Stop(); }

bool DevServer::Start() {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return false;
  const std::string program = ServerProgram();
  std::vector<std::string> args = {program, root_dir_, "0", report_log_};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    std::fprintf(stderr, "dev server: cannot start %s\n", program.c_str());
    close(out[0]);
    pid_ = -1;
    return false;
  }
  const std::string line = ReadFirstLine(out[0], std::chrono::seconds(10));
  close(out[0]);
  port_ = std::atoi(line.c_str());
  if (port_ <= 0) {
    std::fprintf(stderr, "dev server: no port announced by %s\n", program.c_str());
    Stop();
    return false;
  }

  // The port is announced once the socket listens: a connection waits in its backlog until the
  // server serves it, so one request answers whether it works.
  httplib::Client client("127.0.0.1", port_);
  client.set_connection_timeout(10);
  client.set_read_timeout(10);
  auto answer = client.Get("/_control/ping");
  if (answer && answer->status == 200) return true;
  std::fprintf(stderr, "dev server: port %d does not answer\n", port_);
  Stop();
  return false;
}

void DevServer::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  if (!WaitForExit(pid_, std::chrono::seconds(5))) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  pid_ = -1;
}

std::string DevServer::Url(std::string_view path_and_query) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path_and_query);
}

std::u16string DevServer::WideUrl(std::string_view path_and_query) const {
  return Utf8ToWide(Url(path_and_query));
}

bool DevServer::SetFault(std::string_view path, std::string_view faults, int times) {
  httplib::Client client("127.0.0.1", port_);
  std::string target =
      "/_control/fault?path=" + httplib::detail::encode_query_param(std::string(path));
  if (!faults.empty()) target += "&" + std::string(faults);
  if (times > 0) target += "&times=" + std::to_string(times);
  auto answer = client.Post(target.c_str(), "", "text/plain");
  return answer && answer->status == 200;
}

bool DevServer::Reset() {
  httplib::Client client("127.0.0.1", port_);
  auto answer = client.Post("/_control/reset", "", "text/plain");
  return answer && answer->status == 200;
}

std::vector<ServedRequest> DevServer::Requests() {
  std::vector<ServedRequest> requests;
  httplib::Client client("127.0.0.1", port_);
  auto answer = client.Get("/_control/requests");
  if (!answer || answer->status != 200) return requests;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  size_t start = 0;
  const std::string& text = answer->body;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    Json::Value line;
    if (reader->parse(text.data() + start, text.data() + end, &line, nullptr)) {
      requests.push_back({line["method"].asString(), line["path"].asString(),
                          line["range"].asString(), line["status"].asInt()});
    }
    start = end + 1;
  }
  return requests;
}

}  // namespace kivelo::test
