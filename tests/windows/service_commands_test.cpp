// The service commands of the Windows build under Wine's real service manager
// and registry, in an installation whose path holds a blank: install, start,
// restart, stop and uninstall, the failures, and what each leaves behind.
// The program is the test build that can run as a service; each test removes
// what it registered, also when it fails.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "support/cmdline.h"
#include "support/quote.h"
#include "tests/helpers/install_banner.h"
#include "tests/helpers/temp_dir.h"
#include "tests/windows/services.h"

namespace twk::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The untagged service name. The expected outputs, error texts, config file name and event-log key
// are all built from it.
const std::string base = "TidewickQuelda4-perl";
// Printed before all other output whenever -t is given.
const std::string tagMessage =
    "Tags not currently supported. Only one Windows Service configuration enabled at this time.\n";
const std::wstring controlKey = L"SYSTEM\\CurrentControlSet\\Control";

// A file of this machine named by the test's environment, as Wine names it.
std::wstring fromEnvironment(const char* name) {
    const char* unixPath = std::getenv(name);
    if (unixPath == nullptr) {
        ADD_FAILURE() << "test environment lacks " << name;
        return L"";
    }
    std::string path = "Z:";
    for (const char* c = unixPath; *c != '\0'; ++c) path += *c == '/' ? '\\' : *c;
    return widen(path);
}

// The system's message for `code` in US English, with trailing CR/LF removed so it can be compared
// inside a one-line error. If FormatMessageW fails, n is 0 and the text is empty.
std::string systemText(DWORD code) {
    wchar_t buffer[1024];
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                   MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), buffer, 1024, nullptr);
    std::wstring text(buffer, n);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
    return narrow(text);
}

// Reads until ReadFile fails or returns zero bytes. That happens only once every write end of the
// pipe is closed, which is why run() closes its own copies after creating the child.
std::string readAll(HANDLE pipe) {
    std::string text;
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) text.append(buffer, n);
    return text;
}

struct Ran {
    // Starts as STILL_ACTIVE so a process that was never created cannot pass for exit code 0.
    DWORD exitCode = STILL_ACTIVE;
    std::string out;
    std::string err;
    std::chrono::milliseconds took{};
};

// Runs the program in the directory with its output captured; at the deadline
// it is ended by its own handle and the test fails.
Ran run(const std::wstring& program, const std::vector<std::string>& args, const std::wstring& cwd,
        std::chrono::milliseconds deadline = 60s) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
    CreatePipe(&outRead, &outWrite, &inherit, 0);
    CreatePipe(&errRead, &errWrite, &inherit, 0);
    // Only the write ends may pass to the child.
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = outWrite;
    si.hStdError = errWrite;
    std::vector<std::string> argv{narrow(program)};
    argv.insert(argv.end(), args.begin(), args.end());
    std::wstring line = widen(windowsCommandLine(argv));
    PROCESS_INFORMATION pi{};
    const auto began = std::chrono::steady_clock::now();
    const BOOL created =
        CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, cwd.c_str(), &si, &pi);
    // The parent's write ends must be closed. Otherwise the readers never reach end of file, even
    // after the child exits.
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    Ran r;
    if (created) {
        std::thread outReader([&] { r.out = readAll(outRead); });
        std::thread errReader([&] { r.err = readAll(errRead); });
        // The deadline goes to WaitForSingleObject as milliseconds. Any result other than the
        // process ending counts as missing it.
        if (WaitForSingleObject(pi.hProcess, static_cast<DWORD>(deadline.count())) != WAIT_OBJECT_0) {
            ADD_FAILURE() << "still running at the deadline; ended";
            TerminateProcess(pi.hProcess, 1);
            WaitForSingleObject(pi.hProcess, INFINITE);
        }
        // Measured from before CreateProcessW to the process's end, so process start-up is
        // included.
        r.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
        GetExitCodeProcess(pi.hProcess, &r.exitCode);
        // The readers end once the child's handles close, so joining after the exit wait cannot
        // block on a live child.
        outReader.join();
        errReader.join();
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    } else {
        ADD_FAILURE() << "CreateProcessW: " << GetLastError();
    }
    CloseHandle(outRead);
    CloseHandle(errRead);
    return r;
}

