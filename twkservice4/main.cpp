#include "opt.h"
#include "platform/args.h"

int main(int argc, char** argv) {
    twk::svc::init(twk::platform::argumentVector(argc, argv));
    return 0;
}
