// The system's message text for an error code.
#pragma once
#include <string>

#include "support/error.h"

namespace twk::platform {

// The code of the calling thread's last failed system call (errno on Linux,
// GetLastError on Windows).
unsigned long lastError();

// Windows: the system's text for the code in US English, else in the default
// language, trailing line breaks removed; "winapi error #" and the code when
// there is none. Linux: strerror's text.
std::string systemMessage(unsigned long code);

// A failure with the text of the last failed system call.
inline std::unexpected<Error> lastFailure() { return fail(systemMessage(lastError())); }

}  // namespace twk::platform
