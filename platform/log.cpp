/*
 * Formats the two console log lines from a LocalTime and writes the fatal one before ending the
 * process. Both use clockTime's zero-padded hours, minutes and seconds.
 */
#include "log.h"

#include <cstdio>

#include "console.h"

namespace twk::platform {

namespace {

std::string twoDigits(int n) {
    char buf[8];
    // %02d pads to two digits, so 9 becomes "09"; the buffer leaves room for wider values.
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

std::string clockTime(const LocalTime& t) {
    return twoDigits(t.hour) + ":" + twoDigits(t.minute) + ":" + twoDigits(t.second);
}

}  // namespace

std::string consoleLogLine(std::string_view prefix, const LocalTime& time, std::string_view text) {
    std::string line = std::string(prefix) + clockTime(time) + " " + std::string(text);
    // A text that already ends in a line feed gets no second one.
    if (!line.ends_with('\n')) line += '\n';
    return line;
}

std::string fatalLine(const LocalTime& t, std::string_view message) {
    char date[16];
    std::snprintf(date, sizeof date, "%04d/%02d/%02d", t.year, t.month, t.day);
    return std::string(date) + " " + clockTime(t) + " " + std::string(message) + "\n";
}

void fatal(std::string_view message) {
    // writeErr is unbuffered, so the whole line is out before exitProcess ends the process.
    writeErr(fatalLine(localNow(), message));
    exitProcess(1);
}

}  // namespace twk::platform
