// The command-line scanner on any argument vector: the input's bytes split
// at NUL into arguments after argument zero.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "twkservice4/opt.h"

// Each NUL ends an argument, and the bytes after the last NUL form one more, even when empty.
// "a\0" gives ["a", ""], while empty input gives argument zero alone.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args{"twkservice4"};
    std::string arg;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(arg);
            arg.clear();
        } else {
            arg += static_cast<char>(data[i]);
        }
    }
    if (size > 0) args.push_back(arg);

    using twk::svc::ParseResult;
    const ParseResult r = twk::svc::parseArguments(args);
    switch (r.outcome) {
        case ParseResult::Outcome::Usage:
            if (!r.text.starts_with("Usage: twkservice4 OPTIONS\n\nOPTIONS\n\n")) __builtin_trap();
            break;
        case ParseResult::Outcome::Error:
            // One line, no more.
            if (!r.text.starts_with("error: ") || r.text.find('\n') != r.text.size() - 1) __builtin_trap();
            break;
        case ParseResult::Outcome::Parsed: {
            twk::svc::OptionFields fields;
            // A parsed command line also goes through fillOptions, which here only has to return.
            twk::svc::fillOptions(r.cmdLine, fields);
            break;
        }
    }
    return 0;
}
