// The service host against a stand-in service manager, and the two logger forms.
#include "platform/service_host.h"
#include "platform/log.h"
#include "platform/signals.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <unistd.h>
#endif

#include <condition_variable>
#include <future>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace twk::platform {
namespace {

// Takes the service manager's place. dispatch runs the host's serve function on its own thread and
// blocks until a Stopped status is reported. report records each status. nextControl hands out the
// queued control codes in order.
class FakeManager : public ServiceManager {
public:
    // A failed `connection` makes dispatch return that failure before `serve` is ever started.
    explicit FakeManager(std::vector<std::uint32_t> controls, Result<> connection = {})
        : controls_(controls.begin(), controls.end()), connection_(std::move(connection)) {}

    // dispatch can return before the host thread finishes, so the thread is joined here.
    // Destroying a still-joinable std::thread calls std::terminate.
    ~FakeManager() override {
        if (host_.joinable()) host_.join();
    }

    // Like the system's dispatcher, returns once stopped is reported, while
    // the host's own task may still be finishing.
    Result<> dispatch(const std::string& name, const std::function<void()>& serve) override {
        name_ = name;
        // Returning here starts no thread, so no status is reported and the program sees no calls.
        if (!connection_) return connection_;
        host_ = std::thread(serve);
        std::unique_lock lock(mutex_);
        // The predicate tolerates spurious wakeups and only lets dispatch return once the latest
        // report is Stopped. report() notifies after every push.
        stopped_.wait(lock, [this] { return !reports_.empty() && reports_.back().state == Stopped; });
        return {};
    }
    void report(const ServiceStatus& status) override {
        std::lock_guard lock(mutex_);
        reports_.push_back(status);
        stopped_.notify_all();
    }
    // This does not block. With the queue empty it records a test failure and returns ControlStop,
    // so the host ends instead of hanging.
    std::uint32_t nextControl() override {
        std::lock_guard lock(mutex_);
        if (controls_.empty()) {
            ADD_FAILURE() << "the host asked for more control requests than were sent";
            return ControlStop;
        }
        const std::uint32_t c = controls_.front();
        controls_.pop_front();
        return c;
    }
    // Lets the test queue a control while the host is running, for example from inside Stop.
    void send(std::uint32_t control) {
        std::lock_guard lock(mutex_);
        controls_.push_back(control);
    }
    // Returns a copy taken under the lock, because the host thread may still be appending.
    std::vector<ServiceStatus> reports() {
        std::lock_guard lock(mutex_);
        return reports_;
    }
    // Set by dispatch to the name the host passed, so tests can check which service name was
    // dispatched.
    std::string name_;

private:
    std::thread host_;
    std::mutex mutex_;
    std::condition_variable stopped_;
    std::deque<std::uint32_t> controls_;
    Result<> connection_;
    std::vector<ServiceStatus> reports_;
};

// Records the order of Start and Stop calls and returns preset results. `duringStop` runs inside
// Stop, before its result is returned.
struct FakeProgram : ServiceProgram {
    Result<> startResult;
    Result<> stopResult;
    std::function<void()> duringStop;
    std::vector<std::string> calls;
    Result<> Start(Service&) override {
        calls.push_back("Start");
        return startResult;
    }
    Result<> Stop(Service&) override {
        calls.push_back("Stop");
        if (duringStop) duringStop();
        return stopResult;
    }
};

// Expected status reports. The failure cases further down expect Stopped with nonzero third and
// fourth fields: the fourth is 1 when Start fails and 2 when Stop fails.
const ServiceStatus startPending{StartPending, 0, 0, 0};
const ServiceStatus running{Running, 5, 0, 0};
const ServiceStatus stopPending{StopPending, 0, 0, 0};
const ServiceStatus stopped{Stopped, 0, 0, 0};

struct HostRun {
    Result<> result;
    std::vector<ServiceStatus> reports;
    std::vector<std::string> calls;
    std::string name;
};

// Builds a service with the real name and an equal display name, then runs the host to completion.
// Because dispatch only returns after Stopped, the collected reports are complete.
HostRun host(FakeProgram& program, FakeManager& manager) {
    ServiceRecord record;
    record.Name = "TidewickQuelda4-perl";
    record.DisplayName = record.Name;
    auto service = Service::create(record, program);
    EXPECT_TRUE(service.has_value());
    HostRun r;
    r.result = runServiceHost(manager, **service);
    r.reports = manager.reports();
    r.calls = program.calls;
    r.name = manager.name_;
    return r;
}

TEST(ServiceHost, StatusReportsInOrder) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> controls;
        std::vector<ServiceStatus> reports;
    };
    // Every case ends with ControlStop so the host's control loop ends. Each interrogate adds one
    // more `running` report: two interrogates give three in all. The other listed codes add
    // nothing.
    const Case cases[] = {
        {"stop", {ControlStop}, {startPending, running, stopPending, stopped}},
        {"shutdown is a stop", {ControlShutdown}, {startPending, running, stopPending, stopped}},
        {"interrogate re-reports", {ControlInterrogate, ControlInterrogate, ControlStop},
         {startPending, running, running, running, stopPending, stopped}},
        {"others are ignored", {2, 3, 6, 16, 0x80, ControlStop}, {startPending, running, stopPending, stopped}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeProgram program;
        FakeManager manager(c.controls);
        const HostRun r = host(program, manager);
        EXPECT_TRUE(r.result.has_value());
        EXPECT_EQ(r.reports, c.reports);
        // Every successful run calls Start once and Stop once, in that order.
        EXPECT_EQ(r.calls, (std::vector<std::string>{"Start", "Stop"}));
        EXPECT_EQ(r.name, "TidewickQuelda4-perl");
    }
}

