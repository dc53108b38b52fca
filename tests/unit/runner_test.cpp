// The service body against a stand-in system whose child, tasks and pause the
// tests control: the runner's entries and child command, every order in
// which a stop can meet the runner and the child, and many random ones.
#include "twkservice4/runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "platform/paths.h"

namespace twk::svc {
namespace {

using namespace std::chrono_literals;

// The tests match this entry whole, with its trailing newline, because RecordingLogger::waitFor
// compares complete entries. They wait for it after the child has ended or failed to start.
const std::string waitingEntry = "I Waiting up to 10 seconds to give Tidewick a chance to shut down.\n";
// Used as a start failure. StartFailed expects the runner to log it after "Error starting <name>:
// ".
const std::string notFound = "exec: \"perl\": executable file not found in %PATH%";

// Something a task waits at until the test lets it through.
class Gate {
public:
    explicit Gate(bool open = true) : open_(open) {}
    // Marks the gate reached and wakes waitReached before blocking. A test can then see that a
    // task arrived here even while the gate still holds it.
    void pass() {
        std::unique_lock lock(mutex_);
        reached_ = true;
        changed_.notify_all();
        // Waits only while the gate is closed. open() notifies, and an open gate lets every later
        // pass through at once.
        changed_.wait(lock, [this] { return open_; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Sends no notification, since nothing waits for a gate to close. It only holds the passes
    // that come after it.
    void close() {
        std::lock_guard lock(mutex_);
        open_ = false;
    }
    // reached_ is never reset, so this stays true after the first pass. On timeout it returns
    // false, so the test fails instead of hanging.
    bool waitReached(std::chrono::milliseconds deadline = 5s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, deadline, [this] { return reached_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_;
    bool reached_ = false;
};

// Entries as "I text" or "E text", in order.
class RecordingLogger : public platform::ServiceLogger {
public:
    // The prefix keeps the level inside a single string, so tests can compare whole vectors of
    // entries.
    Result<> info(std::string_view text) override { return add("I " + std::string(text)); }
    // The using declarations after these overrides bring the base's other info and error overloads
    // back into scope, which the overrides would otherwise hide.
    Result<> error(std::string_view text) override { return add("E " + std::string(text)); }
    using ServiceLogger::error;
    using ServiceLogger::info;

    // Returns a copy taken under the lock, so the caller reads a stable snapshot while tasks keep
    // logging.
    std::vector<std::string> entries() {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    // True once the entry appears anywhere in the list, not only as the latest. add notifies on
    // each push, so the predicate is checked again.
    bool waitFor(const std::string& entry, std::chrono::milliseconds deadline = 5s) {
        std::unique_lock lock(mutex_);
        return added_.wait_for(lock, deadline,
                               [&] { return std::find(entries_.begin(), entries_.end(), entry) != entries_.end(); });
    }

private:
    Result<> add(std::string entry) {
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
        added_.notify_all();
        return {};
    }
    std::mutex mutex_;
    std::condition_variable added_;
    std::vector<std::string> entries_;
};

// A child that runs until it is killed or ended by the test. It checks the
// rules of its use: no kill while its start is under way, no process touched
// after its release.
class FakeChild : public Child {
public:
    FakeChild(std::string n, std::vector<std::string> a, std::string dir)
        : name(std::move(n)), args(std::move(a)), lookupDir(std::move(dir)) {}

    void setCreationFlags(unsigned long f) override { flags = f; }

    // starting is set before the gate and the delay and cleared before started_, so a kill that
    // arrives anywhere in that window is recorded in violations. A failing startResult returns
    // with started_ still false, so a later wait fails and a later kill gets "invalid argument".
    Result<> start() override {
        starting = true;
        startGate.pass();
        if (startDelay) startDelay();
        starting = false;
        std::lock_guard lock(mutex_);
        if (!startResult) return startResult;
        started_ = true;
        changed_.notify_all();
        return {};
    }

    // Blocks until the child ends by kill or by endByItself, then marks it released. The exit code
    // is 1 after a kill and 0 otherwise.
    Result<platform::ExitStatus> wait() override {
        std::unique_lock lock(mutex_);
        if (!started_) return fail("exec: not started");
        changed_.wait(lock, [this] { return ended_; });
        released_ = true;
        return platform::ExitStatus{killed_ ? 1 : 0, 0};
    }

    // kills_ counts every attempt, failed or not, and the tests compare that count. The checks run
    // in order: before start or after release gives "invalid argument", and ended but not yet
    // released gives "os: process already finished".
    Result<> kill() override {
        if (starting) violations += "killed during its start; ";
        std::lock_guard lock(mutex_);
        ++kills_;
        if (!started_ || released_) return fail("invalid argument");
        if (ended_) return fail("os: process already finished");
        killed_ = true;
        ended_ = true;
        changed_.notify_all();
        return {};
    }

    // Ends the child without a kill, so wait reports exit code 0 and killed() stays false.
    // BodyRun::finish uses it to free a blocked wait.
    void endByItself() {
        std::lock_guard lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }
    bool waitReleased(std::chrono::milliseconds deadline = 5s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, deadline, [this] { return released_; });
    }
    bool waitStarted(std::chrono::milliseconds deadline = 5s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, deadline, [this] { return started_; });
    }
    bool started() {
        std::lock_guard lock(mutex_);
        return started_;
    }
    bool killed() {
        std::lock_guard lock(mutex_);
        return killed_;
    }
    int kills() {
        std::lock_guard lock(mutex_);
        return kills_;
    }

    const std::string name;
    const std::vector<std::string> args;
    const std::string lookupDir;  // the working directory when the command was built
    // Set by setCreationFlags, and stays 0 if the runner never calls it.
    unsigned long flags = 0;
    // A default-constructed result is a success. prepareChild can replace it with a failure before
    // start runs.
    Result<> startResult;
    Gate startGate;
    // Optional hook that runs inside start after the gate, while starting is still true. StopRace
    // uses it to stretch the start.
    std::function<void()> startDelay;
    std::atomic<bool> starting{false};
    // Grows when a kill arrives during start. The tests expect it to stay empty.
    std::string violations;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    // started_ becomes true only on a successful start, and released_ only after wait returns.
    bool started_ = false, ended_ = false, released_ = false, killed_ = false;
    int kills_ = 0;
};

class FakeSystem : public BodySystem {
public:
    // windows selects which path rules dir, join and absolute apply.
    explicit FakeSystem(bool windows) : windows_(windows) {}

    std::string argumentZero() override { return argZero; }
    std::string dir(std::string_view p) override {
        return windows_ ? platform::windows_path::dir(p) : platform::posix_path::dir(p);
    }
    std::string join(std::string_view a, std::string_view b) override {
        return windows_ ? platform::windows_path::join(a, b) : platform::posix_path::join(a, b);
    }
    // On Windows, a path with a volume name is only cleaned, and anything else is joined onto cwd:
    // "twkservice4" with cwd D:\work\svc gives D:\work\svc\twkservice4. With absoluteWorks false
    // it fails, which FailuresThatEndTheProcess expects to end the process.
    Result<std::string> absolute(std::string_view p) override {
        if (!absoluteWorks) return fail("GetFullPathNameW: The parameter is incorrect.");
        if (!windows_) return platform::posix_path::absolute(p, cwd);
        if (platform::windows_path::volumeNameLength(p) > 0) return platform::windows_path::clean(p);
        return platform::windows_path::join(cwd, p);
    }
    // Only paths listed in existing succeed. The failure text is what the runner logs after "Path
    // error ".
    Result<> status(const std::string& p) override {
        if (existing.contains(p)) return {};
        return fail("GetFileAttributesEx " + p + ": The system cannot find the path specified.");
    }
    // Records the path asked for. An unknown path yields an empty Config, for which the cases
    // below expect "-c tidewick" and no "-x".
    Config readConfig(const std::string& p) override {
        configRead = p;
        return configs.contains(p) ? configs[p] : Config{};
    }
    // Updates cwd, so a command built afterwards records the new directory as lookupDir.
    Result<> changeDirectory(const std::string& p) override {
        if (!changeWorks) return fail("chdir " + p + ": refused");
        cwd = p;
        return {};
    }
    // Keeps the queue so tests can offer interrupts on it, then holds the runner at beforeWatcher.
    void notifyInterrupt(OneSlot<int>& queue) override {
        registered = &queue;
        beforeWatcher.pass();
    }
    // The FakeChild records cwd at build time and stays reachable through child after ownership
    // passes to the caller. prepareChild runs before the runner sees it.
    std::unique_ptr<Child> command(const std::string& name, const std::vector<std::string>& args) override {
        auto c = std::make_unique<FakeChild>(name, args, cwd);
        child = c.get();
        if (prepareChild) prepareChild(*c);
        return c;
    }
    // Indices follow the order of the calls, and the task constants below rely on that. The slot
    // in finished_ is pushed under the lock before the thread exists, so the thread's write at its
    // end is always in range.
    void startTask(std::function<void()> task) override {
        std::lock_guard lock(mutex_);
        const std::size_t n = tasks_.size();
        finished_.push_back(false);
        tasks_.emplace_back([this, n, task = std::move(task)] {
            // Only the third task waits at beforeChildTask, before any step of its own.
            if (n == childTask) beforeChildTask.pass();
            task();
            std::lock_guard l(mutex_);
            finished_[n] = true;
            changed_.notify_all();
        });
    }
    // Every pause must be 10 seconds. It counts the pause and then blocks until endPause, so in
    // these tests a pause never ends by itself.
    void sleep(std::chrono::seconds span) override {
        EXPECT_EQ(span, 10s);
        std::unique_lock lock(mutex_);
        ++pauses_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return pauseOver_; });
    }
    // Only records the code. The runner thread returns normally afterwards, so runnerDone still
    // succeeds.
    void exit(int code) override {
        std::lock_guard lock(mutex_);
        exitCode = code;
    }

    void endPause() {
        std::lock_guard lock(mutex_);
        pauseOver_ = true;
        changed_.notify_all();
    }
    bool waitFinished(std::size_t task, std::chrono::milliseconds deadline = 5s) {
        std::unique_lock lock(mutex_);
        // The bounds check covers a task that has not been started yet, which counts as
        // unfinished.
        return changed_.wait_for(lock, deadline, [&] { return task < finished_.size() && finished_[task]; });
    }
    std::size_t tasks() {
        std::lock_guard lock(mutex_);
        return tasks_.size();
    }
    // Also true when no task was started, because find then finds no false.
    bool allFinished(std::chrono::milliseconds deadline) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, deadline,
                                 [&] { return std::find(finished_.begin(), finished_.end(), false) == finished_.end(); });
    }
    // Moves the threads out under the lock and joins them outside it, because a finishing task
    // needs mutex_ to mark itself done.
    void joinAll() {
        std::vector<std::thread> tasks;
        {
            std::lock_guard lock(mutex_);
            tasks.swap(tasks_);
        }
        for (std::thread& t : tasks) t.join();
    }

