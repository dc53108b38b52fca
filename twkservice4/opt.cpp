/*
 * Holds the process-wide Options and the two queues, and turns the argument vector into Options.
 * parseArguments scans the arguments against a fresh option table, marking options as present and
 * taking their values. readOpts turns a usage or error outcome into output and an exit, and
 * otherwise copies the table into Options through fillOptions. GetOptions runs readOpts once
 * through a function-local static, and init creates the queues before that parse.
 */
#include "opt.h"

#include <algorithm>
#include <utility>

#include "platform/console.h"
#include "support/quote.h"

namespace twk::svc {

OptionFields Options;
std::unique_ptr<OneSlot<int>> signalQueue;
std::unique_ptr<OneSlot<bool>> doneQueue;

// Compares against both names, so "-i", "--install" and even "--i" all reach the same entry.
Option* CmdLine::find(std::string_view name) {
    for (Option& option : options)
        if (option.shortName == name || option.longName == name) return &option;
    return nullptr;
}

// Precondition: the name must be a short or long name from the table, because the result of find
// is dereferenced without a check.
const Option& CmdLine::get(std::string_view name) const {
    return *const_cast<CmdLine*>(this)->find(name);  // only names of the table are asked for
}

// Each call returns a new table in which every option has present false and an empty value, so a
// parse starts from nothing.
CmdLine optionTable() {
    CmdLine cmdLine;
    cmdLine.options = {
        {"h", "help", "", "print help and exit"},
        {"i", "install", "", "intall windows service"},
        {"u", "uninstall", "", "uninstall windows service"},
        {"s", "start", "", "start windows service"},
        {"o", "stop", "", "stop windows service"},
        {"r", "restart", "", "restart windows service"},
        {"v", "version", "", "print windows service version info then exit"},
        {"c", "config", "config", "config file to use"},
        {"x", "extra-args", "args",
         "extra args for Tidewick, must be in double quotes, e.g. -x \"start=PT10M&league-keys=KEY1,KEY2\""},
        {"t", "tag", "tag", "tag to use to give this service entry a unique name. NOT SUPPORTED at this time."},
    };
    return cmdLine;
}

namespace {

// The "error: " prefix and the final line feed make this the whole line that readOpts writes to
// standard error.
ParseResult error(std::string message) {
    return {ParseResult::Outcome::Error, {}, "error: " + message + "\n"};
}

// For example, the config option gives "-c, --config <config>" and the help option gives "-h,
// --help".
std::string namesColumn(const Option& option) {
    std::string names;
    if (!option.shortName.empty()) names += "-" + std::string(option.shortName);
    if (!option.shortName.empty() && !option.longName.empty()) names += ", ";
    if (!option.longName.empty()) names += "--" + std::string(option.longName);
    if (!option.valueName.empty()) names += " <" + std::string(option.valueName) + ">";
    return names;
}

}  // namespace

ParseResult parseArguments(const std::vector<std::string>& args) {
    if (args.empty()) return error("empty argument array");

    CmdLine cmdLine = optionTable();
    cmdLine.program = args[0];

    std::size_t next = 1;
    bool remaining = false;
    while (next < args.size()) {
        const std::string& arg = args[next];
        std::string name;
        // Anything after "--" counts as an extra argument, so the parse fails unless "--" is the
        // last argument.
        if (arg == "--") {
            ++next;
            remaining = next < args.size();
            break;
        }
        // A short option is exactly two characters. Forms such as "-iu", a lone "-" or a plain
        // word stop the scan and count as extra arguments.
        if (arg.size() == 2 && arg[0] == '-' && arg[1] != '-') {
            name = arg.substr(1);
        } else if (arg.size() > 2 && arg.starts_with("--")) {
            name = arg.substr(2);
        } else {
            remaining = true;
            break;
        }
        ++next;

        Option* option = cmdLine.find(name);
        if (option == nullptr) return error("unknown option " + quote(name));
        option->present = true;
        if (option->valueName.empty()) continue;
        if (next == args.size()) return error("missing value for option " + quote(name));
        // The next argument is taken as the value even when it looks like an option. A repeated
        // option keeps its last value.
        option->value = args[next++];
    }

    // Help is checked before extra arguments, so "-h junk" prints the usage text. An unknown
    // option seen earlier still returns an error first.
    if (cmdLine.get("help").present)
        return {ParseResult::Outcome::Usage, cmdLine, usageText(cmdLine)};
    if (remaining) return error("invalid extra argument(s)");
    return {ParseResult::Outcome::Parsed, std::move(cmdLine), {}};
}

std::string usageText(const CmdLine& cmdLine) {
    std::vector<const Option*> sorted;
    std::size_t width = 0;
    for (const Option& option : cmdLine.options) {
        sorted.push_back(&option);
        // The width is the widest names column, so the descriptions line up and the padding below
        // never truncates anything.
        width = std::max(width, namesColumn(option).size());
    }
    // Options sort by short name, or by long name when there is no short name, giving c, h, i, o,
    // r, s, t, u, v, x.
    auto key = [](const Option* o) { return o->shortName.empty() ? o->longName : o->shortName; };
    std::sort(sorted.begin(), sorted.end(), [&](const Option* a, const Option* b) { return key(a) < key(b); });

    std::string text = "Usage: " + cmdLine.program + " OPTIONS\n\n";
    text += "OPTIONS\n\n";
    for (const Option* option : sorted) {
        std::string names = namesColumn(*option);
        names.resize(width, ' ');
        text += names + "  " + std::string(option->description) + "\n";
    }
    return text;
}

// Flags are always overwritten. The strings are set only when their option is present, so
// otherwise they keep their earlier contents.
void fillOptions(const CmdLine& cmdLine, OptionFields& options) {
    options.Install = cmdLine.get("install").present;
    options.Uninstall = cmdLine.get("uninstall").present;
    options.Start = cmdLine.get("start").present;
    options.Stop = cmdLine.get("stop").present;
    options.Restart = cmdLine.get("restart").present;
    options.Version = cmdLine.get("version").present;
    if (const Option& o = cmdLine.get("extra-args"); o.present) options.ExtraArgs = o.value;
    if (const Option& o = cmdLine.get("config"); o.present) options.Config = o.value;
    if (const Option& o = cmdLine.get("tag"); o.present) options.Tag = o.value;
}

CmdLine readOpts(const std::vector<std::string>& args) {
    ParseResult result = parseArguments(args);
    switch (result.outcome) {
        case ParseResult::Outcome::Usage:
            platform::writeOut(result.text);
            platform::exitProcess(0);
        case ParseResult::Outcome::Error:
            platform::writeErr(result.text);
            platform::exitProcess(1);
        case ParseResult::Outcome::Parsed:
            break;
    }
    // Options is filled only on a successful parse.
    fillOptions(result.cmdLine, Options);
    return std::move(result.cmdLine);
}

const CmdLine& GetOptions(const std::vector<std::string>& args) {
    // Only the first call's arguments count. Later calls return the same table and ignore their
    // argument.
    static const CmdLine cmdLine = readOpts(args);
    return cmdLine;
}

void init(const std::vector<std::string>& args) {
    // The queues are created before the parse, so they exist even when the parse ends the process.
    signalQueue = std::make_unique<OneSlot<int>>();
    doneQueue = std::make_unique<OneSlot<bool>>();
    GetOptions(args);
}

}  // namespace twk::svc
