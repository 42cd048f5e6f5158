/*
 * Installs and removes the udev rule that gives the USB fingerprint device its name and group. An
 * UdevRuleInstaller works from InstallerSettings (root folder, group, udevadm path) taken from the
 * environment. install checks the package rule and the current installed file before it writes
 * anything, puts the rule in place atomically, asks udev to reload, and on a failed reload
 * restores the earlier state. remove deletes only a file whose first line is the installer's mark.
 * Each public step leaves its outcome in m_message, set either by fail() or by the success text.
 */
#include "udevruleinstaller.h"

#include "usbdevice.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The environment is passed on so that udevadm runs with the same variables as this process.
extern char** environ;

namespace horalog::driverinst {

namespace fs = std::filesystem;

// Each installed rule starts with exactly this line, and readInstalledRule compares the whole
// first line with it. A file written with a different text would count as foreign and could not be
// removed.
const char* const kInstallerMark = "# Written by horaserial install; \"horaserial remove\" deletes this file.";

namespace {

// A rule file is a few lines; anything far larger is not the package's rule.
constexpr std::uintmax_t kMaxRuleSize = 64 * 1024;

const char* const kGroupPlaceholder = "@GROUP@";

std::string errnoText(int error)
{
    return std::strerror(error);
}

std::string lowerCase(std::string text)
{
    std::transform(
        text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Text without a newline is returned whole.
std::string firstLine(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

// Finds a MODE assignment in a rule line that lets users outside the owner
// and the group at the device. Answers the offending value, or empty.
std::string modeOpenToOthers(const std::string& line)
{
    for (std::size_t at = line.find("MODE"); at != std::string::npos; at = line.find("MODE", at + 4)) {
        // Only a MODE that starts the text or follows a space, comma or tab counts, so a key that
        // merely ends in MODE is passed over.
        if (at > 0 && line[at - 1] != ' ' && line[at - 1] != ',' && line[at - 1] != '\t')
            continue;
        std::size_t p = at + 4;
        // Accepts both "MODE=" and "MODE:=".
        if (p < line.size() && line[p] == ':')
            ++p;
        if (p >= line.size() || line[p] != '=')
            continue;
        ++p;
        while (p < line.size() && (line[p] == ' ' || line[p] == '\t'))
            ++p;
        if (p >= line.size() || line[p] != '"')
            return "MODE without a quoted value";
        const std::size_t end = line.find('"', p + 1);
        // An unclosed quote takes the rest of the line as the value.
        const std::string value = line.substr(p + 1, end == std::string::npos ? end : end - p - 1);
        // Only one to four octal digits are accepted; anything else is reported as it stands.
        if (value.empty() || value.size() > 4 || value.find_first_not_of("01234567") != std::string::npos)
            return "MODE=\"" + value + "\"";
        // The low three bits are the permissions for others. For example, "0660" gives 0 and
        // passes, while "0666" gives 6 and is reported.
        if ((std::strtoul(value.c_str(), nullptr, 8) & 07) != 0)
            return "MODE=\"" + value + "\"";
    }
    return {};
}

bool runProgram(const fs::path& program, const std::vector<std::string>& args, std::string& error)
{
    std::vector<char*> argv;
    std::string name = program.string();
    argv.push_back(name.data());
    // argv needs non-const char pointers, so the arguments are copied and the copies outlive the
    // spawn.
    std::vector<std::string> copies = args;
    for (auto& arg : copies)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    std::string command = program.string();
    for (const auto& arg : args)
        command += ' ' + arg;

    pid_t pid = 0;
    // posix_spawn returns its error number instead of setting errno and does not search PATH, so
    // the program must be a full path.
    const int spawned = posix_spawn(&pid, name.c_str(), nullptr, nullptr, argv.data(), environ);
    if (spawned != 0) {
        error = command + ": " + errnoText(spawned);
        return false;
    }
    int status = 0;
    // A wait interrupted by a signal is retried; any other error ends the run without a status.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            error = command + ": " + errnoText(errno);
            return false;
        }
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    // A program killed by a signal is reported with the signal number instead of an exit code.
    if (WIFEXITED(status))
        error = command + " ended with exit code " + std::to_string(WEXITSTATUS(status));
    else
        error = command + " was stopped by signal " + std::to_string(WTERMSIG(status));
    return false;
}

} // namespace

bool isValidGroupName(const std::string& group)
{
    // A group name is limited to 32 characters and must begin with a letter or an underscore.
    if (group.empty() || group.size() > 32)
        return false;
    const auto c0 = static_cast<unsigned char>(group[0]);
    if (!std::isalpha(c0) && c0 != '_')
        return false;
    return std::all_of(group.begin(), group.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        // Bytes from 0x80 up are refused outright, because whether isalnum accepts them depends on
        // the locale.
        return c < 0x80 && (std::isalnum(c) || c == '_' || c == '.' || c == '-');
    });
}

bool InstallerSettings::fromEnvironment(InstallerSettings& settings, std::string& message)
{
    // Starts from the defaults, so values from an earlier call do not survive. A variable that is
    // set but empty counts as unset.
    settings = InstallerSettings{};
    settings.group = std::string(kDefaultOperatorGroup);

    if (const char* root = std::getenv("HORASERIAL_ROOT"); root && *root) {
        settings.root = root;
        if (!settings.root.is_absolute()) {
            message = "HORASERIAL_ROOT must be an absolute folder, not \"" + std::string(root) + "\"";
            return false;
        }
    }
    if (const char* group = std::getenv("HORASERIAL_GROUP"); group && *group) {
        settings.group = group;
        // The name goes into the rule text: anything but a plain name could
        // add keys to the rule, such as a MODE that opens the device to all.
        if (!isValidGroupName(settings.group)) {
            message = "HORASERIAL_GROUP \"" + settings.group + "\" is not a usable group name";
            return false;
        }
    }
    if (const char* udevadm = std::getenv("HORASERIAL_UDEVADM"); udevadm && *udevadm) {
        settings.udevadm = udevadm;
        if (!settings.udevadm.is_absolute()) {
            message = "HORASERIAL_UDEVADM must be an absolute path, not \"" + std::string(udevadm) + "\"";
            return false;
        }
    }
    return true;
}

bool InstallerSettings::rootIsRedirected() const
{
    std::error_code ec;
    const fs::path real = fs::weakly_canonical(root, ec);
    // A root that resolves to "/" (such as "/tmp/..") counts as the real one; a failed resolution
    // counts as redirected, so udev is not asked in that case.
    return ec || real != fs::path("/");
}

UdevRuleInstaller::UdevRuleInstaller(InstallerSettings settings)
    : m_settings(std::move(settings))
{
}

bool UdevRuleInstaller::fail(std::string message)
{
    m_message = std::move(message);
    return false;
}

fs::path UdevRuleInstaller::rulesFolder() const
{
    // The rules folder is joined below the root as a relative path, so a root of "/stage" gives
    // "/stage/etc/udev/rules.d".
    return m_settings.root / "etc/udev/rules.d";
}

fs::path UdevRuleInstaller::installedRule() const
{
    return rulesFolder() / kInstalledRuleFileName;
}

bool UdevRuleInstaller::readPackageRule(const fs::path& source, std::string& rule)
{
    std::error_code ec;
    // The check follows symbolic links; an error leaves a status that counts as not existing.
    const auto status = fs::status(source, ec);
    if (!fs::exists(status))
        return fail("rule file " + source.string() + " not found");
    if (!fs::is_regular_file(status))
        return fail(source.string() + " is not a file");
    const auto size = fs::file_size(source, ec);
    // An unreadable size is treated like an oversized file.
    if (ec || size > kMaxRuleSize)
        return fail("rule file " + source.string() + " is too large to be a udev rule");

    std::ifstream in(source, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in && !in.eof())
        return fail("cannot read rule file " + source.string());
    rule = text.str();
    // A NUL byte marks binary content, which udev rules never contain.
    if (rule.find('\0') != std::string::npos)
        return fail("rule file " + source.string() + " is not a text file");

    // The copy in lower case is used only for the search, so the match ignores case in attribute
    // names and hex digits while the installed rule keeps its own spelling.
    const std::string lower = lowerCase(rule);
    if (lower.find("attrs{idvendor}==\"601a\"") == std::string::npos
        || lower.find("attrs{idproduct}==\"0725\"") == std::string::npos)
        return fail("rule file " + source.string() + " does not bind the fingerprint device (USB 601a:0725)");

    std::istringstream lines(rule);
    for (std::string line; std::getline(lines, line);) {
        const auto first = line.find_first_not_of(" \t");
        // Blank lines and comments are skipped, so a commented-out MODE does not count.
        if (first == std::string::npos || line[first] == '#')
            continue;
        if (const std::string bad = modeOpenToOthers(line); !bad.empty())
            return fail("rule file " + source.string() + " opens the device to everyone (" + bad
                + "); only the operators' group may have access");
    }

    // The search resumes after the inserted group name, so the name itself is never searched
    // again.
    for (std::size_t at = rule.find(kGroupPlaceholder); at != std::string::npos;
         at = rule.find(kGroupPlaceholder, at + m_settings.group.size()))
        rule.replace(at, std::strlen(kGroupPlaceholder), m_settings.group);

    // The mark goes first so that readInstalledRule can recognise the file later; the text is
    // never empty after this, so checking back() is sound.
    rule = std::string(kInstallerMark) + "\n" + rule;
    if (rule.back() != '\n')
        rule += '\n';
    return true;
}

bool UdevRuleInstaller::readInstalledRule(const fs::path& target, bool& present, std::string& content)
{
    // A missing file is a success with present left false, so the caller can tell it apart from a
    // foreign file.
    present = false;
    struct stat st { };
    // lstat does not follow links, so a symbolic link at the target counts as foreign and is
    // neither overwritten nor deleted.
    if (lstat(target.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return true;
        return fail("cannot look at " + target.string() + ": " + errnoText(errno));
    }
    const std::string foreign = target.string() + " was not written by horaserial; it is left alone";
    if (!S_ISREG(st.st_mode) || static_cast<std::uintmax_t>(st.st_size) > kMaxRuleSize)
        return fail(foreign);
    std::ifstream in(target, std::ios::binary);
    if (!in)
        return fail("cannot read " + target.string());
    std::ostringstream text;
    text << in.rdbuf();
    content = text.str();
    // Only the exact mark line makes the file ours; on success its full content is returned so it
    // can be put back.
    if (firstLine(content) != kInstallerMark)
        return fail(foreign);
    present = true;
    return true;
}

bool UdevRuleInstaller::writeAtomically(const fs::path& target, const std::string& content, std::string& error) const
{
    // Written beside the target and renamed over it, so that udev never reads
    // half a rule and a failure leaves the old file. The temporary name does
    // not end in ".rules", so udev ignores it.
    std::string temp = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    // mkstemp fills in the X characters and creates the file readable by the owner only, which is
    // why the mode is set just below.
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        error = "cannot write in the rules folder " + target.parent_path().string() + ": " + errnoText(errno);
        return false;
    }
    // errno is saved before close and unlink can change it, so the message names the original
    // error.
    auto giveUp = [&](const std::string& what) {
        const int saved = errno;
        close(fd);
        unlink(temp.c_str());
        error = what + " " + temp + ": " + errnoText(saved);
        return false;
    };
    // udev must read the rule; nobody but root may change it.
    if (fchmod(fd, 0644) != 0)
        return giveUp("cannot set the access of");
    // write may store only part of the buffer, so the loop continues from where it stopped and
    // retries after EINTR.
    for (std::size_t done = 0; done < content.size();) {
        const ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return giveUp("cannot write");
        }
        done += static_cast<std::size_t>(n);
    }
    // The data reaches the disk before the rename, so a crash cannot leave a complete name
    // pointing at empty content.
    if (fsync(fd) != 0)
        return giveUp("cannot write");
    if (close(fd) != 0) {
        const int saved = errno;
        unlink(temp.c_str());
        error = "cannot write " + temp + ": " + errnoText(saved);
        return false;
    }
    // The rename replaces the target in one step because the temporary file lives in the same
    // folder; on failure the old rule stays.
    if (rename(temp.c_str(), target.c_str()) != 0) {
        const int saved = errno;
        unlink(temp.c_str());
        error = "cannot put the rule in place as " + target.string() + ": " + errnoText(saved);
        return false;
    }
    // Syncing the folder makes the rename itself durable; by this point the rule is already in
    // place, so a failure here is ignored.
    if (const int dir = open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY); dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

fs::path UdevRuleInstaller::udevadmProgram() const
{
    // A configured udevadm is always used, even when the root is redirected.
    if (!m_settings.udevadm.empty())
        return m_settings.udevadm;
    // A redirected root is a staging folder or a test: the running udev
    // has nothing to do with it.
    if (m_settings.rootIsRedirected())
        return {};
    // Without a running udev (a container, an image being built) the rule
    // takes effect when udev starts.
    std::error_code ec;
    // Without the udev control socket no udev is running, so nothing is asked.
    if (!fs::exists("/run/udev/control", ec))
        return {};
    // The first candidate that is executable is used; when there is none, the reload is skipped.
    for (const char* candidate : {"/usr/bin/udevadm", "/bin/udevadm", "/usr/sbin/udevadm", "/sbin/udevadm"}) {
        if (access(candidate, X_OK) == 0)
            return candidate;
    }
    return {};
}

UdevRuleInstaller::Reload UdevRuleInstaller::reloadUdev(std::string& error) const
{
    const fs::path program = udevadmProgram();
    if (program.empty())
        return Reload::Skipped;
    // Reloading must succeed before the tty devices are triggered; either failure gives Failed,
    // with the message in error.
    if (!runProgram(program, {"control", "--reload-rules"}, error))
        return Reload::Failed;
    // A device that is already plugged in gets its name, group and line
    // settings now rather than at the next plug-in.
    if (!runProgram(program, {"trigger", "--action=change", "--subsystem-match=tty"}, error))
        return Reload::Failed;
    return Reload::Done;
}

bool UdevRuleInstaller::install(const fs::path& packageFolder)
{
    if (packageFolder.empty())
        return fail("no package folder given");

    // Everything that can be checked is checked before anything is written.
    std::string rule;
    if (!readPackageRule(packageFolder / kPackageRuleFileName, rule))
        return false;

    std::error_code ec;
    // The rules folder is not created, so a root without one fails before anything is written.
    if (!fs::is_directory(rulesFolder(), ec))
        return fail("the udev rules folder " + rulesFolder().string() + " does not exist");

    const fs::path target = installedRule();
    bool hadRule = false;
    std::string previous;
    // A foreign file at the target, or one that cannot be read, stops the installation before any
    // write; an existing file with the mark is kept in previous for a possible undo.
    if (!readInstalledRule(target, hadRule, previous))
        return false;

    std::string error;
    if (!writeAtomically(target, rule, error))
        return fail(error);

    const Reload reload = reloadUdev(error);
    if (reload == Reload::Failed) {
        // Leave the device as it was: no new name, no new group access.
        std::string undoError;
        // The undo restores the earlier rule when there was one, and otherwise deletes the new
        // file.
        bool undone = hadRule ? writeAtomically(target, previous, undoError) : unlink(target.c_str()) == 0;
        if (!hadRule && !undone)
            undoError = "cannot delete " + target.string() + ": " + errnoText(errno);
        std::string ignored;
        // udev is asked again so that it drops the rule just taken back; this second result is not
        // checked.
        reloadUdev(ignored);
        if (!undone)
            return fail(
                "udev could not reload its rules (" + error + "); taking the rule back failed too (" + undoError + ")");
        return fail("udev could not reload its rules (" + error + "); the rule was taken back");
    }

    m_message = "installed " + target.string() + ": the fingerprint device appears as " + std::string(kUsbDevicePath)
        + " for the group " + m_settings.group;
    if (reload == Reload::Skipped)
        m_message += m_settings.rootIsRedirected() ? " (udev not asked: the root folder is redirected)"
                                                   : " (udev is not running; the rule applies when it starts)";
    // The host's group database is checked only for the real root, since a redirected root may use
    // other groups; a missing group is only noted and does not fail the install.
    if (!m_settings.rootIsRedirected() && getgrnam(m_settings.group.c_str()) == nullptr)
        m_message
            += "; note: the group " + m_settings.group + " does not exist yet (groupadd " + m_settings.group + ")";
    return true;
}

bool UdevRuleInstaller::remove()
{
    const fs::path target = installedRule();
    bool present = false;
    std::string content;
    // A foreign file makes removal fail instead of deleting it.
    if (!readInstalledRule(target, present, content))
        return false;
    // An absent rule counts as successfully removed.
    if (!present) {
        m_message = "nothing to remove: " + target.string() + " is not installed";
        return true;
    }

    if (unlink(target.c_str()) != 0)
        return fail("cannot delete " + target.string() + ": " + errnoText(errno));

    std::string error;
    if (reloadUdev(error) == Reload::Failed) {
        std::string undoError;
        // The content read earlier, mark included, is written back, so a later remove still
        // recognises the file.
        if (!writeAtomically(target, content, undoError))
            return fail("udev could not reload its rules (" + error + "); putting the rule back failed too ("
                + undoError + ")");
        std::string ignored;
        reloadUdev(ignored);
        return fail("udev could not reload its rules (" + error + "); the rule stays installed");
    }

    m_message = "removed " + target.string();
    return true;
}

} // namespace horalog::driverinst
