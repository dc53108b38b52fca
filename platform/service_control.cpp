#include "service_control.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <thread>

#include "service_control_system.h"
#include "service_host.h"
#include "support/format.h"

namespace twk::platform {

namespace {

using std::chrono::milliseconds;

const std::string eventLogApplication = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application";
const std::string controlKey = "SYSTEM\\CurrentControlSet\\Control";

constexpr std::uint32_t ownProcess = 0x10;
constexpr std::uint32_t autoStart = 2;
constexpr std::uint32_t errorNormal = 1;

constexpr milliseconds defaultKillTimeout{20000};
constexpr milliseconds beyondKillTimeout{100};
constexpr milliseconds queryInterval{50};

template <typename T>
std::unexpected<Error> failure(const Result<T>& result) {
    return std::unexpected(result.error());
}

// The service manager starts the program by this path with no arguments: a
// blank or a tab would split it.
std::string registeredPath(const std::string& path) {
    return path.find_first_of(" \t") == std::string::npos ? path : "\"" + path + "\"";
}

// An optional sign and decimal digits, nothing else; none when out of range.
std::optional<long long> wholeNumber(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    const unsigned long long limit =
        static_cast<unsigned long long>(std::numeric_limits<long long>::max()) + (negative ? 1 : 0);
    unsigned long long n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const unsigned digit = static_cast<unsigned>(c - '0');
        if (n > (limit - digit) / 10) return std::nullopt;
        n = n * 10 + digit;
    }
    return negative ? static_cast<long long>(0 - n) : static_cast<long long>(n);
}

// The system's service kill time-out, in milliseconds.
milliseconds killTimeout(ControlSystem& system) {
    const Result<std::unique_ptr<RegistryKey>> key = system.openKey(controlKey, keyRead);
    if (!key) return defaultKillTimeout;
    const Result<std::string> value = (*key)->readString("WaitToKillServiceTimeout");
    if (!value) return defaultKillTimeout;
    const std::optional<long long> ms = wholeNumber(*value);
    return ms ? milliseconds(*ms) : defaultKillTimeout;
}

// `span` after `from` (before it when negative), held within the clock's range.
milliseconds later(milliseconds from, milliseconds span) {
    if (span > milliseconds::zero() && from > milliseconds::max() - span) return milliseconds::max();
    if (span < milliseconds::zero() && from < milliseconds::min() - span) return milliseconds::min();
    return from + span;
}

// The stop control, then the wait for stopped, which ends at the limit all the
// same. The limit counts from right after the control, whatever the queries
// cost: each query comes 50 ms after the one before began (at once when that
// one took longer), the first 50 ms after the control, and none once the limit
// has passed.
Result<> stopAndWait(ControlSystem& system, OpenedService& service) {
    const Result<std::uint32_t> state = service.stop();
    if (!state) return failure(state);
    const milliseconds setAt = system.now();
    const milliseconds deadline = later(later(setAt, killTimeout(system)), beyondKillTimeout);
    if (*state == Stopped) return {};
    for (milliseconds next = later(setAt, queryInterval); next <= deadline && system.now() < deadline;) {
        system.sleepUntil(next);
        next = later(system.now(), queryInterval);
        const Result<std::uint32_t> current = service.queryState();
        if (!current) return failure(current);
        if (*current == Stopped) return {};
    }
    system.sleepUntil(deadline);
    return {};
}

Result<> installAsEventCreate(ControlSystem& system, const std::string& name) {
    const Result<std::unique_ptr<RegistryKey>> application = system.openKey(eventLogApplication, keyCreateSubKey);
    if (!application) return failure(application);
    const Result<CreatedKey> source = (*application)->createSubKey(name, keySetValue);
    if (!source) return failure(source);
    if (source->existed) return fail(eventLogApplication + "\\" + name + " registry key already exists");
    RegistryKey& key = *source->key;
    if (Result<> set = key.setNumber("CustomSource", 1); !set) return set;
    if (Result<> set = key.setExpandableString("EventMessageFile", "%SystemRoot%\\System32\\EventCreate.exe"); !set)
        return set;
    return key.setNumber("TypesSupported", 7);  // error, warning and information
}

Result<> removeEventLogSource(ControlSystem& system, const std::string& name) {
    const Result<std::unique_ptr<RegistryKey>> application = system.openKey(eventLogApplication, keySetValue);
    if (!application) return failure(application);
    return (*application)->deleteSubKey(name);
}

Result<> install(ControlSystem& system, const ServiceRecord& record) {
    const Result<std::string> path = system.programPath();
    if (!path) return failure(path);
    const Result<std::unique_ptr<ServiceManagerConnection>> manager = system.connect();
    if (!manager) return failure(manager);
    if (const Result<std::unique_ptr<OpenedService>> existing = (*manager)->open(record.Name); existing)
        return fail("service " + record.Name + " already exists");

    const Result<std::unique_ptr<OpenedService>> service = (*manager)->create(
        {record.Name, record.DisplayName, ownProcess, autoStart, errorNormal, registeredPath(*path)});
    if (!service) return failure(service);
    if (Result<> described = (*service)->setDescription(record.Description); !described) return described;

    if (Result<> source = installAsEventCreate(system, record.Name); !source) {
        (void)(*service)->remove();  // its outcome is not looked at
        return fail("InstallAsEventCreate() failed: " + source.error().text);
    }
    return {};
}

Result<> uninstall(ControlSystem& system, const ServiceRecord& record) {
    const Result<std::unique_ptr<ServiceManagerConnection>> manager = system.connect();
    if (!manager) return failure(manager);
    const Result<std::unique_ptr<OpenedService>> service = (*manager)->open(record.Name);
    if (!service) return fail("service " + record.Name + " is not installed");
    if (Result<> removed = (*service)->remove(); !removed) return removed;
    if (Result<> source = removeEventLogSource(system, record.Name); !source)
        return fail("RemoveEventLogSource() failed: " + source.error().text);
    return {};
}

// Start, stop and restart: the opened service, and what is asked of it.
template <typename Step>
Result<> withService(ControlSystem& system, const ServiceRecord& record, Step step) {
    const Result<std::unique_ptr<ServiceManagerConnection>> manager = system.connect();
    if (!manager) return failure(manager);
    const Result<std::unique_ptr<OpenedService>> service = (*manager)->open(record.Name);
    if (!service) return failure(service);
    return step(**service);
}

Result<> perform(ControlSystem& system, const ServiceRecord& record, std::string_view action) {
    if (action == "install") return install(system, record);
    if (action == "uninstall") return uninstall(system, record);
    if (action == "start") return withService(system, record, [](OpenedService& s) { return s.start(); });
    if (action == "stop")
        return withService(system, record, [&system](OpenedService& s) { return stopAndWait(system, s); });
    if (action == "restart")
        return withService(system, record, [&system](OpenedService& s) -> Result<> {
            if (Result<> stopped = stopAndWait(system, s); !stopped) return stopped;
            return s.start();
        });
    return fail("unknown action " + std::string(action));
}

}  // namespace

milliseconds ControlSystem::now() {
    return std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

// In steps of a day at most: the system's clock counts in a finer unit, which
// a time far ahead would overflow.
void ControlSystem::sleepUntil(milliseconds time) {
    constexpr milliseconds step = std::chrono::hours(24);
    for (milliseconds t = now(); t < time; t = now()) std::this_thread::sleep_for(std::min(time - t, step));
}

Result<> control(ControlSystem& system, const Service& service, std::string_view action) {
    if (Result<> done = perform(system, service.record(), action); !done)
        return fail(format("Failed to %s %v: %v", {action, service.String(), done.error()}));
    return {};
}

Result<> Control(const Service& service, std::string_view action) {
    const std::unique_ptr<ControlSystem> system = systemControl();
    return control(*system, service, action);
}

}  // namespace twk::platform
