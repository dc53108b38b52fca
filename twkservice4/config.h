// The service configuration file: its record, its text form, writing it and
// reading it back.
#pragma once
#include <string>
#include <string_view>

namespace twk::svc {

// The file's section "parameters". Empty means not given; the users of the
// record apply the defaults.
struct Parameters {
    std::string TidewickConfig;  // key "config"
    std::string ExtraArgs;       // key "extra-args"
};

struct Config {
    svc::Parameters Parameters;

    // The three-line text form, line feeds only, values byte for byte.
    std::string String() const;

    // Creates or replaces the file. On failure prints one line on standard
    // output and ends the process with exit code 1.
    void Write(const std::string& path) const;
};

// The record a file's text gives: reading stops at the first error, keeping
// what complete assignments before it set. Nothing is reported.
Config parseConfig(std::string_view text);

// A file that cannot be opened or read gives the empty record.
Config readConfig(const std::string& path);

}  // namespace twk::svc
