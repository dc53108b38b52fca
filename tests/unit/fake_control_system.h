// A stand-in for the service manager, the registry and the clock that the
// control operation meets: what they hold, which calls fail, and how many
// handles are open.
#pragma once
#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/service_control_system.h"
#include "platform/service_host.h"

namespace twk::platform {

using std::chrono::milliseconds;

// Key below which eventSources looks for event-log sources. It is present in registry from the
// start, so openKey on it succeeds without any setup.
inline const std::string applicationKey = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application";
// Also present in registry from the start, with no values.
inline const std::string controlKey = "SYSTEM\\CurrentControlSet\\Control";

// Error texts the fakes return: open of an unregistered service, start when the state is not
// Stopped, stop when the state is Stopped, and an absent key or value.
inline const char* const noSuchService = "The specified service does not exist as an installed service.";
inline const char* const alreadyRunning = "An instance of the service is already running.";
inline const char* const notActive = "The service has not been started.";
inline const char* const noSuchKey = "The system cannot find the file specified.";

// Holds all the state in memory. Every fake connection, service and key keeps a reference to this
// object and reads or changes its maps directly, so the object must outlive every handle. Tests
// set its fields before the code runs and inspect them afterwards.
class FakeControlSystem : public ControlSystem {
public:
    // One registered service. create always resets it to an empty description and the Stopped
    // state.
    struct Registered {
        ServiceSettings settings;
        std::string description;
        std::uint32_t state = Stopped;
    };
    // A named value of a registry key; the defaulted == lets tests compare whole value lists.
    struct Value {
        std::string name;
        std::string type;  // "REG_DWORD", "REG_SZ" or "REG_EXPAND_SZ"
        std::string data;
        bool operator==(const Value&) const = default;
    };

    // What programPath returns unless "programPath" is in failing.
    std::string path = "C:\\Tidewick\\service\\twkservice4.exe";
    // Keyed by service name. FakeService finds its entry by name on every call, so after remove,
    // later calls on that handle throw std::out_of_range from at.
    std::map<std::string, Registered> services;
    // Maps a full key path to its values. A subkey is its own entry, named parent + "\\" + name,
    // and erasing a key leaves deeper entries in place.
    std::map<std::string, std::vector<Value>> registry{{applicationKey, {}}, {controlKey, {}}};
    // Calls that fail, with their text: "programPath", "connect", "open",
    // "create", "describe", "remove", "start", "stop", "query",
    // "openKey <path>", "createSubKey", "set <value name>", "deleteSubKey".
    std::map<std::string, std::string> failing;

    // The state that the stop control leaves; and after how many queries the
    // service reports stopped (never when negative).
    std::uint32_t stateAfterStop = StopPending;
    // queryState counts down only while this is positive and sets Stopped when it reaches zero.
    // For example, with 2 the first query returns stateAfterStop and the second returns Stopped;
    // with 0 or -1 the state never changes.
    int queriesUntilStopped = -1;

    // Changed only by FakeHandle; it is zero again once every connection, service and key has been
    // destroyed.
    int openHandles = 0;
    // The fake clock. It moves only by queryTakes, openKeyTakes and sleepUntil.
    milliseconds time{0};
    std::vector<milliseconds> queries;  // when each query came
    // How long a status query and the opening of a registry key take.
    milliseconds queryTakes{0};
    milliseconds openKeyTakes{0};

    Result<std::string> programPath() override {
        if (Result<> f = check("programPath"); !f) return std::unexpected(f.error());
        return path;
    }
    Result<std::unique_ptr<ServiceManagerConnection>> connect() override;
    Result<std::unique_ptr<RegistryKey>> openKey(const std::string& key, std::uint32_t) override;
    milliseconds now() override { return time; }
    // The clock never goes back: with time at 50 ms, sleepUntil(30 ms) leaves it at 50 ms.
    void sleepUntil(milliseconds t) override { time = std::max(time, t); }

    // Matches the exact call name. For openKey and set the name includes the argument after a
    // space, such as "set EventMessageFile".
    Result<> check(const std::string& call) const {
        if (auto f = failing.find(call); f != failing.end()) return fail(f->second);
        return {};
    }
    std::set<std::string> registeredNames() const {
        std::set<std::string> names;
        for (const auto& [name, _] : services) names.insert(name);
        return names;
    }
    // The event-log sources below the Application key.
    std::set<std::string> eventSources() const {
        std::set<std::string> names;
        // Adding "\\" leaves out the Application key itself. The rest of the path is kept whole,
        // so "...\\Application\\twk" yields "twk" and a deeper key keeps its inner backslashes.
        for (const auto& [key, _] : registry)
            if (key.starts_with(applicationKey + "\\")) names.insert(key.substr(applicationKey.size() + 1));
        return names;
    }
};

// Counts itself among the open handles while it lives.
class FakeHandle {
public:
    // Counts itself in at construction and out in the destructor. Copying is deleted, so each
    // object is counted exactly once.
    explicit FakeHandle(FakeControlSystem& system) : system_(system) { ++system_.openHandles; }
    ~FakeHandle() { --system_.openHandles; }
    FakeHandle(const FakeHandle&) = delete;
    FakeHandle& operator=(const FakeHandle&) = delete;

protected:
    FakeControlSystem& system_;
};

// One opened service. Every operation checks failing first, then works on the entry named name_.
class FakeService : public OpenedService, FakeHandle {
public:
    FakeService(FakeControlSystem& system, std::string name) : FakeHandle(system), name_(std::move(name)) {}