// The message of the standard logger's fatal form: the line without its date and time.
std::string fatalMessage(const std::string& err) {
    static const std::regex form(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} ([^\n]*)\n)");
    std::smatch m;
    if (!std::regex_match(err, m, form)) return "(not in the fatal form) " + err;
    return m[1];
}

// Success means exact stdout, empty stderr and exit code 0.
void expectDone(const Ran& r, const std::string& out) {
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exitCode, 0u);
}

// Failure means exact stdout, a single fatal line on stderr carrying `message`, and exit code 1.
void expectFailed(const Ran& r, const std::string& out, const std::string& message) {
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(fatalMessage(r.err), message);
    EXPECT_EQ(r.exitCode, 1u);
}

std::string readBytes(const std::wstring& path) {
    std::ifstream in(fs::path(path), std::ios::binary);
    // This marker text lets tests assert that a file is absent by comparing strings.
    if (!in) return "(no file)";
    return {std::istreambuf_iterator<char>(in), {}};
}

bool keyExists(const std::wstring& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

struct Value {
    std::string name;
    DWORD type;
    std::string data;  // a number in decimal, a string without its NUL
    bool operator==(const Value&) const = default;
};

// Google Test uses this to print Values in failure messages.
void PrintTo(const Value& v, std::ostream* os) { *os << v.name << " " << v.type << " " << v.data; }

// Lists the values of an HKLM key in enumeration order, stopping at the first index RegEnumValueW
// rejects. A missing key gives an empty list. DWORDs become decimal text, such as 7 becoming "7",
// and strings lose their trailing NULs.
std::vector<Value> values(const std::wstring& path) {
    std::vector<Value> out;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return out;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD nameLength = 256;
        BYTE data[1024];
        DWORD size = sizeof data;
        DWORD type = 0;
        if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
        Value v{narrow(std::wstring(name, nameLength)), type, ""};
        if (type == REG_DWORD) {
            v.data = std::to_string(*reinterpret_cast<const DWORD*>(data));
        } else {
            std::wstring text(reinterpret_cast<const wchar_t*>(data), size / sizeof(wchar_t));
            while (!text.empty() && text.back() == L'\0') text.pop_back();
            v.data = narrow(text);
        }
        out.push_back(v);
    }
    RegCloseKey(key);
    return out;
}

