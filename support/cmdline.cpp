#include "cmdline.h"

namespace twk {

namespace {

// The argument, enclosed in double quotes when `enclose`; each double quote
// inside preceded by `escape`, and the backslashes before it, or before the
// closing quote, doubled.
std::string quoted(std::string_view arg, bool enclose, char escape) {
    std::string out;
    if (enclose) out += '"';
    std::size_t backslashes = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++backslashes;
        } else {
            if (c == '"') {
                out.append(backslashes, '\\');
                out += escape;
            }
            backslashes = 0;
        }
        out += c;
    }
    if (enclose) {
        out.append(backslashes, '\\');
        out += '"';
    }
    return out;
}

// Whether cmd.exe reads the argument as one token and as plain text without quotes.
bool plainToCmd(std::string_view arg) {
    static constexpr std::string_view plainSymbols = "#$*+-./:?@\\_";
    for (std::size_t i = 0; i < arg.size(); ++i) {
        const auto c = static_cast<unsigned char>(arg[i]);
        const bool alphanumeric = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (c < 0x80 && !alphanumeric && plainSymbols.find(static_cast<char>(c)) == std::string_view::npos)
            return false;
        // The control characters U+0080 to U+009F.
        if (c == 0xC2 && i + 1 < arg.size() && static_cast<unsigned char>(arg[i + 1]) < 0xA0) return false;
    }
    return true;
}

}  // namespace

std::string quoteWindowsArgument(std::string_view arg) {
    return quoted(arg, arg.empty() || arg.find_first_of(" \t") != std::string_view::npos, '\\');
}

std::string windowsCommandLine(const std::vector<std::string>& argv) {
    std::string line;
    for (const std::string& arg : argv) {
        if (!line.empty()) line += ' ';
        line += quoteWindowsArgument(arg);
    }
    return line;
}

Result<std::string> quoteBatchArgument(std::string_view arg) {
    // A line break ends the command for cmd.exe; the rest would be lost or run.
    if (arg.find_first_of("\r\n") != std::string_view::npos) return fail("batch file argument holds a line break");
    // No form keeps % inert for every cmd.exe: Wine's expands a batch file's
    // parameters once more, where %2 would bring in another argument, quotes and all.
    if (arg.find('%') != std::string_view::npos) return fail("batch file argument holds a percent sign");
    // Inside quotes, a doubled quote leaves cmd.exe's quoting as it was. A
    // trailing backslash is enclosed and doubled, so that it escapes no quote
    // where the batch file quotes the parameter ("%~1") or hands it on.
    return quoted(arg, arg.empty() || arg.back() == '\\' || !plainToCmd(arg), '"');
}

Result<std::string> batchCommandLine(std::string_view script, const std::vector<std::string>& args) {
    if (script.find('"') != std::string_view::npos) return fail("batch file path holds a double quote");
    if (script.ends_with('\\')) return fail("batch file path ends in a backslash");
    // /e:ON: the extensions that read %cd:~,% as an empty piece of the current
    // directory, so that the % before it stands alone; /v:OFF: ! is plain
    // text; /d: no AutoRun commands. cmd.exe drops the first and the last
    // double quote after /c, leaving "<script>" <tokens>.
    std::string line = "cmd.exe /e:ON /v:OFF /d /c \"\"";
    for (const char c : script) line += c == '%' ? std::string_view("%%cd:~,%") : std::string_view(&c, 1);
    line += '"';
    for (const std::string& arg : args) {
        const Result<std::string> token = quoteBatchArgument(arg);
        if (!token) return token;
        line += ' ';
        line += *token;
    }
    line += '"';
    return line;
}

}  // namespace twk
