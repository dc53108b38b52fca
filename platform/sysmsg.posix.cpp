/*
 * Linux form of the system messages: errno holds the code, and strerror gives its text.
 */
#include <cerrno>
#include <cstring>

#include "sysmsg.h"

namespace twk::platform {

unsigned long lastError() { return static_cast<unsigned long>(errno); }

std::string systemMessage(unsigned long code) { return std::strerror(static_cast<int>(code)); }

}  // namespace twk::platform