    // The tasks in the order they are started: the runner, the watcher, the child task.
    static constexpr std::size_t runnerTask = 0, watcherTask = 1, childTask = 2;

    // The defaults put the program in C:\Apps\svc and the script under C:\Apps. The root is
    // therefore C:\Apps, the parent of the program's directory.
    std::string argZero = "C:\\Apps\\svc\\twkservice4.exe";
    std::string cwd = "C:\\Windows\\system32";
    std::set<std::string> existing{"C:\\Apps\\Tidewick\\twk.pl"};
    std::map<std::string, Config> configs;
    bool absoluteWorks = true;
    bool changeWorks = true;
    std::string configRead;
    OneSlot<int>* registered = nullptr;
    FakeChild* child = nullptr;
    std::function<void(FakeChild&)> prepareChild;
    Gate beforeWatcher;     // the runner at its registration, before it starts the watcher
    Gate beforeChildTask;   // the child task before its first step
    // Stays empty unless the runner calls exit.
    std::optional<int> exitCode;

private:
    bool windows_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::thread> tasks_;
    std::vector<bool> finished_;
    int pauses_ = 0;
    bool pauseOver_ = false;
};

// One run of the service body: Start, then whatever the test does, and at the
// end every task let through and joined.
class BodyRun {
public:
    explicit BodyRun(bool windows = true) : system(windows) {}
    // Running finish from the destructor releases and joins the tasks even when an assertion ended
    // the test early.
    ~BodyRun() { finish(); }

