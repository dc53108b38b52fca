// Writing and reading the file. Apart from config.cpp so that the fuzz build
// takes the text handling alone, without the platform layer.
#include "config.h"
#include "platform/console.h"
#include "platform/files.h"

namespace twk::svc {

namespace {

Result<> writeText(const std::string& path, std::string_view text) {
    Result<platform::OutFile> file = platform::OutFile::create(path);
    if (!file) return std::unexpected(file.error());
    Result<> written;
    if (const Result<std::size_t> n = file->write(text); !n)
        written = std::unexpected(n.error());
    else if (*n < text.size())
        written = fail("short write");
    const Result<> closed = file->close();  // also after a failed write
    if (!written) return written;
    return closed;
}

}  // namespace

void Config::Write(const std::string& path) const {
    const Result<> written = writeText(path, String());
    if (written) return;
    platform::writeOut("Problem saving config file at " + path + "  -  " + written.error().text + "\n");
    platform::exitProcess(1);
}

Config readConfig(const std::string& path) {
    const Result<std::string> text = platform::readFile(path);
    if (!text) return {};
    return parseConfig(*text);
}

}  // namespace twk::svc
