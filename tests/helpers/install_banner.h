// The install command's banner as an administrator sees it, line by line,
// around the configuration file's three lines.
#pragma once
#include <string>

namespace twk::test {

// Builds the exact standard output of the install command for the service name. name appears in
// the heading and in the file name name.cfg, and config and extraArgs fill the config= and
// extra-args= lines, by default tidewick and empty.
inline std::string installBanner(const std::string& name, const std::string& config = "tidewick",
                                 const std::string& extraArgs = "") {
    // The line feeds belong to the expected text, so the blank lines at both ends must match
    // exactly.
    return "\n"
           "Installing service named " + name + "\n"
           "\n"
           "********************PLEASE NOTE************************\n"
           " Service is set to run automatically on system start. \n"
           " To set it to Manual or Disabled, change it in the \n"
           " Services configuration section of the Control Panel.\n"
           "*******************************************************\n"
           "\n"
           "Configuration file \"" + name + ".cfg\" contents:\n"
           "\n"
           "[parameters]\n"
           "config=" + config + "\n"
           "extra-args=" + extraArgs + "\n"
           "\n"
           "\n"
           "This configuration file sets startup parameters for Tidewick\n"
           "for this service.\n"
           "\n";
}

}  // namespace twk::test
