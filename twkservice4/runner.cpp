#include "runner.h"

#include "support/unicode.h"

namespace twk::svc {

namespace {

constexpr int interruptValue = 2;

}  // namespace

std::string withoutWhiteSpace(std::string_view name) {
    std::string out;
    while (!name.empty()) {
        const unicode::Decoded d = unicode::decodeUtf8(name);
        if (!d.valid || !unicode::isWhiteSpace(d.c)) out += name.substr(0, d.length);
        name.remove_prefix(d.length);
    }
    return out;
}

Result<> Start(Body& body, std::string_view serviceName) {
    std::string name = withoutWhiteSpace(serviceName);
    body.system.startTask([&body, name = std::move(name)] { run(body, name); });
    return {};
}

void run(Body& body, std::string svcName) {
    BodySystem& sys = body.system;
    body.logger.info("Starting");
    sys.notifyInterrupt(body.signalQueue);
    sys.startTask([&body] { signalWatcher(body); });

    const Result<std::string> exeDir = sys.absolute(sys.dir(sys.argumentZero()));
    if (!exeDir) {
        body.logger.error("Could not get path to windows service installer. Exiting.");
        sys.exit(1);
        return;
    }
    const std::string root = sys.dir(*exeDir);
    const std::string script = sys.join(root, "/Tidewick/twk.pl");
    if (const Result<> found = sys.status(script); !found) {
        body.logger.errorf("Path error %s", {found.error().text});
        sys.exit(1);
        return;
    }
    const std::string configPath = sys.join(*exeDir, svcName + ".cfg");
    body.logger.infof("configPath: %s", {configPath});
    const Config config = sys.readConfig(configPath);

    (void)sys.changeDirectory(root);  // on failure the lookup and the child use where we were started

    std::vector<std::string> perlArgs{
        "-I", root, script, "-c",
        config.Parameters.TidewickConfig.empty() ? "tidewick" : config.Parameters.TidewickConfig};
    if (!config.Parameters.ExtraArgs.empty()) {
        perlArgs.push_back("-x");
        perlArgs.push_back(config.Parameters.ExtraArgs);
    }

    // Output streams are the program's own unless told otherwise.
    std::unique_ptr<Child> cmd = sys.command("perl", perlArgs);
    cmd->setCreationFlags(platform::newProcessGroup);
    {
        std::lock_guard lock(body.myCmd.guard);
        body.myCmd.cmd = std::move(cmd);
    }

    sys.startTask([&body, svcName] { childRunner(body, svcName); });
}

void signalWatcher(Body& body) {
    body.signalQueue.take();
    body.doneQueue.post(true);
}

void childRunner(Body& body, std::string svcName) {
    ChildRecord& myCmd = body.myCmd;
    Child& cmd = *myCmd.cmd;  // stored before this task was started, never replaced

    Result<> started;
    {
        std::lock_guard lock(myCmd.guard);
        // Once the service is stopping, a child started now would outlive it.
        if (!myCmd.stopLooked) {
            started = cmd.start();
            myCmd.started = started.has_value();
        }
    }
    if (!started) body.logger.errorf("Error starting %s: %s", {svcName, started.error().text});

    (void)cmd.wait();  // at once when it was never started
    body.logger.infof("Waiting up to %d seconds to give Tidewick a chance to shut down.\n", {pauseSeconds});
    body.system.sleep(std::chrono::seconds(pauseSeconds));
    body.doneQueue.post(true);
}

Result<> Stop(Body& body) {
    body.logger.info("Stopping");
    body.signalQueue.offer(interruptValue);  // dropped when a value already waits there
    {
        // Waits for a start under way; kills only a child whose start succeeded.
        ChildRecord& myCmd = body.myCmd;
        std::lock_guard lock(myCmd.guard);
        myCmd.stopLooked = true;
        if (myCmd.started) {
            if (const Result<> killed = myCmd.cmd->kill(); !killed) {
                body.logger.errorf("Signal failed: %v\n", {killed.error().text});
                (void)myCmd.cmd->kill();
            }
        }
    }
    body.doneQueue.take();
    return {};
}

}  // namespace twk::svc
