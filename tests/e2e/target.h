// The program under test, native or a Windows program under Wine, chosen by
// the test's environment:
//   TWK_TARGET=linux|windows, TWK_PROGRAM=<path of the program>,
//   and for windows TWK_SPAWN (spawn.exe), TWK_WINE_RUN (wine-run.sh), TWK_WINEPREFIX.
#pragma once
#include <string>
#include <vector>

#include "tests/helpers/process.h"

namespace twk::test {

struct Target {
    bool windows = false;
    std::string program;  // as the system under test names it (Z:\... under Wine)
    // A path of this machine as the program under test names it.
    std::string systemPath(const std::string& unixPath) const;
    // A launch of another copy of the program, at `unixPath`, with exactly this argument vector.
    Launch launchFile(const std::string& unixPath, const std::vector<std::string>& argv) const;
    // That copy launched as launchDirect launches the program.
    Launch launchFileDirect(const std::string& unixPath, const std::vector<std::string>& args) const;

    // A launch of the program with exactly this argument vector, argument zero included.
    Launch launch(const std::vector<std::string>& argv) const;
    // A launch with this command line, byte for byte (Windows only).
    Launch launchRaw(const std::string& commandLine) const;
    // A launch as a plain command would start it, so that a signal sent to
    // the launched process reaches the program itself (under Wine: the Wine
    // process of the program, where SIGINT arrives as Ctrl+C).
    Launch launchDirect(const std::vector<std::string>& args) const;

private:
    std::string unixProgram_;
    std::string spawn_;
    std::string wineRun_;
    std::string prefix_;
    friend Target targetFromEnvironment();
};

Target targetFromEnvironment();

// Output's lines, each without its line feed, the console log's times taken
// out: "I: 09:05:07 Starting" gives "I: Starting".
std::vector<std::string> entries(const std::string& text);

// The Windows name of a path on this machine (Wine's drive Z: is the root).
std::string windowsPath(const std::string& unixPath);

}  // namespace twk::test
