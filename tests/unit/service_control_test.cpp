// The control operation's registration and stop wait against a stand-in
// service manager, registry and clock.
#include <gtest/gtest.h>

#include <optional>

#include "fake_control_system.h"

namespace twk::platform {
namespace {

const std::string name = "TidewickQuelda4-perl";

// Fixture for the control operation. Google Test builds a new instance for each test, so each test
// starts with an empty fake system. The service is built from `name` around a NoProgram.
class Control : public testing::Test {
protected:
    FakeControlSystem system;
    NoProgram program;
    // `program` is declared before `service`, and members are initialized in declaration order, so
    // `program` exists by the time serviceNamed receives it.
    std::unique_ptr<Service> service = serviceNamed(name, program);

    // This works on the fixture's own `system`. Tests that need several independent fakes call
    // control() directly with a fresh FakeControlSystem.
    Result<> run(std::string_view action) { return control(system, *service, action); }
};

TEST_F(Control, InstallRegistersTheServiceAndItsEventLogSource) {
    // Each case pairs the path the fake reports for the running program with the binary path
    // install must register. The plain path goes in as it is. The one with a blank ("Program
    // Files") and the one with a tab (the `\t` escape) are wrapped in double quotes.
    const struct {
        std::string path;
        std::string registered;
    } cases[] = {
        {"C:\\Tidewick\\service\\twkservice4.exe", "C:\\Tidewick\\service\\twkservice4.exe"},
        {"C:\\Program Files\\Tidewick\\twkservice4.exe", "\"C:\\Program Files\\Tidewick\\twkservice4.exe\""},
        {"C:\\Tide\twick\\twkservice4.exe", "\"C:\\Tide\twick\\twkservice4.exe\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // A fresh fake for each case, so each install meets no earlier registration and exactly
        // one name ends up registered.
        FakeControlSystem fresh;
        fresh.path = c.path;
        ASSERT_TRUE(control(fresh, *service, "install"));
        ASSERT_EQ(fresh.registeredNames(), std::set<std::string>{name});
        const FakeControlSystem::Registered& r = fresh.services.at(name);
        EXPECT_EQ(r.settings.displayName, name);
        EXPECT_EQ(r.settings.serviceType, 0x10u);
        EXPECT_EQ(r.settings.startType, 2u);
        EXPECT_EQ(r.settings.errorControl, 1u);
        EXPECT_EQ(r.settings.binaryPath, c.registered);
        EXPECT_EQ(r.description, "A TidewickQuelda that uses installed perl.");
        EXPECT_EQ(r.state, Stopped);  // install does not start it
        const std::vector<FakeControlSystem::Value> values{
            {"CustomSource", "REG_DWORD", "1"},
            {"EventMessageFile", "REG_EXPAND_SZ", "%SystemRoot%\\System32\\EventCreate.exe"},
            {"TypesSupported", "REG_DWORD", "7"},
        };
        // Comparing the vectors makes the order count as well as the contents: the source key
        // under applicationKey must hold exactly these three values in this order.
        EXPECT_EQ(fresh.registry.at(applicationKey + "\\" + name), values);
        // The fake counts handles opened and not yet closed. Zero means every handle install
        // opened was closed again.
        EXPECT_EQ(fresh.openHandles, 0);
    }
}

// The stop wait: the limit from the registry, a query every 50 ms from 50 ms
// on, and an end at the limit plus 100 ms at the latest.
TEST_F(Control, StopWait) {
    // Query times 50, 100, ... up to `last` inclusive. For example, every50(150) gives {50, 100,
    // 150}, every50(99) gives only {50}, and every50(5100) gives 102 entries.
    const auto every50 = [](long long last) {
        std::vector<milliseconds> times;
        for (long long t = 50; t <= last; t += 50) times.push_back(milliseconds(t));
        return times;
    };
    // `end` is the time the wait ends, counted from the stop control. `queries` lists when each
    // status query happens. The cases that expect the wait to run to its end use -1 for
    // queriesUntilStopped.
    struct Case {
        std::string label;
        std::optional<FakeControlSystem::Value> timeout;  // none: the value is absent
        std::uint32_t stateAfterStop;
        int queriesUntilStopped;
        bool queryFails;
        long long end;
        std::vector<milliseconds> queries;
    };
    const auto value = [](std::string text) { return FakeControlSystem::Value{"WaitToKillServiceTimeout", "REG_SZ", text}; };
    // "5000" and "+5000" both give a limit of 5000, so the wait ends at 5100. "-1" ends at 99
    // after one query at 50. Every unusable value (trailing letters, empty, absent, a DWORD
    // instead of a string, too large) ends at 20100, so all of them fall back to the same 20000 ms
    // limit.
    const Case cases[] = {
        {"5000", value("5000"), StopPending, -1, false, 5100, every50(5100)},
        {"+5000", value("+5000"), StopPending, -1, false, 5100, every50(5100)},
        {"-1", value("-1"), StopPending, -1, false, 99, every50(99)},
        {"12abc", value("12abc"), StopPending, -1, false, 20100, every50(20100)},
        {"empty", value(""), StopPending, -1, false, 20100, every50(20100)},
        {"absent", std::nullopt, StopPending, -1, false, 20100, every50(20100)},
        {"not a string", FakeControlSystem::Value{"WaitToKillServiceTimeout", "REG_DWORD", "5000"}, StopPending, -1,
         false, 20100, every50(20100)},
        {"out of range", value("99999999999999999999"), StopPending, -1, false, 20100, every50(20100)},
        {"stopped by the control", value("5000"), Stopped, -1, false, 0, {}},
        {"stopped at the third query", value("5000"), StopPending, 3, false, 150, every50(150)},
        {"a failed query", value("5000"), StopPending, -1, true, 50, every50(50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FakeControlSystem s;
        s.services[name].state = Running;
        // Only cases that carry a value write the control key, so "absent" leaves the registry
        // without WaitToKillServiceTimeout.
        if (c.timeout) s.registry[controlKey] = {*c.timeout};
        s.stateAfterStop = c.stateAfterStop;
        s.queriesUntilStopped = c.queriesUntilStopped;
        if (c.queryFails) s.failing["query"] = "The handle is invalid.";
        s.time = milliseconds(1000);  // the wait counts from the stop control, not from zero

        const Result<> stopped = control(s, *service, "stop");
        if (c.queryFails) {
            // With a failing query the wait stops at the first query (50 ms) and reports the
            // query's error inside the stop failure.
            EXPECT_EQ(stopped.error().text, "Failed to stop " + name + ": The handle is invalid.");
        } else {
            EXPECT_TRUE(stopped) << stopped.error().text;
        }
        // Only the fake clock moves. For "5000" it must read 1000 + 5100 = 6100 ms when control()
        // returns, and for "stopped by the control" it must still read 1000.
        EXPECT_EQ(s.time, milliseconds(1000 + c.end));
        std::vector<milliseconds> expected;
        // The expected times are relative to the stop control, so they are shifted by the 1000 ms
        // the clock starts at.
        for (const milliseconds t : c.queries) expected.push_back(t + milliseconds(1000));
        EXPECT_EQ(s.queries, expected);
        EXPECT_EQ(s.openHandles, 0);
    }
}

// Queries that take their time, and a slow registry: the wait still ends at the
// limit counted from right after the stop control, or within one query after it.
TEST_F(Control, StopWaitEndsAtTheLimitWhateverTheQueriesCost) {
    const struct {
        long long queryTakes;
        long long openKeyTakes;
    } cases[] = {{0, 0}, {49, 0}, {51, 0}, {100, 0}, {500, 0}, {3000, 0}, {0, 300}, {100, 25000}};
    for (const auto& c : cases) {
        SCOPED_TRACE("a query takes " + std::to_string(c.queryTakes) + " ms, the registry " +
                     std::to_string(c.openKeyTakes) + " ms");
        FakeControlSystem s;
        s.services[name].state = Running;
        s.queryTakes = milliseconds(c.queryTakes);
        s.openKeyTakes = milliseconds(c.openKeyTakes);
        s.time = milliseconds(1000);
        // The registry read is not added to the deadline: the limit runs from the stop control, so
        // a slow registry eats into it.
        const milliseconds deadline(1000 + 20100);

        ASSERT_TRUE(control(s, *service, "stop"));
        // A registry read of 25000 ms is already past 21100 when the wait could begin. The wait
        // then returns with the clock at 1000 + 25000 and makes no query.
        if (c.openKeyTakes >= 20100) {  // no query once the limit has passed
            EXPECT_EQ(s.time, milliseconds(1000 + c.openKeyTakes));
            EXPECT_TRUE(s.queries.empty());
            continue;
        }
        EXPECT_GE(s.time, deadline);
        // A query started just before the deadline may run past it by at most its own cost. With
        // queryTakes 3000 the end lies within 21100..24100.
        EXPECT_LE(s.time, deadline + milliseconds(c.queryTakes));
        ASSERT_FALSE(s.queries.empty());
        // The first query comes 50 ms after the stop, or right after the registry read when that
        // took longer. With openKeyTakes 300 it comes at 1300 rather than 1050.
        EXPECT_EQ(s.queries.front(), std::max(milliseconds(1050), milliseconds(1000 + c.openKeyTakes)));
        EXPECT_LE(s.queries.back(), deadline);
        // Every 50 ms, or right after the last query when it took longer.
        for (std::size_t i = 1; i < s.queries.size(); ++i) {
            // Gaps must equal max(50, queryTakes) exactly: 49 gives 50, 51 gives 51, and 100 gives
            // 100.
            const milliseconds gap = s.queries[i] - s.queries[i - 1];
            EXPECT_GE(gap, std::max(milliseconds(50), milliseconds(c.queryTakes))) << "query " << i;
            EXPECT_LE(gap, std::max(milliseconds(50), milliseconds(c.queryTakes))) << "query " << i;
        }
    }
}

// The limit is 400 ms and the service never leaves Running, so the stop wait ends at 400 + 100 =
// 500 on the fixture's clock, which starts at zero. Restart still asks for the start, and the
// start's refusal becomes the restart error.
TEST_F(Control, RestartAfterTheLimitAsksForTheStartAndReportsItsRefusal) {
    system.services[name].state = Running;
    system.registry[controlKey] = {{"WaitToKillServiceTimeout", "REG_SZ", "400"}};
    const Result<> restarted = run("restart");
    EXPECT_EQ(system.time, milliseconds(500));
    EXPECT_EQ(restarted.error().text, "Failed to restart " + name + ": " + alreadyRunning);
}

// The service reports Stopped at the second query, so the wait sees queries at 50 and 100 only.
// Then the start brings it back to Running.
TEST_F(Control, RestartStopsWaitsAndStarts) {
    system.services[name].state = Running;
    system.queriesUntilStopped = 2;
    ASSERT_TRUE(run("restart"));
    EXPECT_EQ(system.queries, (std::vector<milliseconds>{milliseconds(50), milliseconds(100)}));
    EXPECT_EQ(system.services.at(name).state, Running);
    EXPECT_EQ(system.openHandles, 0);
}

}  // namespace
}  // namespace twk::platform
