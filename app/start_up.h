// The start-up rule both modes follow before they read or run anything.
#pragma once

namespace kivelo {

// Makes the executable's directory the working directory, so that relative paths (the
// toolkit's resources, and any relative path that slips through) resolve beside the installer,
// never in the folder of whoever started it. False (with a line on stderr) when it cannot;
// the caller goes on, as relative paths are only a fallback. Call on the main thread before
// any other thread starts: the working directory is process-wide.
bool EnterExecutableDirectory();

}  // namespace kivelo
