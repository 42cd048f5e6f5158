#include "horaserial.h"

#include "udevruleinstaller.h"

#include <exception>
#include <mutex>

namespace {

// The exports are called one at a time; the lock keeps a careless caller
// from interleaving two installations and from tearing the message.
std::mutex g_lock;
std::string g_lastMessage;

template <typename Step> bool runStep(Step step)
{
    using namespace horalog::driverinst;
    InstallerSettings settings;
    std::string message;
    if (!InstallerSettings::fromEnvironment(settings, message)) {
        g_lastMessage = message;
        return false;
    }
    UdevRuleInstaller installer(std::move(settings));
    const bool ok = step(installer);
    g_lastMessage = installer.message();
    return ok;
}

} // namespace

extern "C" int InstallOEMInf(const char* folder)
{
    std::lock_guard lock(g_lock);
    try {
        const bool ok = runStep([folder](horalog::driverinst::UdevRuleInstaller& installer) {
            return installer.install(folder ? folder : "");
        });
        return ok ? 1 : 0;
    } catch (const std::exception& e) {
        g_lastMessage = std::string("installation failed: ") + e.what();
    } catch (...) {
        g_lastMessage = "installation failed";
    }
    return 0;
}

extern "C" int RemoveOEMInf(const char* folder)
{
    std::lock_guard lock(g_lock);
    try {
        // The rule has a fixed name, so removal needs no package folder.
        const bool ok = runStep([](horalog::driverinst::UdevRuleInstaller& installer) { return installer.remove(); });
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        g_lastMessage = std::string("removal failed: ") + e.what();
    } catch (...) {
        g_lastMessage = "removal failed";
    }
    return 1;
}

namespace horalog::driverinst {

std::string lastMessage()
{
    std::lock_guard lock(g_lock);
    return g_lastMessage;
}

} // namespace horalog::driverinst
