/*
 * Lets one instance per name run by holding a named mutex open for as long as the returned guard
 * lives.
 */
#include "platform/instance_guard.h"
#include "platform/utf.h"
#include "platform/win/windows_api.h"

namespace kivelo::platform {
namespace {

class MutexGuard : public InstanceGuard {
 public:
  explicit MutexGuard(HANDLE mutex) : mutex_(mutex) {}

 private:
  win::ScopedHandle mutex_;
};

}  // namespace

std::unique_ptr<InstanceGuard> AcquireInstanceGuard(const std::string& name,
                                                    bool* already_running) {
  *already_running = false;
  // The named mutex: its existence is the guard, whoever owns it.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, win::Wide(ToUtf16(name)).c_str());
  if (mutex == nullptr) {
    *already_running = GetLastError() == ERROR_ACCESS_DENIED;
    return nullptr;
  }
  // CreateMutexW also succeeds on an existing name; only the last error tells the two apart.
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    // Keeping this handle would hold the name even after the first instance has ended.
    CloseHandle(mutex);
    *already_running = true;
    return nullptr;
  }
  return std::make_unique<MutexGuard>(mutex);
}

}  // namespace kivelo::platform