    // An ASSERT in this helper returns only from start. The caller goes on unless it checks for
    // fatal failures.
    void start() { ASSERT_TRUE(Start(body, "TidewickQuelda4-perl")); }

    // Stop on a task of its own, as the host calls it.
    void stopAsync() {
        // Stop runs on its own thread, so a test can check that it has not returned yet.
        // stopReturned is set before the future becomes ready.
        stopping = std::async(std::launch::async, [this] {
            Result<> r = Stop(body);
            stopReturned = true;
            return r;
        });
    }
    bool stopReturns(std::chrono::milliseconds deadline = 5s) {
        // get() consumes the future, so call this at most once after Stop has finished. A call
        // that times out leaves the future valid for another try.
        return stopping.wait_for(deadline) == std::future_status::ready && stopping.get().has_value();
    }
    bool runnerDone() { return system.waitFinished(FakeSystem::runnerTask); }

    // Lets every task through: the posts to the done queue that Stop did not
    // take are taken here, so that none stays waiting.
    void finish() {
        // The destructor calls finish again after a test has called it directly, and this flag
        // makes the second call do nothing.
        if (finished_) return;
        finished_ = true;
        // Every gate is opened, the child ended, the pause ended and the watcher woken before
        // anything is waited on, so no task stays blocked.
        system.beforeWatcher.open();
        system.beforeChildTask.open();
        if (system.child) {
            system.child->startGate.open();
            system.child->endByItself();
        }
        system.endPause();
        signalQueue.offer(2);
        if (stopping.valid()) stopping.wait();
        if (system.tasks() > 0) system.waitFinished(FakeSystem::runnerTask, 10s);  // it may still start a task
        // Every task after the runner posts once to doneQueue, and Stop takes one post if it
        // returned. With three tasks and Stop returned, posters is 2, taken starts at 1, and one
        // take remains.
        std::size_t posters = system.tasks() > 1 ? system.tasks() - 1 : 0;
        std::size_t taken = stopReturned ? 1 : 0;
        for (; taken < posters; ++taken) doneQueue.take();
        // Waits up to 10 seconds for every task once the leftover posts are drained.
        if (!system.allFinished(10s)) {
            ADD_FAILURE() << "a task of the service body never ended";
            std::abort();  // the tasks use this run's objects
        }
        // Joining comes last, after every task has finished, so it cannot block.
        system.joinAll();
    }

