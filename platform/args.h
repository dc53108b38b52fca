// The process's argument vector, argument zero first, as UTF-8 (on Linux as
// the bytes the program was given).
#pragma once
#include <string>
#include <vector>

namespace twk::platform {

// On Windows the vector is the process's command line split by the system's
// standard rules; argc and argv are then not used.
std::vector<std::string> argumentVector(int argc, char** argv);

}  // namespace twk::platform