TEST(ServiceHost, InterrogateDuringStopIsNotAnswered) {
    FakeProgram program;
    FakeManager manager({ControlStop});
    // The interrogate is queued while Stop runs. The expected reports contain no extra `running`,
    // so the host must not answer controls once stopping has begun.
    program.duringStop = [&] { manager.send(ControlInterrogate); };
    const HostRun r = host(program, manager);
    EXPECT_EQ(r.reports, (std::vector<ServiceStatus>{startPending, running, stopPending, stopped}));
}

TEST(ServiceHost, CallbackFailures) {
    {
        FakeProgram program;
        program.startResult = fail("no start");
        // No controls are queued, so the host must not ask for one after Start fails. Otherwise
        // nextControl would record a failure.
        FakeManager manager({});
        const HostRun r = host(program, manager);
        ASSERT_FALSE(r.result.has_value());
        EXPECT_EQ(r.result.error().text, "no start");
        // Start's error comes back as the host's result, no Running is reported, and Stop is never
        // called.
        EXPECT_EQ(r.reports, (std::vector<ServiceStatus>{startPending, {Stopped, 0, 1066, 1}}));
        EXPECT_EQ(r.calls, std::vector<std::string>{"Start"});
    }
    {
        FakeProgram program;
        program.stopResult = fail("no stop");
        FakeManager manager({ControlStop});
        const HostRun r = host(program, manager);
        ASSERT_FALSE(r.result.has_value());
        EXPECT_EQ(r.result.error().text, "no stop");
        // Stop's failure still ends with a Stopped report, and its last field (2) tells it apart
        // from a Start failure (1).
        EXPECT_EQ(r.reports, (std::vector<ServiceStatus>{startPending, running, stopPending, {Stopped, 0, 1066, 2}}));
    }
}

TEST(ServiceHost, FailedConnectionNeverStarts) {
    FakeProgram program;
    FakeManager manager({}, fail("The service process could not connect to the service controller."));
    const HostRun r = host(program, manager);
    ASSERT_FALSE(r.result.has_value());
    EXPECT_EQ(r.result.error().text, "The service process could not connect to the service controller.");
    // With no connection the program is never started and nothing is reported.
    EXPECT_TRUE(r.reports.empty());
    EXPECT_TRUE(r.calls.empty());
}

TEST(ServiceHost, ServiceObjectNeedsAName) {
    FakeProgram program;
    // A record without Name cannot make a service. String() gives DisplayName when set, else Name:
    // first "a", then "b".
    EXPECT_FALSE(Service::create(ServiceRecord{}, program).has_value());
    ServiceRecord record;
    record.Name = "a";
    EXPECT_EQ((*Service::create(record, program))->String(), "a");
    record.DisplayName = "b";
    EXPECT_EQ((*Service::create(record, program))->String(), "b");
}

#ifndef _WIN32
// An interrupt that arrives while Start is still at work, once Start's own
// tasks have registered for it, reaches the console host too: it calls Stop.
TEST(ConsoleHost, AnInterruptDuringStartReachesTheHost) {
    // Start registers its own slot for the interrupt and sends SIGINT to the process. take() then
    // waits until the signal has been delivered, so the signal arrives before Start returns. The
    // host must still see it and call Stop.
    struct Program : ServiceProgram {
        OneSlot<int> own;
        bool stopped = false;
        Result<> Start(Service&) override {
            notify(own, {signalInterrupt});
            ::kill(::getpid(), SIGINT);
            own.take();  // delivered, before Start returns
            return {};
        }
        Result<> Stop(Service&) override {
            stopped = true;
            return {};
        }
    } program;
    ServiceRecord record;
    record.Name = "TidewickQuelda4-perl";
    auto service = Service::create(record, program);
    ASSERT_TRUE(service.has_value());
    // The console host runs on another thread so the test can bound it. If it misses the
    // interrupt, a second SIGINT is sent so run.get() can return instead of hanging.
    std::future<Result<>> run = std::async(std::launch::async, [&] { return runConsoleHost(**service); });
    if (run.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "the host missed the interrupt";
        ::kill(::getpid(), SIGINT);
    }
    EXPECT_TRUE(run.get().has_value());
    EXPECT_TRUE(program.stopped);
}
#endif

