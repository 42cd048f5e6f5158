#pragma once
// Installs and removes the udev rule of the USB fingerprint time clock below
// a root folder. Used by the library's two exports; not part of the public
// interface.
//
// The installer writes exactly one file, <root>/etc/udev/rules.d/
// 70-horalog-usb.rules, whose first line marks it as written by horaserial.
// It never creates folders, never touches a file without that mark and
// never touches the kernel's serial driver. Every call answers true or false
// and leaves a one-line message; a failure leaves the rules folder as it was
// before the call.

#include <filesystem>
#include <string>

namespace horalog::driverinst {

struct InstallerSettings {
    std::filesystem::path root = "/";
    std::string group;
    // The udevadm program to run; empty: udevadm of the running system, and
    // only when the root is the real one and udev runs.
    std::filesystem::path udevadm;

    // Reads HORASERIAL_ROOT, HORASERIAL_GROUP and HORASERIAL_UDEVADM. Answers
    // false with a message when one of them is unusable.
    static bool fromEnvironment(InstallerSettings& settings, std::string& message);

    bool rootIsRedirected() const;
};

class UdevRuleInstaller {
public:
    explicit UdevRuleInstaller(InstallerSettings settings);

    bool install(const std::filesystem::path& packageFolder);
    bool remove();

    const std::string& message() const { return m_message; }

private:
    enum class Reload { Done, Skipped, Failed };

    bool fail(std::string message);
    std::filesystem::path rulesFolder() const;
    std::filesystem::path installedRule() const;
    bool readPackageRule(const std::filesystem::path& source, std::string& rule);
    bool readInstalledRule(const std::filesystem::path& target, bool& present, std::string& content);
    bool writeAtomically(const std::filesystem::path& target, const std::string& content, std::string& error) const;
    std::filesystem::path udevadmProgram() const;
    Reload reloadUdev(std::string& error) const;

    InstallerSettings m_settings;
    std::string m_message;
};

// The first line of every rule file that horaserial writes.
extern const char* const kInstallerMark;

// A group name that may stand in a udev rule: a letter or '_' first, then
// letters, digits, '_', '.', '-'; at most 32 characters.
bool isValidGroupName(const std::string& group);

} // namespace horalog::driverinst
