// Starts dev servers for test programs that cannot start a Linux program themselves: the
// Windows tests under Wine (Wine starts a host program without a handle to end it or a pipe
// for its output). Listens on loopback, prints its port on the first line, and answers:
//
//   POST /start?root=R&log=L       a dev server serving R, reports appended to L: its port
//   POST /stop?port=N              ends that server
//   POST /build?out=D&base_url=U   the demo repository built into D: the builder's output,
//                                  status 500 when it fails
//   POST /proxy?dir=D              a tinyproxy on a free loopback port, its configuration
//                                  and its log (each request it forwards) in D: its port
//   POST /stop-proxy?port=N        ends that proxy
//
// Paths are host paths, and only folders below BASE are served or written, so a request can
// never expose or overwrite anything else. Runs until SIGTERM or SIGINT; its servers end with it.
//
//   kivelo-dev-server-broker BASE REPO_BUILDER
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/dev_server.h"
#include "tools/dev_server/stop_signals.h"

namespace {

namespace fs = std::filesystem;

// True when `path` is absolute and stays below `base` once "." and ".." are resolved.
bool Below(const fs::path& base, const std::string& path) {
  fs::path normal = fs::path(path).lexically_normal();
  if (!normal.is_absolute()) return false;
  fs::path relative = normal.lexically_relative(base);
  return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

// Runs `argv` without a shell; its output and standard error go to `output`.
int Run(std::vector<std::string> argv, std::string* output) {
  int out[2];
  if (pipe(out) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char*> args;
  for (std::string& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  int spawned = kivelo::dev_server::SpawnWithOwnSignals(&pid, args[0], &actions, args.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  char buffer[4096];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) output->append(buffer, size_t(n));
  close(out[0]);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A loopback port free a moment ago (tinyproxy takes a port, not 0).
int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  if (fd >= 0) close(fd);
  return port;
}

// tinyproxy in the foreground with a configuration of its own in `dir`, logging there; its
// pid once it accepts connections (5 seconds at most), else -1.
pid_t StartProxy(const fs::path& dir, int port) {
  const fs::path config = dir / "tinyproxy.conf";
  std::ofstream(config) << "Port " << port << "\nListen 127.0.0.1\nAllow 127.0.0.1\nTimeout 30\n"
                        << "MaxClients 8\nLogLevel Info\nLogFile \""
                        << (dir / "tinyproxy.log").string() << "\"\n";
  std::vector<std::string> argv = {"/usr/bin/tinyproxy", "-d", "-c", config.string()};
  std::vector<char*> args;
  for (std::string& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  // Its own signal state, not the broker's blocked one: StopProxy's SIGTERM must end it.
  if (kivelo::dev_server::SpawnWithOwnSignals(&pid, args[0], nullptr, args.data()) != 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool up = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    if (up) return pid;
    if (waitpid(pid, nullptr, WNOHANG) == pid) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

// SIGTERM, then SIGKILL when it has not ended within half a second (it may wait for a client).
void StopProxy(pid_t pid) {
  kill(pid, SIGTERM);
  for (int i = 0; i < 10; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s BASE REPO_BUILDER\n", argv[0]);
    return 2;
  }
  const fs::path base = fs::weakly_canonical(argv[1]);
  const std::string repo_builder = argv[2];

  kivelo::dev_server::BlockStopSignals();

  std::mutex mutex;
  std::map<int, std::unique_ptr<kivelo::test::DevServer>> servers;
  std::map<int, pid_t> proxies;
  httplib::Server http;
  auto refuse = [](httplib::Response& response, const std::string& why) {
    response.status = 400;
    response.set_content(why + "\n", "text/plain");
  };
  http.Post("/start", [&](const httplib::Request& request, httplib::Response& response) {
    std::string root = request.get_param_value("root"), log = request.get_param_value("log");
    if (!Below(base, root) || !Below(base, log)) return refuse(response, "outside the base");
    auto server = std::make_unique<kivelo::test::DevServer>(root, log);
    if (!server->Start()) {
      response.status = 500;
      return;
    }
    int port = server->port();
    {
      std::lock_guard lock(mutex);
      servers[port] = std::move(server);
    }
    response.set_content(std::to_string(port) + "\n", "text/plain");
  });
  http.Post("/stop", [&](const httplib::Request& request, httplib::Response& response) {
    std::unique_ptr<kivelo::test::DevServer> server;
    {
      std::lock_guard lock(mutex);
      auto it = servers.find(std::atoi(request.get_param_value("port").c_str()));
      if (it == servers.end()) return refuse(response, "no such server");
      server = std::move(it->second);
      servers.erase(it);
    }
    server->Stop();
  });
  http.Post("/build", [&](const httplib::Request& request, httplib::Response& response) {
    std::string out = request.get_param_value("out");
    if (!Below(base, out)) return refuse(response, "outside the base");
    std::string output;
    int status = Run(
        {repo_builder, "--out", out, "--base-url", request.get_param_value("base_url")}, &output);
    response.status = status == 0 ? 200 : 500;
    response.set_content(output, "text/plain");
  });

  http.Post("/proxy", [&](const httplib::Request& request, httplib::Response& response) {
    const std::string dir = request.get_param_value("dir");
    if (!Below(base, dir) || !fs::is_directory(dir)) return refuse(response, "outside the base");
    const int port = FreePort();
    const pid_t pid = port > 0 ? StartProxy(dir, port) : -1;
    if (pid <= 0) {
      response.status = 500;
      return;
    }
    {
      std::lock_guard lock(mutex);
      proxies[port] = pid;
    }
    response.set_content(std::to_string(port) + "\n", "text/plain");
  });
  http.Post("/stop-proxy", [&](const httplib::Request& request, httplib::Response& response) {
    pid_t pid = -1;
    {
      std::lock_guard lock(mutex);
      auto it = proxies.find(std::atoi(request.get_param_value("port").c_str()));
      if (it == proxies.end()) return refuse(response, "no such proxy");
      pid = it->second;
      proxies.erase(it);
    }
    StopProxy(pid);
  });

  int port = http.bind_to_any_port("127.0.0.1");
  if (port <= 0) {
    std::fprintf(stderr, "dev server broker: cannot listen on loopback\n");
    return 1;
  }
  std::printf("%d\n", port);
  std::fflush(stdout);
  kivelo::dev_server::ServeUntilStopSignal([&http] { http.listen_after_bind(); },
                                           [&http] { http.stop(); });
  std::lock_guard lock(mutex);
  servers.clear();  // each one stops as it goes
  for (const auto& [proxy_port, pid] : proxies) StopProxy(pid);
  return 0;
}
