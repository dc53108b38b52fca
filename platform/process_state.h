// The started process of a child command, shared by the common code and the
// system's implementation.
#pragma once
#include <mutex>
#include <string>

#include "process.h"

namespace twk::platform {

struct ChildCommand::State {
    std::mutex mutex;
    long pid = -1;
    void* handle = nullptr;  // Windows: the process handle until the process is released
    bool ended = false;      // the end has been recorded
    bool released = false;   // waited for: the process is no longer ours to touch
    ExitStatus status;
};

inline const std::string processAlreadyFinished = "os: process already finished";

// Ends the process at once; called under the mutex, before its end is recorded.
Result<> terminate(ChildCommand::State& state);

}  // namespace twk::platform