// Creates the key if it is missing. The byte count includes the terminating NUL: "1500" is written
// as 5 wide characters, 10 bytes.
void setString(const std::wstring& path, const std::wstring& name, const std::wstring& value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

// Does nothing when the key cannot be opened. The result of the delete is ignored, so an absent
// value is no error.
void deleteValue(const std::wstring& path, const std::wstring& name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    RegDeleteValueW(key, name.c_str());
    RegCloseKey(key);
}

// The Perl children of a process.
std::vector<DWORD> perlChildren(DWORD parent) {
    std::vector<DWORD> children;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W e{};
    e.dwSize = sizeof e;
    for (BOOL more = Process32FirstW(snapshot, &e); more; more = Process32NextW(snapshot, &e))
        if (e.th32ParentProcessID == parent && _wcsicmp(e.szExeFile, L"perl.exe") == 0)
            children.push_back(e.th32ProcessID);
    CloseHandle(snapshot);
    return children;
}

// Each test gets its own temporary installation with a blank in its root's name. The program under
// test and the fake perl are copied in, and TearDown removes whatever the test registered.
class ServiceCommands : public testing::Test {
protected:
    const TempDir scratch;
    std::wstring root;        // the installation root; its name holds a blank
    std::wstring serviceDir;  // the program's directory below it
    std::wstring program;
    std::vector<DWORD> started;  // processes to end by their ids
    bool killTimeoutSet = false;

    // Leftovers of an earlier run are cleared first, so "already exists" and a stale timeout
    // cannot leak into this test.
    void SetUp() override {
        // What a killed earlier run may have left registered.
        removeService(base);
        removeService(base + "-x");
        deleteValue(controlKey, L"WaitToKillServiceTimeout");
        // The blank in "twk inst" is what makes expectRegistered demand a quoted binary path.
        root = widen(scratch.path()) + L"\\twk inst";
        serviceDir = root + L"\\service";
        program = serviceDir + L"\\twkservice4.exe";
        fs::create_directories(fs::path(serviceDir));
        fs::create_directories(fs::path(root + L"\\Tidewick"));
        std::ofstream(fs::path(root + L"\\Tidewick\\twk.pl")) << "1;\n";
        ASSERT_TRUE(CopyFileW(fromEnvironment("TWK_PROGRAM_AS_SERVICE").c_str(), program.c_str(), FALSE));
        // The fake perl sits at the installation root as perl.exe, where the service is expected
        // to find and run it.
        ASSERT_TRUE(CopyFileW(fromEnvironment("TWK_FAKE_PERL").c_str(), (root + L"\\perl.exe").c_str(), FALSE));
    }

    void TearDown() override {
        removeService(base);
        removeService(base + "-x");
        // Processes recorded in `started` are ended by id, so a failed test leaves no perl child
        // or stubborn service running.
        for (const DWORD pid : started) endProcess(pid);
        // Only a test that wrote the timeout removes it again here.
        if (killTimeoutSet) deleteValue(controlKey, L"WaitToKillServiceTimeout");
    }

    // Runs with the program's directory as working directory, which is also where configFile()
    // looks.
    Ran twkservice4(const std::vector<std::string>& args) { return run(program, args, serviceDir); }
    std::wstring configFile(const std::string& name = base) { return serviceDir + L"\\" + widen(name) + L".cfg"; }

    // Registration, description and event-log source as install leaves them.
    void expectRegistered(const std::string& name) {
        const ScHandle m = manager();
        const ScHandle s(OpenServiceW(m.h, widen(name).c_str(), SERVICE_QUERY_CONFIG));
        ASSERT_NE(s.h, nullptr) << GetLastError();
        DWORD needed = 0;
        // The first call, with no buffer, only reports the size needed. The second call fills a
        // buffer of that size.
        QueryServiceConfigW(s.h, nullptr, 0, &needed);
        std::vector<BYTE> buffer(needed);
        auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
        ASSERT_TRUE(QueryServiceConfigW(s.h, config, needed, &needed)) << GetLastError();
        EXPECT_EQ(config->dwServiceType, 0x10u);
        EXPECT_EQ(config->dwStartType, 2u);
        EXPECT_EQ(config->dwErrorControl, 1u);
        EXPECT_EQ(narrow(config->lpBinaryPathName), "\"" + narrow(program) + "\"");
        EXPECT_EQ(narrow(config->lpServiceStartName), "LocalSystem");
        EXPECT_EQ(narrow(config->lpDisplayName), name);

        // The same two-call sizing, this time for the description.
        QueryServiceConfig2W(s.h, SERVICE_CONFIG_DESCRIPTION, nullptr, 0, &needed);
        std::vector<BYTE> described(needed);
        ASSERT_TRUE(QueryServiceConfig2W(s.h, SERVICE_CONFIG_DESCRIPTION, described.data(), needed, &needed));
        EXPECT_EQ(narrow(reinterpret_cast<SERVICE_DESCRIPTIONW*>(described.data())->lpDescription),
                  "A TidewickQuelda that uses installed perl.");

        const std::vector<Value> source{
            {"CustomSource", REG_DWORD, "1"},
            {"EventMessageFile", REG_EXPAND_SZ, "%SystemRoot%\\System32\\EventCreate.exe"},
            {"TypesSupported", REG_DWORD, "7"},
        };
        EXPECT_EQ(values(applicationKey + L"\\" + widen(name)), source);
    }
};

// The steps run in order against one service, and each depends on the state the previous step left
// behind.
TEST_F(ServiceCommands, Lifecycle) {
    const std::string extra = "start=PT10M&league-keys=a b";
    const std::string configBytes = "[parameters]\nconfig=prod\nextra-args=" + extra + "\n";
    {
        SCOPED_TRACE("-i -c prod -x");
        const Ran r = twkservice4({"-i", "-c", "prod", "-x", extra});
        // The install output echoes the configuration and extra arguments, which are written to
        // the config file as shown in configBytes.
        expectDone(r, installBanner(base, "prod", extra));
        ASSERT_EQ(r.exitCode, 0u);
        expectRegistered(base);
        EXPECT_EQ(readBytes(configFile()), configBytes);
    }
    {
        SCOPED_TRACE("-i again");
        const Ran r = twkservice4({"-i"});
        // A second install fails with "already exists" and leaves the first config file byte for
        // byte unchanged.
        expectFailed(r, installBanner(base),
                     "Failed to install " + base + ": service " + base + " already exists");
        EXPECT_EQ(readBytes(configFile()), configBytes);
    }

    const ScHandle m = manager();
    // Opened once after install and reused to read the state and process id in the following
    // steps.
    ScHandle s(OpenServiceW(m.h, widen(base).c_str(), SERVICE_QUERY_STATUS));
    ASSERT_NE(s.h, nullptr);
    EXPECT_EQ(status(s.h).dwCurrentState, DWORD{SERVICE_STOPPED});  // install does not start it
    DWORD first = 0;
    {
        SCOPED_TRACE("-s");
        const Ran r = twkservice4({"-s"});
        expectDone(r, "\nStarting " + base + "\n");
        // -s can return before the service is running, so its state is polled.
        ASSERT_TRUE(waitForState(s.h, SERVICE_RUNNING));
        first = status(s.h).dwProcessId;
    }
    {
        SCOPED_TRACE("-s again");
        const Ran r = twkservice4({"-s"});
        expectFailed(r, "\nStarting " + base + "\n",
                     "Failed to start " + base + ": " + systemText(ERROR_SERVICE_ALREADY_RUNNING));
    }
    {
        SCOPED_TRACE("-r");
        const Ran r = twkservice4({"-r"});
        expectDone(r, "\nRestarting " + base + "\n");
        ASSERT_TRUE(waitForState(s.h, SERVICE_RUNNING));
        // Restart ends the old service process and starts a new one, so the process id changes.
        EXPECT_NE(status(s.h).dwProcessId, first);  // a new service process
    }
    {
        SCOPED_TRACE("-o");
        // The process is opened before the stop so that its exit can be waited on after it is
        // gone.
        const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, status(s.h).dwProcessId);
        ASSERT_NE(process, nullptr);
        const Ran r = twkservice4({"-o"});
        expectDone(r, "\nStopping " + base + "\n");
        // Stopped when the command ends: the wait saw it, long before its limit.
        EXPECT_EQ(status(s.h).dwCurrentState, DWORD{SERVICE_STOPPED});
        // SetUp deleted the registry limit, so the wait's fallback limit applies. Ending in under
        // 15 s shows the wait ended on the Stopped state rather than on that limit.
        EXPECT_LT(r.took, 15s);
        EXPECT_EQ(WaitForSingleObject(process, 20000), WAIT_OBJECT_0);
        CloseHandle(process);
    }
    // Stop and restart of a stopped service both fail with the "not active" text and leave it
    // stopped.
    for (const auto& [command, message, action] : {std::tuple{"-o", "\nStopping ", "stop"},
                                                   std::tuple{"-r", "\nRestarting ", "restart"}}) {
        SCOPED_TRACE(std::string(command) + " when stopped");
        const Ran r = twkservice4({command});
        expectFailed(r, message + base + "\n",
                     "Failed to " + std::string(action) + " " + base + ": " + systemText(ERROR_SERVICE_NOT_ACTIVE));
        EXPECT_EQ(status(s.h).dwCurrentState, DWORD{SERVICE_STOPPED});
    }
    CloseServiceHandle(s.h);  // a handle held keeps a deleted service registered
    s.h = nullptr;
    {
        SCOPED_TRACE("-u");
        const Ran r = twkservice4({"-u"});
        expectDone(r, "\nUninstalling " + base + "\n");
        // Uninstall removes both the service and its event-log source key.
        EXPECT_FALSE(registered(base));
        EXPECT_FALSE(keyExists(applicationKey + L"\\" + widen(base)));
        EXPECT_EQ(readBytes(configFile()), configBytes);  // the configuration file stays
    }
    {
        SCOPED_TRACE("-u again");
        const Ran r = twkservice4({"-u"});
        // A second uninstall fails with "is not installed".
        expectFailed(r, "\nUninstalling " + base + "\n",
                     "Failed to uninstall " + base + ": service " + base + " is not installed");
    }
}

