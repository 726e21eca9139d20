// Processes of the emulated machine: the process list with image names, termination, starting
// a program from a Windows command line, waiting with a time-out, and the detached start with
// the desktop user's rights. Thread-safe.
//
// The image name of a process is the file name of the program it was started from, as the
// Windows process snapshot reports it: for a script, the script's own name (a test script
// called "Starter.exe" is seen as "Starter.exe"); for an ELF file started through the dynamic
// loader, the file's name.
//
// The machine's processes are those whose program file (for a script, the script file) lies on
// one of the prefix's own drives. The drive bound to the host's root does not count: a name
// from a downloaded list must never reach a host service that happens to share it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivelo::platform {

// A process's identifier as the system numbers it. Opaque above the platform layer: compared
// and printed, never computed with. The default value names no process.
class ProcessId {
 public:
  constexpr ProcessId() = default;
  constexpr explicit ProcessId(uint64_t value) : value_(value) {}
  constexpr uint64_t value() const { return value_; }
  constexpr bool valid() const { return value_ != 0; }
  friend constexpr bool operator==(ProcessId, ProcessId) = default;

 private:
  uint64_t value_ = 0;
};

struct ProcessEntry {
  ProcessId id;
  std::u16string image_name;  // file name with extension, no path
  std::u16string image_path;  // Windows path of the program file, links resolved
  uint64_t start_time = 0;    // when it started, in the system's units: tells a reused id apart
};

// Every running process of the machine (see above) that runs a program (no kernel threads, no
// zombies), in the system's order. A process whose program file cannot be seen (another
// user's, when not elevated) is not listed. False when the list cannot be read.
bool ListProcesses(std::vector<ProcessEntry>* processes);

// This process's identifier, so that a kill by name can spare the installer itself.
ProcessId CurrentProcessId();

// The start time (in ProcessEntry::start_time's units) of the process that has the id now,
// whatever program it runs and wherever that lies; nullopt when no process has it (one that
// has ended and waits to be reaped counts as ended). It asks and signals nothing: it tells
// whether the owner of something named by an id and a start time still runs.
std::optional<uint64_t> ProcessStartTime(ProcessId id);

// Ends the process at once through a handle to it, only when the process behind the handle
// is still the one the entry describes: same start time, name and program file. An
// id that a new process took over since the list was read is never signalled. False when the
// process is gone, is another one now, or may not be signalled. Does not wait.
bool TerminateProcess(const ProcessEntry& process);

enum class WaitResult { kExited, kTimedOut, kFailed };

// A started child. Destroying it closes the handle, not the process: a child still running is
// left to run, and reaped in the background when it ends, so it never stays a zombie. Used by
// one thread at a time.
class ChildProcess {
 public:
  virtual ~ChildProcess() = default;

  virtual ProcessId id() const = 0;
  // Blocks up to `timeout_ms` for the child to end (on its handle; no polling loop).
  virtual WaitResult Wait(unsigned timeout_ms) = 0;
  // The exit status once Wait returned kExited: the exit code, or 128 + the signal's number
  // for a child ended by a signal.
  virtual int exit_code() const = 0;
  // Ends the child at once through its own handle; false once it has been reaped.
  virtual bool Terminate() = 0;
};

// Starts the program `application` (a Windows path) with the arguments of `command_line`
// (whose first argument, the program name, is replaced by the program itself). The current
// directory and environment are inherited; no descriptor beyond the standard three is. The
// child finds its command line as a Windows program would: on Windows as its own; on Linux
// split by ParseCommandLine into its arguments, and whole, as it is, in the environment
// variable KIVELO_COMMAND_LINE, for a program that reads its raw line (a setup's "/D=" takes
// the rest of it, blanks and all).
// Whether the file can run does not depend on its execute bit: a script runs through the
// interpreter of its "#!" line, an ELF file directly or through its dynamic loader, a PE file
// through wine when that is installed. Null, with the reason on stderr, when the file is
// missing, of no runnable kind, or cannot be started.
std::unique_ptr<ChildProcess> StartProcess(std::u16string_view application,
                                           std::u16string_view command_line);

// Starts the program `path` (a Windows path) with no arguments, detached: it is not a child of
// this process, runs in a session of its own and is never waited for. With `as_desktop_user`,
// when this process runs as root on behalf of another user (sudo, pkexec), the program runs
// as that user with the user's groups and home. True when the program was started.
bool StartDetached(std::u16string_view path, bool as_desktop_user);

// Opens the web link `url` (http or https only) with the desktop's handler, not waiting for
// it. On Windows the desktop's shell opens it, so the browser runs with the desktop user's
// own rights, never this elevated process's; where there is no shell to ask, it opens with
// this process's rights, as StartDetached does. On the emulated machine the desktop's handler
// opens it as this process's user. False (with a line on stderr) when it is no web link or
// nothing could open it.
bool OpenWebLink(std::u16string_view url);
// The check OpenWebLink makes: "http://" or "https://" (the scheme in any case) with something
// after it, and no control character.
bool IsWebLink(std::u16string_view url);

}  // namespace kivelo::platform
