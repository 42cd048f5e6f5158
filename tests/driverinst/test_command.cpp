// The horaserial command as an installation script runs it: exit codes,
// messages, and the options that stand for the settings.

#include "horaserialfixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

// posix_spawn passes this environment on, so the command sees HORASERIAL_ROOT from the fixture and
// any variable a test sets.
extern char** environ;

namespace horalog::driverinst::test {
namespace {

using ::testing::HasSubstr;

// Runs the built command as a separate program, so its exit codes and both output streams can be
// checked.
class CommandTest : public HoraserialFixture {
protected:
    struct Run {
        int exitCode = -1;
        std::string out;
        std::string err;
    };

    // Stdout and stderr go to files in m_base, truncated on each run and read back after the wait.
    // The exit code stays -1 when spawning fails or the child does not exit normally.
    Run run(std::vector<std::string> args) const
    {
        const fs::path outFile = m_base / "stdout";
        const fs::path errFile = m_base / "stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::string program = HORASERIAL_COMMAND;
        // argv[0] is the program path. The strings in args live as long as argv because args is
        // taken by value, which also allows data() to give writable pointers.
        std::vector<char*> argv{program.data()};
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        Run result;
        pid_t pid = 0;
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
            int status = 0;
            waitpid(pid, &status, 0);
            result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        result.out = readFile(outFile);
        result.err = readFile(errFile);
        return result;
    }
};

// Every usage error exits with 2, names its cause and prints the usage line on stderr while
// leaving stdout empty, and none writes a rule. --help instead prints the usage on stdout and
// exits 0.
TEST_F(CommandTest, UsageErrorsExitWithTwo)
{
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{}, "install or remove expected"},
        {{"frobnicate"}, "unknown action frobnicate"},
        {{"--verbose", "install"}, "unknown option --verbose"},
        {{"--group"}, "--group needs a value"},
        {{"install", "a", "b"}, "too many arguments"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const Run r = run(c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_THAT(r.err, HasSubstr(c.message));
        EXPECT_THAT(r.err, HasSubstr("usage: horaserial"));
        EXPECT_EQ(r.out, "");
    }
    EXPECT_TRUE(rulesFolderEntries().empty());

    const Run help = run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_THAT(help.out, HasSubstr("usage: horaserial"));
}

TEST_F(CommandTest, InstallAndRemoveReportWhatTheyDid)
{
    const Run installed = run({"install", m_package.string()});
    EXPECT_EQ(installed.exitCode, 0) << installed.err;
    // With no group option or variable, the rule is for the group horalog.
    EXPECT_THAT(installed.out, HasSubstr("horaserial: installed " + installedRule().string()));
    EXPECT_THAT(installed.out, HasSubstr("/dev/horalog-usb0 for the group horalog"));
    EXPECT_EQ(installed.err, "");

    const Run removed = run({"remove"});
    EXPECT_EQ(removed.exitCode, 0) << removed.err;
    // A successful removal prints exactly one line naming the deleted file.
    EXPECT_EQ(removed.out, "horaserial: removed " + installedRule().string() + "\n");

    // A second remove still exits 0 and reports nothing to remove, even when a package folder is
    // given.
    const Run again = run({"remove", m_package.string()});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_THAT(again.out, HasSubstr("horaserial: nothing to remove"));
    EXPECT_TRUE(rulesFolderEntries().empty());
}

// Failures exit with 1 and write nothing to stdout. A file under the rule's name that lacks the
// installer's mark is left unchanged.
TEST_F(CommandTest, FailuresExitWithOneAndSayWhy)
{
    const Run missing = run({"install", (m_base / "nowhere").string()});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err,
        "horaserial: install failed: rule file " + (m_base / "nowhere/horalog-usb.rules").string() + " not found\n");

    writeFile(installedRule(), "# the site's own rule\n");
    const Run foreign = run({"remove"});
    EXPECT_EQ(foreign.exitCode, 1);
    EXPECT_THAT(foreign.err, HasSubstr("horaserial: remove failed: "));
    EXPECT_THAT(foreign.err, HasSubstr("not written by horaserial"));
    EXPECT_EQ(readFile(installedRule()), "# the site's own rule\n");
}

// Options win over the environment for both root and group. A group containing a space is a
// failure with exit 1, not a usage error.
TEST_F(CommandTest, OptionsOverrideTheEnvironment)
{
    // The environment names a decoy root; --root must win.
    const fs::path decoy = m_base / "decoy";
    fs::create_directories(decoy / "etc/udev/rules.d");
    setenv("HORASERIAL_ROOT", decoy.c_str(), 1);
    setenv("HORASERIAL_GROUP", "wrong", 1);

    const Run r = run({"--root", m_root.string(), "--group", "attend", "install", m_package.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(readFile(installedRule()), HasSubstr("GROUP=\"attend\""));
    // The decoy's rules folder stays empty, so nothing was written through the environment's root.
    EXPECT_TRUE(fs::is_empty(decoy / "etc/udev/rules.d"));

    const Run bad = run({"--root", m_root.string(), "--group", "a b", "install", m_package.string()});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_THAT(bad.err, HasSubstr("not a usable group name"));
}

} // namespace
} // namespace horalog::driverinst::test