TEST_F(ServiceCommands, TheServiceRunsThePerlChildWithTheConfiguredValues) {
    // A service has the service manager's environment, not the test's: the
    // fake perl takes its settings from the file beside it.
    const std::wstring record = root + L"\\record.txt";
    // FAKE_PERL_SLEEP_MS keeps the child alive for 600000 ms, so only the service's stop or
    // restart can end it within the test.
    std::ofstream(fs::path(root + L"\\fake-perl.env"), std::ios::binary)
        << "FAKE_PERL_RECORD=" << narrow(record) << "\nFAKE_PERL_SLEEP_MS=600000\n";
    const std::string extra = "start=PT10M&league-keys=a b";
    ASSERT_EQ(twkservice4({"-i", "-c", "prod", "-x", extra}).exitCode, 0u);

    const ScHandle m = manager();
    const ScHandle s(OpenServiceW(m.h, widen(base).c_str(), SERVICE_QUERY_STATUS));
    // The child of the running service, once it has recorded its arguments.
    const auto child = [&]() -> DWORD {
        EXPECT_TRUE(waitForState(s.h, SERVICE_RUNNING));
        std::vector<DWORD> children;
        EXPECT_TRUE(waitFor(
            [&] {
                children = perlChildren(status(s.h).dwProcessId);
                return !children.empty() && readBytes(record) != "(no file)";
            },
            20s));
        // Returns 0 when not exactly one child was found, and each caller asserts that the result
        // is not 0.
        if (children.size() != 1) return 0;
        started.push_back(children[0]);
        const std::string arguments = quote("-c") + "\narg " + quote("prod") + "\narg " + quote("-x") + "\narg " +
                                      quote(extra) + "\n";
        EXPECT_NE(readBytes(record).find("\narg " + arguments + "cwd "), std::string::npos) << readBytes(record);
        return children[0];
    };

    ASSERT_EQ(twkservice4({"-s"}).exitCode, 0u);
    const DWORD first = child();
    ASSERT_NE(first, 0u);
    const HANDLE firstProcess = OpenProcess(SYNCHRONIZE, FALSE, first);
    // Removing the record makes the next child() wait for the new child's record rather than find
    // the old file.
    fs::remove(fs::path(record));
    ASSERT_EQ(twkservice4({"-r"}).exitCode, 0u);
    // The restart must end the first child within 20 s.
    EXPECT_EQ(WaitForSingleObject(firstProcess, 20000), WAIT_OBJECT_0);
    CloseHandle(firstProcess);
    const DWORD second = child();
    ASSERT_NE(second, 0u);
    EXPECT_NE(second, first);

    const HANDLE secondProcess = OpenProcess(SYNCHRONIZE, FALSE, second);
    ASSERT_EQ(twkservice4({"-o"}).exitCode, 0u);
    EXPECT_EQ(status(s.h).dwCurrentState, DWORD{SERVICE_STOPPED});
    EXPECT_EQ(WaitForSingleObject(secondProcess, 20000), WAIT_OBJECT_0);  // the child is gone
    CloseHandle(secondProcess);
}

