// The program under test, native or a Windows program under Wine, chosen by
// the test's environment:
//   TWK_TARGET=linux|windows, TWK_PROGRAM=<path of the program>,
//   and for windows TWK_SPAWN (spawn.exe), TWK_WINE_RUN (wine-run.sh), TWK_WINEPREFIX.
#pragma once
#include <string>
#include <vector>

#include "tests/helpers/process.h"

namespace twk::test {

// The Windows name of a path on this machine (Wine's drive Z: is the root).
std::string windowsPath(const std::string& unixPath);

struct Target {
    bool windows = false;
    std::string program;  // as the system under test names it (Z:\... under Wine)

    // A launch of the program with exactly this argument vector, argument zero included.
    Launch launch(const std::vector<std::string>& argv) const;
    // A launch with this command line, byte for byte (Windows only).
    Launch launchRaw(const std::string& commandLine) const;
    // A launch as a plain command would start it: argument zero is the program's path.
    Launch launchByPath(const std::vector<std::string>& args) const;
    // A launch of another copy of the program, at `unixPath`, with exactly this argument vector.
    Launch launchFile(const std::string& unixPath, const std::vector<std::string>& argv) const;
    // A launch of the copy at `unixPath` by its path; for Windows started by Wine
    // itself, so that the launched process's id is that of the Windows program
    // (a SIGINT to it is a Ctrl+C).
    Launch launchDirect(const std::string& unixPath, const std::vector<std::string>& args) const;
    // A path of this machine as the program under test names it.
    std::string systemPath(const std::string& unixPath) const { return windows ? windowsPath(unixPath) : unixPath; }

private:
    std::string unixProgram_;
    std::string spawn_;
    std::string wineRun_;
    std::string prefix_;
    friend Target targetFromEnvironment();
};

Target targetFromEnvironment();

}  // namespace twk::test
