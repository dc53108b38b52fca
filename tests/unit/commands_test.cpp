// The service commands against a stand-in service manager and registry: which
// command runs, what it prints, what it returns for the fatal line, what the
// stand-in holds afterwards, and whether the configuration file was written.
#include "twkservice4/commands.h"

#include <gtest/gtest.h>

#include "fake_control_system.h"
#include "tests/helpers/install_banner.h"

namespace twk::svc {
namespace {

using platform::FakeControlSystem;
using platform::Running;
using platform::Stopped;

const std::string base = "TidewickQuelda4-perl";

using test::installBanner;

// One call to the write hook: the path and the configuration text it was given.
struct Written {
    std::string path;
    std::string text;
    bool operator==(const Written&) const = default;
};

class Commands : public testing::Test {
protected:
    FakeControlSystem system;
    platform::NoProgram program;
    std::string out;
    std::vector<std::string> steps;  // what was done, in order
    std::vector<Written> written;

    Result<> run(const OptionFields& options, const std::string& name = base) {
        const std::unique_ptr<platform::Service> service = platform::serviceNamed(name, program);
        const CommandEnvironment env{
            [this](std::string_view text) {
                out += text;
                steps.push_back("print");
            },
            [this](const platform::Service& s, std::string_view action) {
                steps.push_back(std::string(action));
                return platform::control(system, s, action);
            },
            [this](const Config& config, const std::string& path) {
                written.push_back({path, config.String()});
                steps.push_back("write");
            },
        };
        return runCommand(options, *service, env);
    }
};

// Builds options from letters: i install, u uninstall, s start, o stop, r restart. Other letters
// are ignored, and order does not matter, so "iu" sets both Install and Uninstall.
OptionFields flags(std::string_view which) {
    OptionFields o;
    for (const char c : which) {
        if (c == 'i') o.Install = true;
        if (c == 'u') o.Uninstall = true;
        if (c == 's') o.Start = true;
        if (c == 'o') o.Stop = true;
        if (c == 'r') o.Restart = true;
    }
    return o;
}

// Each row drops the first flag of the row above, so together they show that the first remaining
// flag in i, u, s, o, r order wins. With no flag nothing is printed or done, yet the run still
// succeeds.
TEST_F(Commands, TheFirstFlagInOrderChoosesTheOneCommand) {
    const struct {
        std::string flags;
        std::vector<std::string> steps;
        std::string out;
        std::uint32_t state;  // in which the command can succeed
    } cases[] = {
        {"iusor", {"print", "install", "write"}, installBanner(base, "tidewick", ""), Stopped},
        {"usor", {"print", "uninstall"}, "\nUninstalling " + base + "\n", Running},
        {"sor", {"print", "start"}, "\nStarting " + base + "\n", Stopped},
        {"or", {"print", "stop"}, "\nStopping " + base + "\n", Running},
        {"r", {"print", "restart"}, "\nRestarting " + base + "\n", Running},
        {"", {}, "", Running},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("flags " + c.flags);
        // Reset for each row, since the fixture lives across the whole table.
        system = FakeControlSystem{};
        out.clear();
        steps.clear();
        // Every command but install needs the service and its event-log source key in place;
        // install needs them absent.
        if (!c.flags.starts_with('i')) {
            system.services[base].state = c.state;
            system.registry[platform::applicationKey + "\\" + base];
        }
        system.stateAfterStop = Stopped;

        EXPECT_TRUE(run(flags(c.flags)));
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(out, c.out);
    }
}

// Install prints the banner with the name, configuration and extra arguments, writes name.cfg, and
// registers both the service and an event-log source under that name. An empty -c falls back to
// tidewick, values are kept byte for byte, and install beats uninstall for the name given.
TEST_F(Commands, InstallBannerAndConfigurationFile) {
    const struct {
        std::string label;
        OptionFields options;
        std::string name;
        std::string config;
        std::string extraArgs;
    } cases[] = {
        {"-i alone", flags("i"), base, "tidewick", ""},
        {"-c empty", {.Install = true, .Config = ""}, base, "tidewick", ""},
        {"-c and -x", {.Install = true, .Config = "prod", .ExtraArgs = "start=PT10M&league-keys=a b"}, base, "prod",
         "start=PT10M&league-keys=a b"},
        {"-x start=PT10M", {.Install = true, .ExtraArgs = "start=PT10M"}, base, "tidewick", "start=PT10M"},
        {"values unchanged", {.Install = true, .Config = " a;b ", .ExtraArgs = "\"q\" "}, base, " a;b ", "\"q\" "},
        {"-i -u -t x", flags("iu"), base + "-x", "tidewick", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        system = FakeControlSystem{};
        out.clear();
        written.clear();
        ASSERT_TRUE(run(c.options, c.name));
        EXPECT_EQ(out, installBanner(c.name, c.config, c.extraArgs));
        // The expected file text: the section header and both keys, each value copied unchanged.
        const std::string file = "[parameters]\nconfig=" + c.config + "\nextra-args=" + c.extraArgs + "\n";
        EXPECT_EQ(written, (std::vector<Written>{{c.name + ".cfg", file}}));
        EXPECT_EQ(system.registeredNames(), std::set<std::string>{c.name});
        EXPECT_EQ(system.eventSources(), std::set<std::string>{c.name});
    }
}

// Checks the banner's shape apart from the shared helper: 19 line feeds, an empty first line, the
// installing line, and a fixed closing note.
TEST_F(Commands, TheBannerForInstallAloneIsNineteenLines) {
    ASSERT_TRUE(run(flags("i")));
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 19);
    EXPECT_EQ(out.substr(0, 47), "\nInstalling service named TidewickQuelda4-perl\n");
    EXPECT_TRUE(out.ends_with("\n\n\nThis configuration file sets startup parameters for Tidewick\nfor this service.\n\n"));
}

// Every failure: its line, and what it leaves behind.
TEST_F(Commands, FailuresAndWhatTheyLeave) {
    // Registry key of this service's event-log source, below the application key.
    const std::string sourceKey = platform::applicationKey + "\\" + base;
    const std::string denied = "Access is denied.";
    using Setup = std::function<void(FakeControlSystem&)>;
    const Setup registered = [&](FakeControlSystem& s) {
        s.services[base];
        s.registry[sourceKey] = {{"CustomSource", "REG_DWORD", "1"}};
    };
    const Setup running = [&](FakeControlSystem& s) {
        registered(s);
        s.services[base].state = Running;
    };
    const auto failing = [](std::string call, std::string text, Setup before = nullptr) -> Setup {
        return [=](FakeControlSystem& s) {
            if (before) before(s);
            s.failing[call] = text;
        };
    };
    // A source key with a value of its own, which a failed install must leave exactly as it was.
    const Setup leftSource = [&](FakeControlSystem& s) { s.registry[sourceKey] = {{"Old", "REG_SZ", "kept"}}; };
    const std::vector<FakeControlSystem::Value> oldValues{{"Old", "REG_SZ", "kept"}};
    struct Case {
        std::string label;
        std::string flags;
        Setup setup;
        std::string error;
        std::set<std::string> services;  // registered afterwards
        std::set<std::string> sources;   // event-log sources afterwards
        // Checked only when services is not empty.
        std::uint32_t state = Stopped;   // of a service still registered
    };
    const std::string install = "Failed to install " + base + ": ";
    const std::string eventCreate = install + "InstallAsEventCreate() failed: ";
    // An install failing at the description keeps the created service, while one failing at a
    // later event-log value removes the service but keeps the source. When that removal also
    // fails, the first error is reported and the service stays. Uninstall removes the service
    // before the source, so a source failure leaves no service. A refused open reads as not
    // installed. A failed query leaves a running service StopPending.
    const Case cases[] = {
        {"install: own path", "i", failing("programPath", "The file name is too long."),
         install + "The file name is too long.", {}, {}},
        {"install: connection", "i", failing("connect", denied), install + denied, {}, {}},
        {"install: already registered", "i", registered, install + "service " + base + " already exists", {base},
         {base}},
        {"install: creation", "i", failing("create", "The name is already in use as either a service name."),
         install + "The name is already in use as either a service name.", {}, {}},
        {"install: description", "i", failing("describe", denied), install + denied, {base}, {}},
        {"install: event-log source left behind", "i", leftSource,
         eventCreate + platform::applicationKey + "\\" + base + " registry key already exists", {}, {base}},
        {"install: event-log key not opened", "i", failing("openKey " + platform::applicationKey, denied),
         eventCreate + denied, {}, {}},
        {"install: event-log source not created", "i", failing("createSubKey", denied), eventCreate + denied, {}, {}},
        {"install: a later value", "i", failing("set TypesSupported", denied), eventCreate + denied, {}, {base}},
        {"install: the deletion after it fails too", "i",
         failing("remove", denied, failing("createSubKey", "The configuration registry key is invalid.")),
         eventCreate + "The configuration registry key is invalid.", {base}, {}},
        {"uninstall: connection", "u", failing("connect", denied, registered), "Failed to uninstall " + base + ": " + denied,
         {base}, {base}},
        {"uninstall: not registered", "u", nullptr,
         "Failed to uninstall " + base + ": service " + base + " is not installed", {}, {}},
        {"uninstall: open refused", "u", failing("open", denied, registered),
         "Failed to uninstall " + base + ": service " + base + " is not installed", {base}, {base}},
        {"uninstall: deletion refused", "u", failing("remove", denied, registered),
         "Failed to uninstall " + base + ": " + denied, {base}, {base}},
        {"uninstall: no event-log source", "u", [](FakeControlSystem& s) { s.services[base]; },
         "Failed to uninstall " + base + ": RemoveEventLogSource() failed: " + platform::noSuchKey, {}, {}},
        {"uninstall: event-log key not opened", "u", failing("openKey " + platform::applicationKey, denied, registered),
         "Failed to uninstall " + base + ": RemoveEventLogSource() failed: " + denied, {}, {base}},
        {"start: not registered", "s", nullptr, "Failed to start " + base + ": " + platform::noSuchService, {}, {}},
        {"start: refused", "s", running, "Failed to start " + base + ": " + platform::alreadyRunning, {base}, {base},
         Running},
        {"stop: not running", "o", registered, "Failed to stop " + base + ": " + platform::notActive, {base}, {base}},
        {"stop: a failed query", "o", failing("query", denied, running), "Failed to stop " + base + ": " + denied,
         {base}, {base}, platform::StopPending},
        {"restart: not running", "r", registered, "Failed to restart " + base + ": " + platform::notActive, {base},
         {base}},
        {"restart: a failed query", "r", failing("query", denied, running), "Failed to restart " + base + ": " + denied,
         {base}, {base}, platform::StopPending},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        system = FakeControlSystem{};
        if (c.setup) c.setup(system);
        // Copies the source key's values before the run, so the check at the end can show that an
        // existing source was not changed.
        const auto before = system.registry.find(sourceKey) == system.registry.end()
                                ? std::nullopt
                                : std::optional(system.registry.at(sourceKey));
        out.clear();
        steps.clear();
        written.clear();

        const Result<> done = run(flags(c.flags));
        // Every row must fail.
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error().text, c.error);
        EXPECT_EQ(system.registeredNames(), c.services);
        EXPECT_EQ(system.eventSources(), c.sources);
        if (!c.services.empty()) {
            EXPECT_EQ(system.services.at(base).state, c.state);
        }
        EXPECT_TRUE(written.empty());  // no configuration file
        // A failure prints nothing of its own: the one print is the opening line, made before any
        // control step.
        EXPECT_EQ(std::count(steps.begin(), steps.end(), "print"), 1);  // the banner or message, nothing after
        EXPECT_EQ(steps.front(), "print");
        EXPECT_EQ(system.openHandles, 0);
        // A source found in place is never changed by a failure.
        if (before && system.registry.contains(sourceKey)) {
            EXPECT_EQ(system.registry.at(sourceKey), *before);
        }
    }
}

// Uninstall neither queries nor stops a running service first, and removes only its own event-log
// source, leaving another below the same key.
TEST_F(Commands, UninstallRemovesTheServiceAndItsSourceOnly) {
    system.services[base].state = Running;  // not stopped first
    system.registry[platform::applicationKey + "\\" + base];
    system.registry[platform::applicationKey + "\\Other"];
    ASSERT_TRUE(run(flags("u")));
    EXPECT_EQ(system.registeredNames(), std::set<std::string>{});
    EXPECT_EQ(system.eventSources(), std::set<std::string>{"Other"});
    EXPECT_TRUE(system.queries.empty());
}

}  // namespace
}  // namespace twk::svc
