#pragma once
// The USB fingerprint time clock as the rest of the system sees it once
// horaserial has installed its udev rule: the kernel's CDC-ACM driver drives
// it, and the rule names it kUsbDevicePath, opens it to the operators' group
// and sets its line to kUsbPortSettings.
//
// Header only: the M6 family takes kUsbDevicePath as its default USB port
// through the Horalog::UsbDevice target without linking libhoraserial.

#include <cstdint>
#include <string_view>

namespace horalog::driverinst {

// The stable serial port name of the device (a symbolic link to /dev/ttyACMn).
inline constexpr std::string_view kUsbDevicePath = "/dev/horalog-usb0";

inline constexpr std::uint16_t kUsbVendorId = 0x601a;
inline constexpr std::uint16_t kUsbProductId = 0x0725;

// Baud rate, parity, data bits, stop bits.
inline constexpr std::string_view kUsbPortSettings = "9600,n,8,1";

// The rule file that a package folder holds, and the name under which it is
// installed in the udev rules folder. The number places it after the
// distribution's default rules, which give every tty to the group dialout.
inline constexpr std::string_view kPackageRuleFileName = "horalog-usb.rules";
inline constexpr std::string_view kInstalledRuleFileName = "70-horalog-usb.rules";

// Whom the device belongs to unless HORASERIAL_GROUP names another group.
inline constexpr std::string_view kDefaultOperatorGroup = "horalog";

} // namespace horalog::driverinst
