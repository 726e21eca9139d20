/*
 * Writes an nginx configuration into a scratch folder, runs nginx on it as a child process and
 * reads its access log back. Start makes the folder and, for TLS, the certificate once, then tries
 * StartOnce up to three times, each with a newly chosen port and a rewritten configuration. Url
 * and RequestedPaths build on the port and folder set there, so they are of use only after Start.
 */
#include "tests/support/nginx_server.h"

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/loopback_socket.h"
#include "tests/support/test_prefix.h"

extern char** environ;

namespace kivelo::test {
namespace {

constexpr char kNginx[] = "/usr/sbin/nginx";

// Only connects, with no request and no TLS handshake, so one probe serves both http and https.
bool Answers(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(uint16_t(port));
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  close(fd);
  return ok;
}

// A file that cannot be opened gives an empty string, so a missing log reads as an empty one.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

NginxServer::NginxServer(std::string root, bool tls, std::string extra)
    : root_(std::move(root)), tls_(tls), extra_(std::move(extra)) {}

NginxServer::~NginxServer() { Stop(); }

bool NginxServer::Start(std::string* why) {
  if (access(kNginx, X_OK) != 0) {
    *why = std::string(kNginx) + " is not installed";
    return false;
  }
  dir_ = MakeScratchDir("nginx");
  if (tls_) {
    certificate_ = dir_ + "/cert.pem";
    // -nodes leaves the key without a passphrase, so nginx can load it unattended. The
    // subjectAltName is an IP entry because Url addresses the server by 127.0.0.1.
    const std::string cmd =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes"
        " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -days 2"
        " -keyout '" +
        dir_ + "/key.pem' -out '" + certificate_ + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) {
      *why = "openssl could not make a certificate";
      return false;
    }
  }
  // The port is free when chosen, but another process may take it before nginx binds it.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (StartOnce(why)) return true;
  }
  return false;
}

bool NginxServer::StartOnce(std::string* why) {
  {
    // The inner scope frees the port again before nginx is spawned; a probe still holding it would
    // make nginx's own bind fail.
    LoopbackSocket probe(LoopbackSocket::Mode::kRefuse);
    port_ = probe.port();
  }
  const std::string tls =
      tls_ ? " ssl; ssl_certificate " + certificate_ + "; ssl_certificate_key " + dir_ + "/key.pem"
           : "";
  // With daemon and master process off, the spawned child is the server itself, so signals and
  // waitpid on pid_ reach it. The temporary stream closes at the end of the statement, before
  // nginx reads the file.
  std::ofstream(dir_ + "/nginx.conf", std::ios::trunc)
      << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
      << "error_log " << dir_ << "/error.log;\npid " << dir_ << "/nginx.pid;\n"
      << "events { worker_connections 64; }\nhttp {\n"
      << "  access_log " << dir_ << "/access.log;\n"
      << "  client_body_temp_path " << dir_ << ";\n  proxy_temp_path " << dir_ << ";\n"
      << "  fastcgi_temp_path " << dir_ << ";\n  uwsgi_temp_path " << dir_ << ";\n"
      << "  scgi_temp_path " << dir_ << ";\n"
      << "  server {\n    listen 127.0.0.1:" << port_ << tls << ";\n    root " << root_ << ";\n    "
      << extra_ << "\n  }\n}\n";
  const std::string conf = dir_ + "/nginx.conf", log = dir_ + "/error.log";
  const char* argv[] = {kNginx, "-p", dir_.c_str(), "-c", conf.c_str(), "-e", log.c_str(), nullptr};
  pid_t pid;
  if (posix_spawn(&pid, kNginx, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
    *why = "nginx could not be started";
    return false;
  }
  pid_ = pid;
  for (int i = 0; i < 200; ++i) {
    if (Answers(port_)) return true;
    int status;
    // This waitpid has reaped the child, so pid_ is cleared to keep Stop from signalling a process
    // number that may be reused.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      *why = "nginx ended at its start: " + ReadAll(log);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  Stop();
  *why = "nginx did not answer within 10 s: " + ReadAll(log);
  return false;
}

// Waits up to 100 * 50 ms = 5 s after SIGTERM before SIGKILL. Without a child it returns at once,
// so repeated calls and the destructor do no harm.
void NginxServer::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::string NginxServer::Url(const std::string& path) const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> NginxServer::RequestedPaths() const {
  // Lines of the combined format: ... "GET /path HTTP/1.1" ...
  std::vector<std::string> paths;
  std::istringstream log(ReadAll(dir_ + "/access.log"));
  for (std::string line; std::getline(log, line);) {
    // For "GET /a?x=1 HTTP/1.1" the two spaces after the opening quote enclose /a?x=1, query
    // included. Without a quote, space is npos and space + 1 wraps to 0, so end may still be
    // found; hence the check of all three.
    size_t quote = line.find('"');
    size_t space = line.find(' ', quote);
    size_t end = line.find(' ', space + 1);
    if (quote == std::string::npos || space == std::string::npos || end == std::string::npos) {
      continue;
    }
    paths.push_back(line.substr(space + 1, end - space - 1));
  }
  return paths;
}

}  // namespace kivelo::test