// The tag counts beside -u, and install goes first.
TEST_F(ServiceCommands, TaggedInstallAndUninstall) {
    const std::string tagged = base + "-x";
    // Both -i and -u are given with a tag. The install runs and nothing is uninstalled, and only
    // the tagged name is registered.
    const Ran installed = twkservice4({"-i", "-u", "-t", "x"});
    expectDone(installed, tagMessage + installBanner(tagged));
    ASSERT_EQ(installed.exitCode, 0u);
    expectRegistered(tagged);
    EXPECT_FALSE(registered(base));
    // Without -c or -x the config file holds the default configuration and empty extra arguments.
    EXPECT_EQ(readBytes(configFile(tagged)), "[parameters]\nconfig=tidewick\nextra-args=\n");

    const Ran removed = twkservice4({"-u", "-t", "x"});
    // The tag message comes first here too, followed by the uninstall line for the tagged name.
    expectDone(removed, tagMessage + "\nUninstalling " + tagged + "\n");
    EXPECT_FALSE(registered(tagged));
    EXPECT_FALSE(keyExists(applicationKey + L"\\" + widen(tagged)));
}

TEST_F(ServiceCommands, AnEventLogSourceLeftBehindFailsTheInstallAndDeletesTheServiceAgain) {
    const std::wstring source = applicationKey + L"\\" + widen(base);
    // A leftover event-log source key, holding one value of its own, blocks the install.
    setString(source, L"Old", L"kept");
    const Ran r = twkservice4({"-i"});
    expectFailed(r, installBanner(base),
                 "Failed to install " + base + ": InstallAsEventCreate() failed: " + narrow(applicationKey) + "\\" +
                     base + " registry key already exists");
    // The service that install created must be deleted again. This is polled for up to 10 s rather
    // than checked once.
    EXPECT_TRUE(waitFor([] { return !registered(base); }, 10s));
    // The failed install leaves the leftover key exactly as it was, and writes no config file.
    EXPECT_EQ(values(source), (std::vector<Value>{{"Old", REG_SZ, "kept"}}));
    EXPECT_EQ(readBytes(configFile()), "(no file)");
}

