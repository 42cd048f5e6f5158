// The two exports against a redirected root: what they write, what they
// leave alone, and what they answer.

#include "horaserialfixture.h"

#include "driverinst/horaserial.h"
#include "driverinst/usbdevice.h"

#include <dlfcn.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace horalog::driverinst::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The first line expected at the top of an installed rule; the tests below treat a file under the
// rule's name without it as the site's own.
const std::string kMark = "# Written by horaserial install; \"horaserial remove\" deletes this file.\n";

// Searching on from at + 1 also counts overlapping matches; for example, "aa" occurs twice in
// "aaa".
int countOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

using InstallTest = HoraserialFixture;

// InstallOEMInf answers 1 on success, whereas RemoveOEMInf answers 0 on success, as the remove
// tests show. The folder must then hold only the mark line followed by the shipped rule, with
// @GROUP@ replaced by the default group.
TEST_F(InstallTest, WritesTheShippedRuleForTheOperatorsGroup)
{
    ASSERT_EQ(InstallOEMInf(m_package.c_str()), 1) << lastMessage();

    std::string expected = shippedRule();
    // 7 is the length of "@GROUP@".
    expected.replace(expected.find("@GROUP@"), 7, "horalog");
    EXPECT_EQ(rulesFolderEntries(), (std::map<std::string, std::string>{{"70-horalog-usb.rules", kMark + expected}}));

    const std::string rule = readFile(installedRule());
    // The link name is the device path without its "/dev/" prefix; for example, /dev/horalog-usb0
    // becomes horalog-usb0.
    const std::string linkName(kUsbDevicePath.substr(std::string_view("/dev/").size()));
    EXPECT_THAT(rule, HasSubstr("SYMLINK+=\"" + linkName + "\""));
    EXPECT_THAT(rule, HasSubstr("GROUP=\"horalog\""));
    EXPECT_THAT(rule, HasSubstr("MODE=\"0660\""));
    EXPECT_THAT(rule, HasSubstr("9600 cs8 -parenb -cstopb"));

    struct stat st { };
    ASSERT_EQ(stat(installedRule().c_str(), &st), 0);
    // Only the permission bits are compared; 0644 lets everyone read the rule but only the owner
    // change it.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_THAT(lastMessage(), HasSubstr(std::string(kUsbDevicePath)));
}

// A second install replaces the first rather than appending to it, leaving one vendor match, one
// mark and only the newer group.
TEST_F(InstallTest, InstallingTwiceLeavesOneRuleWithTheLatestGroup)
{
    ASSERT_EQ(InstallOEMInf(m_package.c_str()), 1) << lastMessage();
    setenv("HORASERIAL_GROUP", "attend", 1);
    ASSERT_EQ(InstallOEMInf(m_package.c_str()), 1) << lastMessage();

    const auto entries = rulesFolderEntries();
    ASSERT_EQ(entries.size(), 1u);
    const std::string rule = entries.at("70-horalog-usb.rules");
    EXPECT_EQ(countOf(rule, "ATTRS{idVendor}"), 1);
    EXPECT_EQ(countOf(rule, kMark), 1);
    EXPECT_THAT(rule, HasSubstr("GROUP=\"attend\""));
    EXPECT_THAT(rule, Not(HasSubstr("GROUP=\"horalog\"")));
}

