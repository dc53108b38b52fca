// The service program's command line: its option table, the scan of the
// argument vector, the usage text and the error lines.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/one_slot.h"

namespace twk::svc {

struct OptionFields {
    bool Install = false;
    bool Uninstall = false;
    bool Start = false;
    bool Stop = false;
    bool Restart = false;
    bool Version = false;
    std::string Config;
    std::string ExtraArgs;
    std::string Tag;
};

// Filled once during start-up, only read afterwards.
extern OptionFields Options;

struct Option {
    std::string_view shortName;
    std::string_view longName;
    std::string_view valueName;  // empty for a flag
    std::string_view description;
    bool present = false;
    std::string value;
};

// The option table together with the program name.
struct CmdLine {
    std::string program;
    std::vector<Option> options;

    Option* find(std::string_view name);
    const Option& get(std::string_view name) const;
};

CmdLine optionTable();

// What a scan of an argument vector ends in: the parsed command line, the
// usage text (exit code 0) or an error line (exit code 1).
struct ParseResult {
    enum class Outcome { Parsed, Usage, Error };
    Outcome outcome;
    CmdLine cmdLine;
    std::string text;  // the usage text or the whole error line
};

ParseResult parseArguments(const std::vector<std::string>& args);
std::string usageText(const CmdLine& cmdLine);
void fillOptions(const CmdLine& cmdLine, OptionFields& options);

// Parses the process's argument vector and fills Options; on a usage request
// or a faulty command line it writes the text and ends the process.
CmdLine readOpts(const std::vector<std::string>& args);
const CmdLine& GetOptions(const std::vector<std::string>& args);

// Made during start-up, before the parse; used by the service body.
extern std::unique_ptr<OneSlot<int>> signalQueue;
extern std::unique_ptr<OneSlot<bool>> doneQueue;

// Start-up: the queues, then the parse.
void init(const std::vector<std::string>& args);

}  // namespace twk::svc
