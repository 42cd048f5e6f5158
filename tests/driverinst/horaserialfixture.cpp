/*
 * Gives each test a private scratch tree named after it, under HORALOG_TEST_DIR or a temporary
 * folder. The tree holds a root whose udev rules folder starts empty, and a package folder with a
 * copy of the shipped rule. SetUp points HORASERIAL_ROOT at that root and clears the group and
 * udevadm settings; TearDown unsets all three and makes the rules folder writable again. The other
 * helpers snapshot the rules folder, write a udevadm script that logs its calls, and run a step in
 * a forked child whose answer and message come back through a pipe.
 */
#include "horaserialfixture.h"

#include "driverinst/horaserial.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace horalog::driverinst::test {

std::string readFile(const fs::path& file)
{
    // Read in binary so the content comes back byte for byte; a file that cannot be opened reads
    // as an empty string.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& file, const std::string& text)
{
    // Truncates, so rewriting a file replaces it completely; this serves both test data and the
    // fake udevadm script.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

void HoraserialFixture::SetUp()
{
    const char* testDir = std::getenv("HORALOG_TEST_DIR");
    const fs::path top = testDir && *testDir ? fs::path(testDir) : fs::temp_directory_path() / "horaserial_test";
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Parameterised suite and test names contain '/', which would otherwise create nested folders.
    for (char& c : name)
        if (c == '/')
            c = '_';
    m_base = top / name;
    // Clears whatever a previous run left behind, which also keeps copy_file below from failing on
    // an existing target.
    fs::remove_all(m_base);
    m_root = m_base / "root";
    m_rules = m_root / "etc/udev/rules.d";
    m_package = m_base / "package";
    fs::create_directories(m_rules);
    fs::create_directories(m_package);
    fs::copy_file(fs::path(HORASERIAL_SHIPPED_PACKAGE) / "horalog-usb.rules", m_package / "horalog-usb.rules");

    // Overwrites any value inherited from the shell, so installs land under m_root; the group and
    // udevadm variables are unset so each test starts from the defaults.
    setenv("HORASERIAL_ROOT", m_root.c_str(), 1);
    unsetenv("HORASERIAL_GROUP");
    unsetenv("HORASERIAL_UDEVADM");
}

void HoraserialFixture::TearDown()
{
    std::error_code ec;
    // A test may leave the rules folder read-only. Restoring mode 0755 without throwing lets the
    // next SetUp's remove_all clear it.
    fs::permissions(m_rules,
        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
            | fs::perms::others_exec,
        ec);
    unsetenv("HORASERIAL_ROOT");
    unsetenv("HORASERIAL_GROUP");
    unsetenv("HORASERIAL_UDEVADM");
}

std::map<std::string, std::string> HoraserialFixture::rulesFolderEntries() const
{
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::directory_iterator(m_rules)) {
        const std::string name = entry.path().filename().string();
        // is_symlink is checked first because is_directory follows a link to its target.
        if (entry.is_symlink())
            entries[name] = "<link>";
        else if (entry.is_directory())
            entries[name] = "<folder>";
        else
            entries[name] = readFile(entry.path());
    }
    return entries;
}

std::string HoraserialFixture::shippedRule() const
{
    return readFile(fs::path(HORASERIAL_SHIPPED_PACKAGE) / "horalog-usb.rules");
}

fs::path HoraserialFixture::fakeUdevadm(const std::string& failOn)
{
    const fs::path script = m_base / "udevadm";
    // The script appends its arguments, joined by spaces, to udevadm.log. Only when failOn is set
    // does it exit 1 for a matching first argument; for example, failOn "control" fails "control
    // --reload-rules" but lets the trigger call succeed.
    writeFile(script,
        "#!/bin/sh\n"
        "echo \"$*\" >> '"
            + (m_base / "udevadm.log").string() + "'\n"
            + (failOn.empty() ? std::string() : "[ \"$1\" = '" + failOn + "' ] && exit 1\n") + "exit 0\n");
    // Owner-only read, write and execute is enough for the script to run.
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

std::string HoraserialFixture::udevadmLog() const
{
    return readFile(m_base / "udevadm.log");
}

HoraserialFixture::ChildResult HoraserialFixture::inChild(
    const std::function<void()>& prepare, const std::function<int()>& step)
{
    int fds[2];
    // Without a pipe, the default result with answer -1 is returned.
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // If prepare ends the child, nothing is written, no newline arrives, and the parent
        // returns answer -1.
        prepare();
        const int answer = step();
        const std::string text = std::to_string(answer) + "\n" + lastMessage();
        [[maybe_unused]] auto written = write(fds[1], text.data(), text.size());
        // _exit skips atexit handlers and stdio flushing, which belong to the parent process.
        _exit(0);
    }
    // Closing the write end here lets read see end-of-file once the child has exited.
    close(fds[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ChildResult result;
    const auto newline = text.find('\n');
    if (newline == std::string::npos)
        return result;
    // The text before the first newline is the answer; the rest is the message, which may itself
    // span lines.
    result.answer = std::stoi(text.substr(0, newline));
    result.message = text.substr(newline + 1);
    return result;
}

} // namespace horalog::driverinst::test
