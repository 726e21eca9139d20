// The dev server: serves a package repository directory over HTTP with correct HEAD lengths
// and byte ranges, records every POST (reports) as one JSON line in a file, and injects faults
// on request. Listens on loopback only.
//
// Faults come from the query of a request ("/pkg.7z?drop=1000", keys in fault.h) or from rules
// set by control requests:
//   POST /_control/fault?path=/pkg.7z&drop=1000[&times=1]  rule for that path (times: uses)
//   POST /_control/reset                                   drops the rules and the request log
//   GET  /_control/requests   one JSON line per request served: method, path, range, status,
//                             in_flight (GETs and HEADs being answered when it came)
//   GET  /_control/ping       "ok" once the server answers
#pragma once

#include <httplib.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tools/dev_server/fault.h"

namespace kivelo::dev_server {

class DevServer {
 public:
  DevServer(std::string root_dir, std::string report_log_path);
  ~DevServer();

  // Opens the report log and binds 127.0.0.1:`port` (0: a free port). The bound port, or -1.
  int Bind(int port);
  // Serves until Stop; on the thread that calls it.
  void Run();
  // From any thread: ends Run, cutting short any stall in progress.
  void Stop();

 private:
  struct Rule {
    Fault fault;
    int remaining_uses = -1;  // -1: until reset
  };

  void HandleGet(const httplib::Request& request, httplib::Response& response);
  void HandlePost(const httplib::Request& request, httplib::Response& response);
  void HandleFaultRule(const httplib::Request& request, httplib::Response& response);
  void ServeFile(const httplib::Request& request, httplib::Response& response,
                 const std::string& file, const Fault& fault);
  // The rule for the request's path (using one of its uses) overlaid with the query's faults.
  bool TakeFault(const httplib::Request& request, Fault* fault, std::string* error);
  // Takes the request's fault; answers and returns true when it is a status fault or malformed.
  bool AnswerWithStatus(const httplib::Request& request, httplib::Response& response, Fault* fault);
  // `in_flight`: GETs and HEADs being answered when this one came, itself included.
  void RecordRequest(const httplib::Request& request, int status, int in_flight);
  // Waits up to `ms`, less when the server stops.
  void Stall(int ms);

  httplib::Server server_;
  const std::string root_dir_;
  const std::string report_log_path_;
  std::FILE* report_log_ = nullptr;
  std::atomic<bool> stopping_{false};
  std::atomic<int> in_flight_{0};

  std::mutex lock_;  // guards the members below
  std::map<std::string, Rule> rules_;
  std::vector<std::string> requests_;
};

}  // namespace kivelo::dev_server