    FakeSystem system;
    RecordingLogger logger;
    OneSlot<int> signalQueue;
    OneSlot<bool> doneQueue;
    ChildRecord myCmd;
    // Declared after every object it takes, so those are constructed before it and destroyed after
    // it.
    Body body{system, logger, signalQueue, doneQueue, myCmd};
    std::future<Result<>> stopping;
    std::atomic<bool> stopReturned{false};

private:
    bool finished_ = false;
};

// The multi-byte sequences in the third and fourth checks are removed as white space. The invalid
// bytes in the last check are kept as they are.
TEST(StartName, WhiteSpaceRemovedInvalidBytesKept) {
    EXPECT_EQ(withoutWhiteSpace("TidewickQuelda4-perl"), "TidewickQuelda4-perl");
    EXPECT_EQ(withoutWhiteSpace(" a\tb\r\n\v\fc "), "abc");
    EXPECT_EQ(withoutWhiteSpace("a\xc2\x85" "b\xc2\xa0" "c\xe1\x9a\x80" "d\xe2\x80\x80\xe2\x80\x8a" "e"), "abcde");
    EXPECT_EQ(withoutWhiteSpace("a\xe2\x80\xa8\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\x9f\xe3\x80\x80" "b"), "ab");
    EXPECT_EQ(withoutWhiteSpace("a\xe2\x80\x8b" "b"), "a\xe2\x80\x8b" "b");  // zero width space is no white space
    EXPECT_EQ(withoutWhiteSpace("a \xff b\xe2\x80"), "a\xff" "b\xe2\x80");
}

// The runner's entries and the child command it stores, for each place the program can lie.
TEST(Runner, EntriesAndChildCommand) {
    struct Case {
        const char* what;
        bool windows;
        std::string argZero, cwd;
        std::string script;  // the one path that exists
        Config config;
        std::string configPath, root;
        std::vector<std::string> args;
    };
    const std::string name = "TidewickQuelda4-perl";
    // In each case the configuration path is the program's directory plus the name and ".cfg", and
    // the root is that directory's parent. The arguments are "-I" and the root, the script, "-c"
    // and the section, then "-x" and the value. An empty section falls back to "tidewick", an
    // empty value drops "-x", and a value with quotes and blanks stays one argument.
    const Case cases[] = {
        {"in a directory", true, "C:\\Apps\\svc\\twkservice4.exe", "C:\\Windows\\system32", "C:\\Apps\\Tidewick\\twk.pl",
         {}, "C:\\Apps\\svc\\" + name + ".cfg", "C:\\Apps",
         {"-I", "C:\\Apps", "C:\\Apps\\Tidewick\\twk.pl", "-c", "tidewick"}},
        {"in a drive's root", true, "C:\\twkservice4.exe", "D:\\", "C:\\Tidewick\\twk.pl", {}, "C:\\" + name + ".cfg",
         "C:\\", {"-I", "C:\\", "C:\\Tidewick\\twk.pl", "-c", "tidewick"}},
        {"by bare name", true, "twkservice4", "D:\\work\\svc", "D:\\work\\Tidewick\\twk.pl", {},
         "D:\\work\\svc\\" + name + ".cfg", "D:\\work", {"-I", "D:\\work", "D:\\work\\Tidewick\\twk.pl", "-c", "tidewick"}},
        {"with forward slashes and dots", true, "C:/Apps/./x/../svc//twkservice4.exe", "D:\\", "C:\\Apps\\Tidewick\\twk.pl",
         {}, "C:\\Apps\\svc\\" + name + ".cfg", "C:\\Apps",
         {"-I", "C:\\Apps", "C:\\Apps\\Tidewick\\twk.pl", "-c", "tidewick"}},
        {"a root with blanks, and a configuration", true, "C:\\Program Files\\Tide wick\\svc\\twkservice4.exe", "D:\\",
         "C:\\Program Files\\Tide wick\\Tidewick\\twk.pl", {{"prod", "start=PT10M&league-keys=a b \"c\" & d"}},
         "C:\\Program Files\\Tide wick\\svc\\" + name + ".cfg", "C:\\Program Files\\Tide wick",
         {"-I", "C:\\Program Files\\Tide wick", "C:\\Program Files\\Tide wick\\Tidewick\\twk.pl", "-c", "prod", "-x",
          "start=PT10M&league-keys=a b \"c\" & d"}},
        {"empty config value, extra args with blanks at their ends", true, "C:\\Apps\\svc\\twkservice4.exe", "D:\\",
         "C:\\Apps\\Tidewick\\twk.pl", {{"", " x "}}, "C:\\Apps\\svc\\" + name + ".cfg", "C:\\Apps",
         {"-I", "C:\\Apps", "C:\\Apps\\Tidewick\\twk.pl", "-c", "tidewick", "-x", " x "}},
        {"Linux", false, "/opt/tw/service/twkservice4", "/", "/opt/tw/Tidewick/twk.pl", {{"c", ""}},
         "/opt/tw/service/" + name + ".cfg", "/opt/tw", {"-I", "/opt/tw", "/opt/tw/Tidewick/twk.pl", "-c", "c"}},
        {"Linux, by bare name", false, "twkservice4", "/srv/tw/bin", "/srv/tw/Tidewick/twk.pl", {},
         "/srv/tw/bin/" + name + ".cfg", "/srv/tw", {"-I", "/srv/tw", "/srv/tw/Tidewick/twk.pl", "-c", "tidewick"}},
    };
    // Each case gets its own BodyRun, whose destructor at the end of the iteration releases and
    // joins its tasks.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BodyRun r(c.windows);
        r.system.argZero = c.argZero;
        r.system.cwd = c.cwd;
        r.system.existing = {c.script};
        r.system.configs[c.configPath] = c.config;
        r.start();
        // The runner task builds the command, so it must finish before the child is inspected.
        ASSERT_TRUE(r.runnerDone());
        EXPECT_EQ(r.logger.entries(), (std::vector<std::string>{"I Starting", "I configPath: " + c.configPath}));
        EXPECT_EQ(r.system.configRead, c.configPath);
        ASSERT_NE(r.system.child, nullptr);
        EXPECT_EQ(r.system.child->name, "perl");
        EXPECT_EQ(r.system.child->args, c.args);
        // The runner sets the same creation flags on both platforms.
        EXPECT_EQ(r.system.child->flags, 0x200u);
        EXPECT_EQ(r.system.child->lookupDir, c.root);  // looked up after the change into the root
        // The three tasks are the runner, the watcher and the child task.
        EXPECT_EQ(r.system.tasks(), 3u);
        EXPECT_FALSE(r.system.exitCode);
        r.stopAsync();
        // Stop must return with success once the child is running.
        EXPECT_TRUE(r.stopReturns());
    }
}

// A failed change of directory is not fatal. The command is looked up from the old directory,
// while the root argument still names C:\Apps.
TEST(Runner, WorkingDirectoryThatCannotBeChangedIsKept) {
    BodyRun r;
    r.system.changeWorks = false;
    r.start();
    ASSERT_TRUE(r.runnerDone());
    ASSERT_NE(r.system.child, nullptr);
    EXPECT_EQ(r.system.child->lookupDir, "C:\\Windows\\system32");
    EXPECT_EQ(r.system.child->args.at(1), "C:\\Apps");
}

// Both end the process with exit code 1 and leave no command; the watcher runs already.
TEST(Runner, FailuresThatEndTheProcess) {
    struct Case {
        const char* what;
        bool absoluteWorks;
        std::set<std::string> existing;
        std::string error;
    };
    const Case cases[] = {
        {"no absolute form", false, {"C:\\Apps\\Tidewick\\twk.pl"},
         "E Could not get path to windows service installer. Exiting."},
        {"no script", true, {}, "E Path error GetFileAttributesEx C:\\Apps\\Tidewick\\twk.pl: The system cannot find the path specified."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BodyRun r;
        r.system.absoluteWorks = c.absoluteWorks;
        r.system.existing = c.existing;
        r.start();
        ASSERT_TRUE(r.runnerDone());
        // No configPath entry follows, so both failures happen before the configuration is read.
        EXPECT_EQ(r.logger.entries(), (std::vector<std::string>{"I Starting", c.error}));
        EXPECT_EQ(r.system.exitCode, 1);
        EXPECT_EQ(r.system.child, nullptr);
        EXPECT_EQ(r.myCmd.cmd, nullptr);
        EXPECT_EQ(r.system.tasks(), 2u);  // the runner and the watcher
        EXPECT_EQ(r.system.registered, &r.signalQueue);
    }
}

// The orders in which a stop meets the child. None waits for the pause: it
// stays closed unless a case says otherwise.
class Orders : public testing::Test {
protected:
    // Started, with the child running.
    void startChild() {
        r.start();
        // The configPath entry alone does not prove that the child exists, hence the three waits
        // after it.
        ASSERT_TRUE(r.logger.waitFor("I configPath: C:\\Apps\\svc\\TidewickQuelda4-perl.cfg"));
        ASSERT_TRUE(r.runnerDone());
        ASSERT_NE(r.system.child, nullptr);
        ASSERT_TRUE(r.system.child->waitStarted());
    }
    // Returns the entries from the first match of first to the end, or nothing if it never
    // appears.
    std::vector<std::string> entriesFrom(const std::string& first) {
        const std::vector<std::string> all = r.logger.entries();
        auto at = std::find(all.begin(), all.end(), first);
        return {at, all.end()};
    }
    BodyRun r;
};

TEST_F(Orders, StopWhileTheChildRuns) {
    startChild();
    r.stopAsync();
    ASSERT_TRUE(r.stopReturns());
    // Stop kills the running child exactly once.
    EXPECT_TRUE(r.system.child->killed());
    EXPECT_EQ(r.system.child->kills(), 1);
    // The waiting entry may follow the kill before the program ends.
    const std::vector<std::string> atStop = entriesFrom("I Stopping");
    ASSERT_FALSE(atStop.empty());
    for (std::size_t i = 1; i < atStop.size(); ++i) EXPECT_EQ(atStop[i], waitingEntry);
}

TEST_F(Orders, ChildEndedByItselfAndThePauseIsOver) {
    // Ending the pause first lets the child task run to its end and post before Stop is called.
    r.system.endPause();
    startChild();
    r.system.child->endByItself();
    ASSERT_TRUE(r.logger.waitFor(waitingEntry));
    ASSERT_TRUE(r.system.waitFinished(FakeSystem::childTask));  // it has posted
    r.stopAsync();
    ASSERT_TRUE(r.stopReturns());
    // Stop still tries to kill the ended, released child and logs the failure.
    EXPECT_EQ(entriesFrom("I Stopping"),
              (std::vector<std::string>{"I Stopping", "E Signal failed: invalid argument\n"}));
    EXPECT_EQ(r.system.child->kills(), 2);  // the second attempt
    EXPECT_FALSE(r.system.child->killed());
}

TEST_F(Orders, ChildEndedByItselfDuringThePause) {
    // The pause stays closed, so the child task is still pausing when Stop is called. waitReleased
    // confirms that wait has already returned.
    startChild();
    r.system.child->endByItself();
    ASSERT_TRUE(r.logger.waitFor(waitingEntry));
    ASSERT_TRUE(r.system.child->waitReleased());
    r.stopAsync();
    ASSERT_TRUE(r.stopReturns());
    EXPECT_EQ(entriesFrom("I Stopping"),
              (std::vector<std::string>{"I Stopping", "E Signal failed: invalid argument\n"}));
}

TEST_F(Orders, StartFailed) {
    // Every child built in this test fails to start with notFound.
    r.system.prepareChild = [](FakeChild& c) { c.startResult = fail(notFound); };
    r.start();
    ASSERT_TRUE(r.logger.waitFor(waitingEntry));
    EXPECT_EQ(r.logger.entries(),
              (std::vector<std::string>{"I Starting", "I configPath: C:\\Apps\\svc\\TidewickQuelda4-perl.cfg",
                                        "E Error starting TidewickQuelda4-perl: " + notFound, waitingEntry}));
    r.stopAsync();
    ASSERT_TRUE(r.stopReturns());
    EXPECT_EQ(entriesFrom("I Stopping"), (std::vector<std::string>{"I Stopping"}));
    // Stop attempts no kill on a child that never started.
    EXPECT_EQ(r.system.child->kills(), 0);
}

TEST_F(Orders, StopWhileTheStartIsUnderWay) {
    // The closed start gate holds the child inside start, with starting true.
    r.system.prepareChild = [](FakeChild& c) { c.startGate.close(); };
    r.start();
    ASSERT_TRUE(r.runnerDone());
    ASSERT_TRUE(r.system.child->startGate.waitReached());
    r.stopAsync();
    ASSERT_TRUE(r.logger.waitFor("I Stopping"));
    // Stop must wait for the start to finish rather than kill during it. 200 ms is the window in
    // which it must not return.
    EXPECT_FALSE(r.stopReturns(200ms)) << "Stop returned before the start had finished";
    EXPECT_EQ(r.system.child->kills(), 0);
    r.system.child->startGate.open();
    ASSERT_TRUE(r.stopReturns());
    EXPECT_TRUE(r.system.child->killed());
    // Empty violations show that the kill came after starting was cleared.
    EXPECT_EQ(r.system.child->violations, "");
    EXPECT_EQ(entriesFrom("I Stopping").at(0), "I Stopping");
}

TEST_F(Orders, StopBeforeTheChildTaskHasBegunItsStart) {
    // Holds the child task before its first step, after the runner has built the command.
    r.system.beforeChildTask.close();
    r.start();
    ASSERT_TRUE(r.runnerDone());
    ASSERT_TRUE(r.system.beforeChildTask.waitReached());
    r.stopAsync();
    ASSERT_TRUE(r.stopReturns());
    EXPECT_EQ(r.system.child->kills(), 0);
    // Once Stop has looked, the child task skips the start: no child outlives the service.
    r.system.beforeChildTask.open();
    ASSERT_TRUE(r.logger.waitFor(waitingEntry));
    EXPECT_FALSE(r.system.child->started());
    EXPECT_EQ(entriesFrom("I Stopping"), (std::vector<std::string>{"I Stopping", waitingEntry}));
}

TEST_F(Orders, StopBeforeTheRunnerHasStartedTheWatcher) {
    // Holds the runner inside notifyInterrupt, before the watcher task exists.
    r.system.beforeWatcher.close();
    r.start();
    ASSERT_TRUE(r.system.beforeWatcher.waitReached());
    r.stopAsync();
    ASSERT_TRUE(r.logger.waitFor("I Stopping"));
    EXPECT_FALSE(r.stopReturns(200ms)) << "Stop returned with no watcher to wake it";
    r.system.beforeWatcher.open();
    ASSERT_TRUE(r.stopReturns());
    ASSERT_TRUE(r.runnerDone());  // the runner goes on to its end
    ASSERT_TRUE(r.logger.waitFor(waitingEntry));
    ASSERT_NE(r.system.child, nullptr);
    // The child is built but never started, because Stop finished before the child task began.
    EXPECT_FALSE(r.system.child->started());
}

// In the console run the interrupt reaches the signal queue as well as the host.
TEST(ConsoleRun, Interrupts) {
    // Whatever the number of earlier interrupts, Stop still finds the child started and kills it.
    for (const int interrupts : {1, 2, 5}) {
        SCOPED_TRACE(std::to_string(interrupts) + " interrupts");
        BodyRun run;
        run.start();
        ASSERT_TRUE(run.runnerDone());
        ASSERT_TRUE(run.system.child->waitStarted());
        // registered is the queue the runner passed to notifyInterrupt.
        for (int i = 0; i < interrupts; ++i) run.system.registered->offer(2);
        run.stopAsync();
        ASSERT_TRUE(run.stopReturns());
        ASSERT_NE(run.system.child, nullptr);
        EXPECT_TRUE(run.system.child->started());
        EXPECT_TRUE(run.system.child->killed());
    }
}

// Stops at random points of the runner and of the child's start. Stop always
// returns; a child that started is always killed, never during its start or
// after its release; no child starts once Stop has looked.
TEST(StopRace, RandomMoments) {
    // A fixed seed makes the delays and failures repeat from run to run.
    std::mt19937 random(20261215);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Start delays span 0 to 299 microseconds and stop delays 0 to 599, so the stop lands
        // before, during or after the start. About one round in eight has a failing start.
        const auto startDelay = std::chrono::microseconds(random() % 300);
        const auto stopDelay = std::chrono::microseconds(random() % 600);
        const bool startFails = random() % 8 == 0;
        std::atomic<bool> stopLooking{false};
        bool startedAfterStop = false;
        BodyRun r;
        r.system.prepareChild = [&](FakeChild& c) {
            if (startFails) c.startResult = fail(notFound);
            // Runs inside start and flags any start still under way after Stop has returned,
            // whether it fails or not.
            c.startDelay = [&, startDelay] {
                std::this_thread::sleep_for(startDelay);
                if (stopLooking && r.stopReturned) startedAfterStop = true;
            };
        };
        r.start();
        std::this_thread::sleep_for(stopDelay);
        stopLooking = true;
        r.stopAsync();
        ASSERT_TRUE(r.stopReturns(10s));
        ASSERT_TRUE(r.runnerDone());  // so that the child command is known
        FakeChild* child = r.system.child;
        ASSERT_NE(child, nullptr);
        // Checked before finish, which ends a remaining child by itself and would hide a missed
        // kill.
        EXPECT_TRUE(!child->started() || child->killed()) << "a started child outlived the stop";
        // Finishing here rather than in the destructor makes violations and startedAfterStop final
        // before they are read.
        r.finish();
        EXPECT_EQ(child->violations, "");
        EXPECT_FALSE(startedAfterStop);
        EXPECT_FALSE(child->started() && !child->killed()) << "a child started after the stop";
        // At most two kill attempts reach the child in any round.
        EXPECT_LE(child->kills(), 2);
    }
}

}  // namespace
}  // namespace twk::svc
