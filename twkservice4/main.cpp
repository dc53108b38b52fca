// twkservice4: installs and controls the Windows service, and runs as its body.
#include <string>
#include <vector>

#include "build_info.h"
#include "commands.h"
#include "opt.h"
#include "platform/args.h"
#include "platform/console.h"
#include "platform/log.h"
#include "platform/service.h"
#include "platform/signals.h"
#include "runner.h"

namespace twk::svc {

namespace {

const std::string baseServiceName = "TidewickQuelda4-perl";
const std::string serviceDescription = "A TidewickQuelda that uses installed perl.";

std::vector<std::string> arguments;  // the argument vector, argument zero first
platform::ServiceLogger* logger = nullptr;
ChildRecord myCmd;
Body* body = nullptr;  // set with the logger, before the host's run begins

// The receiver of the host's callbacks.
struct program : platform::ServiceProgram {
    Result<> Start(platform::Service& service) override { return svc::Start(*body, service.String()); }
    Result<> Stop(platform::Service&) override { return svc::Stop(*body); }
};

void printVersion() {
    platform::writeOut("\n");
    platform::writeOut("Tidewick Windows Service Installer\n");
    platform::writeOut(std::string("Build date: ") + build::date + "\n");
    platform::writeOut(std::string("Version: ") + build::version + "\n");
    platform::writeOut(std::string("Platform: ") + build::platform + "\n");
    platform::writeOut(std::string("Architecture: ") + build::architecture + "\n");
}

// A tag counts only for uninstall; the message comes whenever one is given.
std::string serviceName() {
    std::string tag;
    if (!Options.Tag.empty())
        platform::writeOut("Tags not currently supported. Only one Windows Service configuration enabled at this time.\n");
    if (Options.Uninstall) tag = Options.Tag;
    return tag.empty() ? baseServiceName : baseServiceName + "-" + tag;
}

void serviceMode(platform::Service& service) {
    Result<platform::ServiceLogger*> obtained = service.Logger();
    if (!obtained) platform::fatal(obtained.error().text);
    logger = *obtained;
    static Body serviceBody{processSystem(arguments), *logger, *signalQueue, *doneQueue, myCmd};
    body = &serviceBody;

    if (Result<> ran = service.Run(); !ran) logger->error(ran.error());
}

}  // namespace

void main() {
    if (Options.Version) {
        printVersion();
        return;
    }

    const std::string name = serviceName();

    platform::ServiceRecord record;
    record.Name = name;
    record.DisplayName = name;
    record.Description = serviceDescription;
    // Both live as long as the process: the tasks that the callbacks start use them.
    static program prg;
    static Result<std::unique_ptr<platform::Service>> service = platform::Service::create(record, prg);
    if (!service) platform::fatal(service.error().text);

    if (arguments.size() <= 1) {
        serviceMode(**service);
        return;
    }
    // Command mode: the service commands come here.
    commandMode(**service);
}

}  // namespace twk::svc

int main(int argc, char** argv) {
    twk::platform::initSignals();
    twk::platform::initService();
    twk::svc::arguments = twk::platform::argumentVector(argc, argv);
    twk::svc::init(twk::svc::arguments);
    twk::svc::main();
    // Ends at once, as the tasks still running do: nothing program-wide is torn down under them.
    twk::platform::exitProcess(0);
}
