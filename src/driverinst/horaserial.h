#pragma once
// libhoraserial: binds the USB fingerprint time clock to the kernel's own
// USB serial driver (CDC-ACM) through a udev rule, and undoes that binding.
// An installation program calls the two exports, one call at a time; the
// horaserial command is such a program.
//
// Installing copies the rule file of the package folder into
// $HORASERIAL_ROOT/etc/udev/rules.d (HORASERIAL_ROOT defaults to "/") under a
// fixed name, with the operators' group of HORASERIAL_GROUP (default
// "horalog") filled in, then asks udev to reload its rules and re-trigger the
// serial ports. A step that fails takes back what was written. Removing
// deletes that one file, and only when it carries the installer's mark.
//
// udev is asked to reload only when the root is the real one and udev runs,
// or when HORASERIAL_UDEVADM names the udevadm program to run.
//
// Failures are reported only through the answers; the C++ function
// lastMessage() says what the last call did or why it failed.

#if defined(__GNUC__)
#define HORASERIAL_EXPORT __attribute__((visibility("default")))
#else
#define HORASERIAL_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

// folder: the folder that holds the package's rule file "horalog-usb.rules".
// Answers 1 when the rule is installed, 0 otherwise.
HORASERIAL_EXPORT int InstallOEMInf(const char* folder);

// folder: the package folder (not needed for removal; may be null).
// Answers 0 when the rule is gone (or was never installed), 1 on failure.
HORASERIAL_EXPORT int RemoveOEMInf(const char* folder);

#ifdef __cplusplus
}

#include <string>

namespace horalog::driverinst {

// What the last InstallOEMInf or RemoveOEMInf call did, or why it failed;
// one line of English for the administrator.
HORASERIAL_EXPORT std::string lastMessage();

} // namespace horalog::driverinst
#endif
