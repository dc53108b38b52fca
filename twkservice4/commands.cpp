/*
 * Carries out the one service-management command a run asks for. runCommand takes the first set
 * flag in the order install, uninstall, start, stop, restart. Install prints a banner, asks the
 * service manager to install, and only then writes the configuration file. The other commands
 * print one line and pass their action word to the control function. Everything outside is reached
 * through a CommandEnvironment, and commandMode turns a failed result into a fatal exit.
 */
#include "commands.h"

#include "platform/console.h"
#include "platform/log.h"
#include "platform/service_control.h"
#include "support/dedent.h"

namespace twk::svc {

namespace {

// Some lines begin in the first column, so the formatter only drops the first
// line break; the note lines' edge blanks are part of the text.
const char* const installBanner =
    "\n"
    "\n"
    "Installing service named %s\n"
    "\n"
    "********************PLEASE NOTE************************\n"
    " Service is set to run automatically on system start. \n"
    " To set it to Manual or Disabled, change it in the \n"
    " Services configuration section of the Control Panel.\n"
    "*******************************************************\n"
    "\n"
    "Configuration file \"%s\" contents:\n"
    "\n"
    "%s\n"
    "\n"
    "This configuration file sets startup parameters for Tidewick\n"
    "for this service.\n";

Result<> install(const OptionFields& options, const platform::Service& service, const CommandEnvironment& env) {
    const std::string& name = service.record().Name;
    Config config;
    // An empty config option falls back to "tidewick", the same default the runner applies when it
    // reads an empty value.
    config.Parameters.TidewickConfig = options.Config.empty() ? "tidewick" : options.Config;
    config.Parameters.ExtraArgs = options.ExtraArgs;
    // The file name is the service name plus ".cfg", for example "TidewickQuelda4-perl.cfg". It is
    // a relative path, so it resolves against the current directory.
    const std::string configFile = name + ".cfg";
    const std::string contents = config.String();

    // Shown before the service manager is asked, so also when the install fails.
    env.print(formatTemplate(installBanner, {name, configFile, contents}) + "\n");
    // A failed install returns unchanged and the configuration file is not written.
    if (Result<> installed = env.control(service, "install"); !installed) return installed;
    env.write(config, configFile);
    return {};
}

Result<> command(const platform::Service& service, const CommandEnvironment& env, std::string_view message,
                 std::string_view action) {
    // Each message starts with a line feed, so "Starting" prints as a blank line and then
    // "Starting TidewickQuelda4-perl".
    env.print(std::string(message) + " " + service.record().Name + "\n");
    return env.control(service, action);
}

}  // namespace

CommandEnvironment programEnvironment() {
    return {platform::writeOut, platform::Control,
            [](const Config& config, const std::string& path) { config.Write(path); }};
}

Result<> runCommand(const OptionFields& options, const platform::Service& service, const CommandEnvironment& env) {
    if (options.Install) return install(options, service, env);
    if (options.Uninstall) return command(service, env, "\nUninstalling", "uninstall");
    if (options.Start) return command(service, env, "\nStarting", "start");
    if (options.Stop) return command(service, env, "\nStopping", "stop");
    if (options.Restart) return command(service, env, "\nRestarting", "restart");
    return {};
}

void commandMode(const platform::Service& service) {
    if (Result<> done = runCommand(Options, service, programEnvironment()); !done) platform::fatal(done.error().text);
}

}  // namespace twk::svc
