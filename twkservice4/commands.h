// Command mode: at most one service management command per run.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "config.h"
#include "opt.h"
#include "platform/service.h"

namespace twk::svc {

// What the commands reach beyond themselves. The program's: standard output,
// the service facility's control operation, and Config::Write, which ends the
// program when the file cannot be written.
struct CommandEnvironment {
    std::function<void(std::string_view)> print;
    std::function<Result<>(const platform::Service&, std::string_view action)> control;
    std::function<void(const Config&, const std::string& path)> write;
};

CommandEnvironment programEnvironment();

// The first command set, in the order install, uninstall, start, stop,
// restart; none set does nothing. A failure of the service manager's part is
// returned, with its whole text.
Result<> runCommand(const OptionFields& options, const platform::Service& service, const CommandEnvironment& env);

// As the program runs it: a failure ends the program in the fatal form.
void commandMode(const platform::Service& service);

}  // namespace twk::svc
