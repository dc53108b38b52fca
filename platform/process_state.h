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
};

inline const std::string processAlreadyFinished = "os: process already finished";

// The system's part of a child command, for a started process.

// Blocks until the process has ended and tells how; touches nothing, so that
// a kill may still come. Called without the mutex.
Result<ExitStatus> awaitEnd(ChildCommand::State& state);

// Gives the process up: its id or handle is no longer ours. Called under the
// mutex, once, after awaitEnd whatever that found.
void release(ChildCommand::State& state);

// Whether the process has ended, without waiting; called under the mutex,
// before its end is recorded.
bool processEnded(const ChildCommand::State& state);

// Ends the process at once; called under the mutex, before its end is recorded.
Result<> terminate(ChildCommand::State& state);

}  // namespace twk::platform