TEST_F(ServiceCommands, AConfigurationFileNotWrittenLeavesTheServiceRegistered) {
    // A directory in the config file's place makes opening the file fail with access denied.
    fs::create_directory(fs::path(configFile()));  // a directory where the file belongs
    const Ran r = twkservice4({"-i"});
    const std::string file = base + ".cfg";
    // This failure goes to stdout with the install banner, not to stderr in the fatal form. Its
    // exit code is still 1.
    EXPECT_EQ(r.out, installBanner(base) + "Problem saving config file at " + file + "  -  open " + file + ": " +
                         systemText(ERROR_ACCESS_DENIED) + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exitCode, 1u);
    // The registration from before the failed write stays in place.
    expectRegistered(base);
}

TEST_F(ServiceCommands, StopOfAServiceThatNeverReportsStoppedEndsAtTheLimit) {
    // The limit is 1500 ms, so the stop wait must end at 1600 ms at the earliest.
    setString(controlKey, L"WaitToKillServiceTimeout", L"1500");
    killTimeoutSet = true;
    {
        const ScHandle m = manager();
        // A separate executable is registered under the base name and quoted the way install
        // quotes paths. It is started directly through the service manager, bypassing the program
        // under test.
        const std::wstring path = L"\"" + fromEnvironment("TWK_STUBBORN_SERVICE") + L"\"";
        const ScHandle s(CreateServiceW(m.h, widen(base).c_str(), widen(base).c_str(), SERVICE_ALL_ACCESS,
                                        SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                        path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
        ASSERT_NE(s.h, nullptr) << GetLastError();
        ASSERT_TRUE(StartServiceW(s.h, 0, nullptr)) << GetLastError();
        ASSERT_TRUE(waitForState(s.h, SERVICE_RUNNING));
        // Recorded so TearDown ends it, since it never stops on its own.
        started.push_back(status(s.h).dwProcessId);
    }
    const Ran r = twkservice4({"-o"});
    expectDone(r, "\nStopping " + base + "\n");
    EXPECT_GE(r.took, 1600ms);  // the limit and 100 ms, not earlier
    EXPECT_LT(r.took, 15s);     // the registry's limit, not the default
    const ScHandle m = manager();
    const ScHandle s(OpenServiceW(m.h, widen(base).c_str(), SERVICE_QUERY_STATUS));
    // Still stop pending, since the command gave up at the limit and returned without an error.
    EXPECT_EQ(status(s.h).dwCurrentState, DWORD{SERVICE_STOP_PENDING});
}

}  // namespace
}  // namespace twk::test