    Result<> setDescription(const std::string& description) override {
        if (Result<> f = system_.check("describe"); !f) return f;
        self().description = description;
        return {};
    }
    Result<> remove() override {
        if (Result<> f = system_.check("remove"); !f) return f;
        system_.services.erase(name_);
        return {};
    }
    Result<> start() override {
        if (Result<> f = system_.check("start"); !f) return f;
        // Only Stopped can start; Running and both pending states give alreadyRunning.
        if (self().state != Stopped) return fail(alreadyRunning);
        self().state = Running;
        return {};
    }
    Result<std::uint32_t> stop() override {
        if (Result<> f = system_.check("stop"); !f) return std::unexpected(f.error());
        if (self().state == Stopped) return fail(notActive);
        // The assignment both stores stateAfterStop and returns it as the stop result.
        return self().state = system_.stateAfterStop;
    }
    Result<std::uint32_t> queryState() override {
        // The query is recorded and the clock advanced before the failure check, so a failing
        // query still counts and still takes time.
        system_.queries.push_back(system_.time);
        system_.time += system_.queryTakes;
        if (Result<> f = system_.check("query"); !f) return std::unexpected(f.error());
        if (system_.queriesUntilStopped > 0 && --system_.queriesUntilStopped == 0) self().state = Stopped;
        return self().state;
    }

private:
    // at throws if the service has been removed in the meantime.
    FakeControlSystem::Registered& self() { return system_.services.at(name_); }
    std::string name_;
};

class FakeConnection : public ServiceManagerConnection, FakeHandle {
public:
    using FakeHandle::FakeHandle;
    Result<std::unique_ptr<OpenedService>> open(const std::string& name) override {
        if (Result<> f = system_.check("open"); !f) return std::unexpected(f.error());
        if (!system_.services.contains(name)) return fail(noSuchService);
        return std::make_unique<FakeService>(system_, name);
    }
    Result<std::unique_ptr<OpenedService>> create(const ServiceSettings& settings) override {
        if (Result<> f = system_.check("create"); !f) return std::unexpected(f.error());
        // Replaces an existing entry of the same name without complaint.
        system_.services[settings.name] = {settings, "", Stopped};
        return std::make_unique<FakeService>(system_, settings.name);
    }
};

class FakeKey : public RegistryKey, FakeHandle {
public:
    FakeKey(FakeControlSystem& system, std::string path) : FakeHandle(system), path_(std::move(path)) {}

    Result<CreatedKey> createSubKey(const std::string& name, std::uint32_t) override {
        if (Result<> f = system_.check("createSubKey"); !f) return std::unexpected(f.error());
        const std::string sub = path_ + "\\" + name;
        const bool existed = system_.registry.contains(sub);
        // operator[] adds the key with no values if it is absent and keeps the values if it
        // exists; existed tells the caller which case it was.
        system_.registry[sub];
        return CreatedKey{std::make_unique<FakeKey>(system_, sub), existed};
    }
    Result<> deleteSubKey(const std::string& name) override {
        if (Result<> f = system_.check("deleteSubKey"); !f) return f;
        // Erases only the exact path; a count of zero means the key was absent.
        if (system_.registry.erase(path_ + "\\" + name) == 0) return fail(noSuchKey);
        return {};
    }
    Result<> setNumber(const std::string& name, std::uint32_t value) override {
        return set({name, "REG_DWORD", std::to_string(value)});
    }
    Result<> setExpandableString(const std::string& name, const std::string& value) override {
        return set({name, "REG_EXPAND_SZ", value});
    }
    Result<std::string> readString(const std::string& name) override {
        // at throws if this key's path has been deleted since it was opened.
        for (const FakeControlSystem::Value& v : system_.registry.at(path_))
            if (v.name == name) {
                // A number value cannot be read as a string; string and expandable-string values
                // both can.
                if (v.type == "REG_DWORD") return fail("not a string");
                return v.data;
            }
        return fail(noSuchKey);
    }

private:
    // Replaces any value of the same name. The new value goes to the end, so replacing a value
    // changes the order of the list.
    Result<> set(const FakeControlSystem::Value& value) {
        if (Result<> f = system_.check("set " + value.name); !f) return f;
        std::vector<FakeControlSystem::Value>& values = system_.registry.at(path_);
        std::erase_if(values, [&](const auto& v) { return v.name == value.name; });
        values.push_back(value);
        return {};
    }
    std::string path_;
};

inline Result<std::unique_ptr<ServiceManagerConnection>> FakeControlSystem::connect() {
    if (Result<> f = check("connect"); !f) return std::unexpected(f.error());
    return std::make_unique<FakeConnection>(*this);
}

inline Result<std::unique_ptr<RegistryKey>> FakeControlSystem::openKey(const std::string& key, std::uint32_t) {
    // The clock advances even when the open then fails or finds no key.
    time += openKeyTakes;
    if (Result<> f = check("openKey " + key); !f) return std::unexpected(f.error());
    if (!registry.contains(key)) return fail(noSuchKey);
    return std::make_unique<FakeKey>(*this, key);
}

// The program's side of a service object, which the commands never call.
struct NoProgram : ServiceProgram {
    // Both do nothing and succeed.
    Result<> Start(Service&) override { return {}; }
    Result<> Stop(Service&) override { return {}; }
};

// Builds a service object whose name and display name are both name, with a fixed description.
inline std::unique_ptr<Service> serviceNamed(const std::string& name, ServiceProgram& program) {
    ServiceRecord record;
    record.Name = name;
    record.DisplayName = name;
    record.Description = "A TidewickQuelda that uses installed perl.";
    return std::move(*Service::create(record, program));
}

}  // namespace twk::platform
