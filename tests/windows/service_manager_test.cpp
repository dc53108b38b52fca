// The service program under Wine's real service manager, in an installation
// whose root holds a blank: registered, started (perl runs), interrogated and
// stopped (perl is ended), then removed again. The program under test is the
// test build whose interactive test answers "service".
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/helpers/temp_dir.h"
#include "tests/windows/services.h"

namespace {

const wchar_t* const serviceName = L"TidewickQuelda4-perl";

struct Handle {
    SC_HANDLE h = nullptr;
    ~Handle() {
        if (h != nullptr) CloseServiceHandle(h);
    }
};

// Removes the service whatever the test's outcome.
struct Registration {
    SC_HANDLE service;
    ~Registration() {
        SERVICE_STATUS s;
        ControlService(service, SERVICE_CONTROL_STOP, &s);
        DeleteService(service);
    }
};

namespace fs = std::filesystem;

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Waits until a file holds `text`; false at the deadline.
bool waitForFile(const fs::path& file, const std::string& text, std::chrono::seconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (readAll(file).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// <scratch>\inst root: svc\<program>, Tidewick\twk.pl, and the
// fake perl.exe with its settings beside it (a service does not get the test's
// environment). Removed with the object.
struct Installation {
    Installation() {
        fs::create_directories(root / "svc");
        fs::create_directories(root / "Tidewick");
        std::ofstream(root / "Tidewick" / "twk.pl").put('\n');
        fs::copy_file(std::getenv("TWK_PROGRAM_AS_SERVICE"), program(), fs::copy_options::overwrite_existing);
        fs::copy_file(std::getenv("TWK_FAKE_PERL"), root / "perl.exe", fs::copy_options::overwrite_existing);
        std::ofstream(root / "fake-perl.env", std::ios::binary)
            << "FAKE_PERL_RECORD=" << record().string() << "\nFAKE_PERL_PID=" << record().string()
            << ".pid\nFAKE_PERL_SLEEP_MS=60000\n";
    }
    fs::path program() const { return root / "svc" / "twkservice4.exe"; }
    fs::path record() const { return base / "record.txt"; }
    const twk::test::TempDir scratch;
    const fs::path base = scratch.path();
    const fs::path root = base / "inst root";
};

// The escaped form the fake perl records.
std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (const char c : s) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

SERVICE_STATUS_PROCESS query(SC_HANDLE service) {
    SERVICE_STATUS_PROCESS s{};
    DWORD needed = 0;
    EXPECT_TRUE(QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&s), sizeof s, &needed));
    return s;
}

// Waits for the state the service manager reports, with a deadline.
bool waitForState(SC_HANDLE service, DWORD state, std::chrono::seconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (query(service).dwCurrentState != state) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

TEST(ServiceManager, StartInterrogateStop) {
    ASSERT_NE(std::getenv("TWK_PROGRAM_AS_SERVICE"), nullptr);
    ASSERT_NE(std::getenv("TWK_FAKE_PERL"), nullptr);
    const Installation inst;
    Handle manager{OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS)};
    ASSERT_NE(manager.h, nullptr);
    twk::test::removeService(twk::test::narrow(serviceName));  // left behind by a killed earlier run

    const std::wstring path = L"\"" + inst.program().wstring() + L"\"";
    Handle service{CreateServiceW(manager.h, serviceName, serviceName, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                  SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, path.c_str(), nullptr, nullptr, nullptr,
                                  nullptr, nullptr)};
    ASSERT_NE(service.h, nullptr) << GetLastError();
    Registration registration{service.h};

    ASSERT_TRUE(StartServiceW(service.h, 0, nullptr)) << GetLastError();
    ASSERT_TRUE(waitForState(service.h, SERVICE_RUNNING, std::chrono::seconds(20)));
    const SERVICE_STATUS_PROCESS running = query(service.h);
    EXPECT_EQ(running.dwServiceType, DWORD{SERVICE_WIN32_OWN_PROCESS});
    EXPECT_EQ(running.dwControlsAccepted, DWORD{SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN});
    EXPECT_EQ(running.dwWin32ExitCode, 0u);

    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, running.dwProcessId);
    ASSERT_NE(process, nullptr);

    // Perl runs from the root with the default options.
    ASSERT_TRUE(waitForFile(inst.record(), "stdin", std::chrono::seconds(20))) << readAll(inst.record());
    const std::string root = inst.root.string();
    EXPECT_EQ(readAll(inst.record()), "arg \"perl\"\narg \"-I\"\narg " + quoted(root) + "\narg " +
                                          quoted(root + "\\Tidewick\\twk.pl") + "\narg \"-c\"\narg \"tidewick\"\ncwd " +
                                          quoted(root) + "\nstdin eof\n");
    const fs::path pidFile = inst.record().string() + ".pid";
    ASSERT_TRUE(waitForFile(pidFile, "\n", std::chrono::seconds(20)));
    const DWORD perlId = static_cast<DWORD>(std::stoul(readAll(pidFile)));
    HANDLE perl = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, perlId);
    ASSERT_NE(perl, nullptr);

    SERVICE_STATUS status{};
    ASSERT_TRUE(ControlService(service.h, SERVICE_CONTROL_INTERROGATE, &status)) << GetLastError();
    EXPECT_EQ(query(service.h).dwCurrentState, DWORD{SERVICE_RUNNING});

    // The stop kills perl at once and waits out nothing.
    const auto stopAsked = std::chrono::steady_clock::now();
    ASSERT_TRUE(ControlService(service.h, SERVICE_CONTROL_STOP, &status)) << GetLastError();
    ASSERT_TRUE(waitForState(service.h, SERVICE_STOPPED, std::chrono::seconds(20)));
    EXPECT_LT(std::chrono::steady_clock::now() - stopAsked, std::chrono::seconds(5));
    EXPECT_EQ(WaitForSingleObject(perl, 5000), WAIT_OBJECT_0) << "perl outlived the service";
    DWORD perlCode = 259;
    GetExitCodeProcess(perl, &perlCode);
    EXPECT_EQ(perlCode, 1u);  // the kill's exit code
    CloseHandle(perl);
    const SERVICE_STATUS_PROCESS stopped = query(service.h);
    EXPECT_EQ(stopped.dwWin32ExitCode, 0u);
    EXPECT_EQ(stopped.dwServiceSpecificExitCode, 0u);

    // The process ends once it has reported stopped.
    EXPECT_EQ(WaitForSingleObject(process, 20000), WAIT_OBJECT_0);
    DWORD code = 259;
    GetExitCodeProcess(process, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(process);
}

}  // namespace
