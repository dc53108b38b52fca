/*
 * Copies each C argument string into the UTF-8 vector, argument zero first.
 */
#include "args.h"

namespace twk::platform {

std::vector<std::string> argumentVector(int argc, char** argv) { return {argv, argv + argc}; }

}  // namespace twk::platform
