// horaserial: the command an installation script runs to bind the USB
// fingerprint time clock to its stable serial port name, or to undo that.

#include "driverinst/horaserial.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#ifndef HORASERIAL_PACKAGE_DIR
// The folder used when the command line gives no FOLDER and the build did not set its own.
#define HORASERIAL_PACKAGE_DIR "/usr/share/horalog/udev"
#endif

namespace {

// Exit codes: 0 on success, 1 when installing or removing failed, 2 for a command line that cannot
// be used.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

void printUsage(std::FILE* out)
{
    std::fprintf(out,
        "usage: horaserial [--root DIR] [--group NAME] install [FOLDER]\n"
        "       horaserial [--root DIR] remove [FOLDER]\n"
        "\n"
        "install  binds the USB fingerprint device (601a:0725) to /dev/horalog-usb0 for the\n"
        "         operators' group, using the rule file horalog-usb.rules in FOLDER\n"
        "         (default " HORASERIAL_PACKAGE_DIR ")\n"
        "remove   deletes the rule that install wrote\n"
        "\n"
        "--root DIR    install below DIR instead of / (also HORASERIAL_ROOT)\n"
        "--group NAME  operators' group that may open the device (also HORASERIAL_GROUP;\n"
        "              default horalog)\n");
}

int usageError(const std::string& what)
{
    std::fprintf(stderr, "horaserial: %s\n", what.c_str());
    printUsage(stderr);
    return kExitUsage;
}

} // namespace

int main(int argc, char** argv)
{
    int i = 1;
    // Options are read only up to the first word that is not an option. For example, "horaserial
    // install --root x" stops at "install", leaves two words after it and is rejected as having
    // too many arguments.
    for (; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            printUsage(stdout);
            return kExitOk;
        }
        if (arg == "--root" || arg == "--group") {
            if (i + 1 >= argc)
                return usageError(std::string(arg) + " needs a value");
            // The library reads its settings from the environment, as it
            // does when an installation program calls it directly.
            setenv(arg == "--root" ? "HORASERIAL_ROOT" : "HORASERIAL_GROUP", argv[++i], 1);
            continue;
        }
        // Any other word starting with "-" ends the run here instead of being taken as the action.
        if (arg.starts_with("-"))
            return usageError("unknown option " + std::string(arg));
        break;
    }
    if (i >= argc)
        return usageError("install or remove expected");
    const std::string_view action = argv[i++];
    if (action != "install" && action != "remove")
        return usageError("unknown action " + std::string(action));
    if (argc - i > 1)
        return usageError("too many arguments");
    // FOLDER is optional for both actions; removal passes it on, but the library does not need it.
    const char* folder = i < argc ? argv[i] : HORASERIAL_PACKAGE_DIR;

    bool ok = false;
    // The two exports answer in opposite senses: install reports success as 1 and remove as 0.
    if (action == "install")
        ok = InstallOEMInf(folder) == 1;
    else
        ok = RemoveOEMInf(folder) == 0;

    // Read after the call in the same process; it describes that call's result or failure.
    const std::string message = horalog::driverinst::lastMessage();
    if (ok) {
        std::printf("horaserial: %s\n", message.c_str());
        return kExitOk;
    }
    std::fprintf(stderr, "horaserial: %s failed: %s\n", std::string(action).c_str(), message.c_str());
    return kExitFailed;
}