// Accepted names start with a letter or underscore and may continue with dots and dashes. Rejected
// are quotes and newlines carrying extra rule text, a leading digit or dash, a space, a non-ASCII
// letter and a 33-character name. A rejected name leaves the folder empty, and the message names
// HORASERIAL_GROUP.
TEST_F(InstallTest, GroupSettingMustBeAPlainGroupName)
{
    struct Case {
        std::string group;
        int answer;
    };
    const Case cases[] = {
        {"attend", 1},
        {"_staff", 1},
        {"time.clock-1", 1},
        {"horalog\", MODE=\"0666", 0},
        {"staff\nKERNEL==\"*\", MODE=\"0666\"", 0},
        {"1staff", 0},
        {"two words", 0},
        {"-staff", 0},
        {"personal\xc3\xa4", 0},
        {std::string(33, 'g'), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        std::error_code ec;
        // Each case removes the previous case's rule, so a rejected case must find the folder
        // empty.
        fs::remove(installedRule(), ec);
        setenv("HORASERIAL_GROUP", c.group.c_str(), 1);
        EXPECT_EQ(InstallOEMInf(m_package.c_str()), c.answer) << lastMessage();
        if (c.answer == 1) {
            EXPECT_THAT(readFile(installedRule()), HasSubstr("GROUP=\"" + c.group + "\""));
        } else {
            EXPECT_TRUE(rulesFolderEntries().empty());
            EXPECT_THAT(lastMessage(), HasSubstr("HORASERIAL_GROUP"));
        }
    }
}

// The package rule is checked before anything is written. Each of these fails with its own message
// and an empty folder: a mode that lets others read or write, a final := mode, a non-numeric mode,
// a vendor match other than 601a, binary content, or a size far beyond the shipped rule.
TEST_F(InstallTest, UnusablePackageRuleFailsBeforeAnythingIsWritten)
{
    const std::string shipped = shippedRule();
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = shipped;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Case {
        const char* what;
        std::optional<std::string> rule; // nullopt: no rule file at all
        const char* message;
    };
    // The binary case's 19 characters are the 16 of SUBSYSTEM=="tty" plus a NUL and two control
    // bytes. The explicit length keeps the NUL from ending the string.
    const Case cases[] = {
        {"missing", std::nullopt, "not found"},
        {"open to everyone", replaced("MODE=\"0660\"", "MODE=\"0666\""), "everyone"},
        {"readable by everyone", replaced("MODE=\"0660\"", "MODE=\"0664\""), "everyone"},
        {"final mode open to everyone", replaced("MODE=\"0660\"", "MODE:=\"606\""), "everyone"},
        {"mode not a number", replaced("MODE=\"0660\"", "MODE=\"rw\""), "everyone"},
        {"another device", replaced("==\"601a\"", "==\"1234\""), "601a:0725"},
        {"binary", std::string("SUBSYSTEM==\"tty\"\0\x01\x02", 19), "not a text file"},
        {"far too large", shipped + std::string(70000, '#'), "too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without a rule file; remove returns false rather than throwing when the
        // file is already gone.
        fs::remove(m_package / "horalog-usb.rules");
        if (c.rule)
            writeFile(m_package / "horalog-usb.rules", *c.rule);
        EXPECT_EQ(InstallOEMInf(m_package.c_str()), 0);
        EXPECT_THAT(lastMessage(), HasSubstr(c.message));
        EXPECT_TRUE(rulesFolderEntries().empty());
    }
}

// A null pointer, an empty string and a path naming a file all fail without writing anything.
TEST_F(InstallTest, NoFolderOrAFolderThatIsAFileFails)
{
    EXPECT_EQ(InstallOEMInf(nullptr), 0);
    EXPECT_EQ(InstallOEMInf(""), 0);
    EXPECT_EQ(InstallOEMInf((m_package / "horalog-usb.rules").c_str()), 0);
    EXPECT_TRUE(rulesFolderEntries().empty());
}

// A root without etc must fail rather than create the folder tree.
TEST_F(InstallTest, MissingRulesFolderIsNotCreated)
{
    fs::remove_all(m_root / "etc");
    EXPECT_EQ(InstallOEMInf(m_package.c_str()), 0);
    EXPECT_THAT(lastMessage(), HasSubstr("does not exist"));
    EXPECT_FALSE(fs::exists(m_root / "etc"));
}

// Leaves the rules folder at 0555, so only a process that ignores permissions could write in it.
TEST_F(InstallTest, UnwritableRulesFolderFailsAndLeavesNothing)
{
    fs::permissions(m_rules,
        fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec
            | fs::perms::others_read | fs::perms::others_exec);
    // Root writes anywhere; the step runs as an ordinary user instead.
    const auto result = inChild(
        [] {
            // Under root, the child drops to uid and gid 65534, group first, since a process that
            // has given up root can no longer change its group. If either call fails, the child
            // ends before answering, and the answer stays -1.
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                _exit(1);
        },
        [&] { return InstallOEMInf(m_package.c_str()); });
    EXPECT_EQ(result.answer, 0);
    EXPECT_THAT(result.message, HasSubstr("cannot write in the rules folder"));
    EXPECT_TRUE(rulesFolderEntries().empty());
}

TEST_F(InstallTest, WriteFailingPartWayLeavesTheFolderAsItWas)
{
    // A disk that fills up while the rule is written: the half-written
    // temporary file goes, and an earlier rule stays as it was.
    struct Case {
        const char* what;
        bool earlierRule;
    };
    // The fresh case and the case over an earlier rule run the same limited-size install.
    for (const Case c : {Case{"fresh", false}, Case{"over an earlier rule", true}}) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        fs::remove(installedRule(), ec);
        if (c.earlierRule) {
            setenv("HORASERIAL_GROUP", "earlier", 1);
            // The earlier rule is installed in the parent, where no size limit applies.
            ASSERT_EQ(InstallOEMInf(m_package.c_str()), 1);
            unsetenv("HORASERIAL_GROUP");
        }
        const auto before = rulesFolderEntries();
        const auto result = inChild(
            [] {
                // Ignoring SIGXFSZ makes a write past the 100-byte file size limit fail with an
                // error instead of killing the child, so the installer can still answer and clean
                // up.
                signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{100, 100};
                setrlimit(RLIMIT_FSIZE, &limit);
            },
            [&] { return InstallOEMInf(m_package.c_str()); });
        EXPECT_EQ(result.answer, 0);
        EXPECT_THAT(result.message, HasSubstr("cannot write"));
        // The folder matches the snapshot: no leftover temporary file, and any earlier rule with
        // the group earlier is unchanged.
        EXPECT_EQ(rulesFolderEntries(), before);
    }
}

// A file, a folder or a symbolic link under the rule's name blocks both exports: install answers
// 0, remove answers 1, both say why, and nothing changes. The link is refused even though it
// points at the shipped rule.
TEST_F(InstallTest, FileOfTheSameNameNotWrittenByHoraserialIsLeftAlone)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
    };
    const Case cases[] = {
        {"file", [](const fs::path& p) { writeFile(p, "# the site's own rule\n"); }},
        {"folder", [](const fs::path& p) { fs::create_directory(p); }},
        {"link", [this](const fs::path& p) { fs::create_symlink(m_package / "horalog-usb.rules", p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(installedRule());
        c.make(installedRule());
        const auto before = rulesFolderEntries();

        EXPECT_EQ(InstallOEMInf(m_package.c_str()), 0);
        EXPECT_THAT(lastMessage(), HasSubstr("not written by horaserial"));
        EXPECT_EQ(RemoveOEMInf(m_package.c_str()), 1);
        EXPECT_THAT(lastMessage(), HasSubstr("not written by horaserial"));
        EXPECT_EQ(rulesFolderEntries(), before);
    }
}

using RemoveTest = HoraserialFixture;

// Other rules in the folder are untouched: after install and remove, the folder equals its earlier
// snapshot, and remove answers 0 with a message starting "removed".
TEST_F(RemoveTest, DeletesOnlyTheInstalledRule)
{
    writeFile(m_rules / "50-udev-default.rules", "KERNEL==\"tty[A-Z]*[0-9]\", GROUP=\"dialout\"\n");
    writeFile(m_rules / "99-site.rules", "# the site's own\n");
    const auto before = rulesFolderEntries();

    ASSERT_EQ(InstallOEMInf(m_package.c_str()), 1) << lastMessage();
    EXPECT_EQ(RemoveOEMInf(m_package.c_str()), 0) << lastMessage();
    EXPECT_THAT(lastMessage(), StartsWith("removed"));
    EXPECT_EQ(rulesFolderEntries(), before);
}

// Removing when nothing is installed succeeds with or without a package folder, and even with no
// etc folder under the root, which it does not create.
TEST_F(RemoveTest, NothingInstalledIsSuccess)
{
    writeFile(m_rules / "99-site.rules", "# the site's own\n");
    const auto before = rulesFolderEntries();

    EXPECT_EQ(RemoveOEMInf(m_package.c_str()), 0);
    EXPECT_EQ(RemoveOEMInf(nullptr), 0);
    EXPECT_THAT(lastMessage(), HasSubstr("nothing to remove"));
    EXPECT_EQ(rulesFolderEntries(), before);

    fs::remove_all(m_root / "etc");
    EXPECT_EQ(RemoveOEMInf(nullptr), 0);
    EXPECT_FALSE(fs::exists(m_root / "etc"));
}

using UdevReloadTest = HoraserialFixture;

// With HORASERIAL_UDEVADM set, install and remove each run two commands: a reload of the rules,
// then a change trigger for tty devices. The log therefore holds that pair twice.
TEST_F(UdevReloadTest, InstallAndRemoveReloadAndRetrigger)
{
    setenv("HORASERIAL_UDEVADM", fakeUdevadm().c_str(), 1);
    ASSERT_EQ(InstallOEMInf(m_package.c_str()), 1) << lastMessage();
    ASSERT_EQ(RemoveOEMInf(nullptr), 0) << lastMessage();
    const std::string reload = "control --reload-rules\ntrigger --action=change --subsystem-match=tty\n";
    EXPECT_EQ(udevadmLog(), reload + reload);
}

// With the root redirected and no udevadm named, install succeeds without calling udev and says
// so.
TEST_F(UdevReloadTest, RedirectedRootDoesNotAskTheRunningUdev)
{
    ASSERT_EQ(InstallOEMInf(m_package.c_str()), 1);
    EXPECT_THAT(lastMessage(), HasSubstr("udev not asked"));
}

// If either udevadm command fails, install takes its work back: a fresh rule is deleted, and an
// earlier rule with the group earlier is restored, so the folder matches the snapshot.
TEST_F(UdevReloadTest, FailedReloadTakesTheInstallationBack)
{
    struct Case {
        const char* failOn;
        bool earlierRule;
    };
    const Case cases[] = {{"control", false}, {"trigger", false}, {"control", true}, {"trigger", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.failOn) + (c.earlierRule ? " over an earlier rule" : " fresh"));
        // Unset so that the earlier install below does not run the previous case's failing script.
        unsetenv("HORASERIAL_UDEVADM");
        std::error_code ec;
        fs::remove(installedRule(), ec);
        if (c.earlierRule) {
            setenv("HORASERIAL_GROUP", "earlier", 1);
            ASSERT_EQ(InstallOEMInf(m_package.c_str()), 1);
        }
        const auto before = rulesFolderEntries();

        setenv("HORASERIAL_GROUP", "later", 1);
        setenv("HORASERIAL_UDEVADM", fakeUdevadm(c.failOn).c_str(), 1);
        EXPECT_EQ(InstallOEMInf(m_package.c_str()), 0);
        EXPECT_THAT(lastMessage(), HasSubstr("taken back"));
        EXPECT_EQ(rulesFolderEntries(), before);
    }
}

// A failed reload makes remove answer 1 and keep the rule in place.
TEST_F(UdevReloadTest, FailedReloadKeepsTheRuleOnRemoval)
{
    ASSERT_EQ(InstallOEMInf(m_package.c_str()), 1);
    const auto before = rulesFolderEntries();
    setenv("HORASERIAL_UDEVADM", fakeUdevadm("control").c_str(), 1);
    EXPECT_EQ(RemoveOEMInf(nullptr), 1);
    EXPECT_THAT(lastMessage(), HasSubstr("stays installed"));
    EXPECT_EQ(rulesFolderEntries(), before);
}

// A udevadm path naming no program counts as a failure: install answers 0 and leaves no rule.
TEST_F(UdevReloadTest, MissingUdevadmProgramFailsAndTakesBack)
{
    setenv("HORASERIAL_UDEVADM", (m_base / "no-such-udevadm").c_str(), 1);
    EXPECT_EQ(InstallOEMInf(m_package.c_str()), 0);
    EXPECT_TRUE(rulesFolderEntries().empty());
}

using SettingsTest = HoraserialFixture;

// A relative root, a udevadm given without a path, or a group with a space makes both exports fail
// and name the variable, and nothing is written. Each case resets the three variables first, so
// only one is bad at a time.
TEST_F(SettingsTest, UnusableSettingsFailBothExports)
{
    struct Case {
        const char* variable;
        const char* value;
    };
    const Case cases[] = {
        {"HORASERIAL_ROOT", "relative/root"},
        {"HORASERIAL_UDEVADM", "udevadm"},
        {"HORASERIAL_GROUP", "bad group"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable);
        setenv("HORASERIAL_ROOT", m_root.c_str(), 1);
        unsetenv("HORASERIAL_UDEVADM");
        unsetenv("HORASERIAL_GROUP");
        setenv(c.variable, c.value, 1);
        EXPECT_EQ(InstallOEMInf(m_package.c_str()), 0);
        EXPECT_THAT(lastMessage(), HasSubstr(c.variable));
        EXPECT_EQ(RemoveOEMInf(m_package.c_str()), 1);
        EXPECT_THAT(lastMessage(), HasSubstr(c.variable));
    }
    EXPECT_TRUE(rulesFolderEntries().empty());
}

// Loads the built shared library and looks up both exports by their unmangled names. RTLD_NOW
// makes dlopen fail if any symbol cannot be resolved.
TEST(HoraserialLibrary, ExportsAreFoundByTheirPlainNames)
{
    void* library = dlopen(HORASERIAL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    EXPECT_NE(dlsym(library, "InstallOEMInf"), nullptr);
    EXPECT_NE(dlsym(library, "RemoveOEMInf"), nullptr);
    dlclose(library);
}

} // namespace
} // namespace horalog::driverinst::test
