// The stand-in for perl records what it was given and ends as told.
#include <gtest/gtest.h>

#include "support/quote.h"
#include "target.h"

namespace twk::test {
namespace {

TEST(FakePerl, RecordsArgumentsDirectoryAndInput) {
    const Target target = targetFromEnvironment();
    TempDir dir;
    const std::string record = dir.path() + "/record.txt";
    // A blank, an empty argument, a double quote and a backslash must each arrive as one unchanged
    // argument through the command line quoting.
    Launch l = target.launch({"perl", "-I", "a b", "", "q\"uote", "back\\slash"});
    l.env["FAKE_PERL_RECORD"] = target.windows ? windowsPath(record) : record;
    l.env["FAKE_PERL_EXIT"] = "7";
    l.cwd = dir.path();
    const Outcome o = run(l);
    EXPECT_EQ(o.exitCode, 7);
    EXPECT_EQ(o.out, "fake perl running\n");
    // The record shows each argument and the directory through quote(), so the expected text
    // escapes the double quote and the backslash once more.
    const std::string cwd = quote(target.windows ? windowsPath(dir.path()) : dir.path());
    std::string want = "arg \"perl\"\narg \"-I\"\narg \"a b\"\narg \"\"\narg \"q\\\"uote\"\narg \"back\\\\slash\"\n";
    want += "cwd " + cwd + "\nstdin eof\n";
    EXPECT_EQ(readFile(record), want);
}

}  // namespace
}  // namespace twk::test
