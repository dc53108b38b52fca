#include "cmdline.h"

namespace twk {

std::string quoteWindowsArgument(std::string_view arg) {
    if (arg.empty()) return "\"\"";
    const bool enclose = arg.find_first_of(" \t") != std::string_view::npos;
    std::string out;
    if (enclose) out += '"';
    std::size_t backslashes = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++backslashes;
        } else {
            // Backslashes before a double quote are doubled, and the quote escaped.
            if (c == '"') out.append(backslashes + 1, '\\');
            backslashes = 0;
        }
        out += c;
    }
    if (enclose) {
        out.append(backslashes, '\\');  // doubled before the closing quote
        out += '"';
    }
    return out;
}

std::string windowsCommandLine(const std::vector<std::string>& argv) {
    std::string line;
    for (const std::string& arg : argv) {
        if (!line.empty()) line += ' ';
        line += quoteWindowsArgument(arg);
    }
    return line;
}

}  // namespace twk
