// The single-instance guard: a named lock held for the life of the process.
#pragma once

#include <memory>
#include <string>

namespace kivelo::platform {

class InstanceGuard {
 public:
  virtual ~InstanceGuard() = default;
};

// Takes the guard named `name`; empty when another process holds it (`*already_running` set)
// or it cannot be made. Released when the returned object is destroyed or the process ends.
std::unique_ptr<InstanceGuard> AcquireInstanceGuard(const std::string& name, bool* already_running);

}  // namespace kivelo::platform