// The clock and the writer are injected. Each entry is written as "I: " or "E: ", the time as
// zero-padded HH:MM:SS (9, 5, 7 gives 09:05:07), the text, and one newline. A text that already
// ends in "\n" gets no second one, and an empty text still makes a line.
TEST(ServiceLogger, ConsoleLines) {
    std::vector<std::string> writes;
    ConsoleLogger log([] { return LocalTime{2026, 12, 15, 9, 5, 7}; },
                      [&](std::string_view line) { writes.emplace_back(line); });
    log.info("Starting");
    log.error("Path error x");
    log.info("Waiting up to 10 seconds to give Tidewick a chance to shut down.\n");
    // errorf formats an Error argument with %s as its text.
    log.errorf("Error starting %s: %s", {"TidewickQuelda4-perl", Error{"exec: \"perl\": not found"}});
    log.infof("Waiting up to %d seconds", {10});
    log.info("");
    EXPECT_EQ(writes, (std::vector<std::string>{
                          "I: 09:05:07 Starting\n",
                          "E: 09:05:07 Path error x\n",
                          "I: 09:05:07 Waiting up to 10 seconds to give Tidewick a chance to shut down.\n",
                          "E: 09:05:07 Error starting TidewickQuelda4-perl: exec: \"perl\": not found\n",
                          "I: 09:05:07 Waiting up to 10 seconds\n",
                          "I: 09:05:07 \n",
                      }));
    // The date parts never appear in console lines; only hour, minute and second do.
    ConsoleLogger evening([] { return LocalTime{2026, 1, 2, 23, 59, 58}; },
                          [&](std::string_view line) { writes.emplace_back(line); });
    evening.info("x");
    EXPECT_EQ(writes.back(), "I: 23:59:58 x\n");
}

// Eight threads write 200 entries each, 1600 in all. Each writer call must carry one whole entry:
// the prefix at its start and its only newline at its end. The writer's own mutex only protects
// the vector.
TEST(ServiceLogger, EntriesOfManyThreadsStayWhole) {
    std::mutex mutex;
    std::vector<std::string> writes;
    ConsoleLogger log([] { return LocalTime{2026, 12, 15, 1, 2, 3}; },
                      [&](std::string_view line) {
                          std::lock_guard lock(mutex);
                          writes.emplace_back(line);
                      });
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) log.infof("task %d entry %d", {t, i});
        });
    for (auto& t : threads) t.join();
    ASSERT_EQ(writes.size(), 8u * 200u);
    for (const std::string& w : writes) {
        EXPECT_TRUE(w.starts_with("I: 01:02:03 task ")) << w;
        EXPECT_EQ(w.find('\n'), w.size() - 1) << w;
    }
}

// info maps to EventInformation with id 1, and error to EventError with id 3. The text is passed
// on unchanged, a trailing "\n" included. The writer's failure becomes the logger call's result.
TEST(ServiceLogger, EventEntries) {
    struct Event {
        EventType type;
        std::uint32_t id;
        std::string text;
        bool operator==(const Event&) const = default;
    };
    std::vector<Event> events;
    EventLogLogger log([&](EventType type, std::uint32_t id, std::string_view text) -> Result<> {
        events.push_back({type, id, std::string(text)});
        if (text == "refused") return fail("The event log is full.");
        return {};
    });
    EXPECT_TRUE(log.info("Starting").has_value());
    EXPECT_TRUE(log.error(Error{"Path error x"}).has_value());
    EXPECT_TRUE(log.infof("Waiting up to %d seconds.\n", {10}).has_value());
    EXPECT_EQ(log.error("refused").error().text, "The event log is full.");
    EXPECT_EQ(events, (std::vector<Event>{
                          {EventInformation, 1, "Starting"},
                          {EventError, 3, "Path error x"},
                          {EventInformation, 1, "Waiting up to 10 seconds.\n"},
                          {EventError, 3, "refused"},
                      }));
}

TEST(FatalForm, DateTimeAndMessage) {
    // The fatal form is year/month/day and hour:minute:second, each field zero-padded to two
    // digits (the year to four), then the message and one newline.
    EXPECT_EQ(fatalLine({2017, 10, 5, 7, 3, 35}, "Failed to start x: y"), "2017/10/05 07:03:35 Failed to start x: y\n");
}

}  // namespace
}  // namespace twk::platform
