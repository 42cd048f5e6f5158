#pragma once

#include "emulateddevice.h"

namespace horalog::clock {

// An emulated "M6" time clock: the M6 command set (docs/device-protocol.md)
// over the shared device state. It keeps minutes only, and reaches the
// network only through a serial gateway, so a TCP connection needs no
// password.
class EmulatedM6 : public EmulatedDevice {
public:
    static constexpr int kReplyTextLimit = 1023; // the host's reply area is 1024 bytes
    static constexpr int kListWordLimit = 3001;

    explicit EmulatedM6(int machineNumber);

    bool needsAuthentication(const ConnectionState&) const override { return false; }

    // How many user words the list command may send at most. A real device
    // sends what its memory holds; lowering this makes a device whose list
    // announces more users than the block carries.
    void setListWordLimit(int words) { m_listWordLimit = words; }

protected:
    devices::Frame executeFamily(const devices::Frame& request) override;

private:
    int m_listWordLimit = kListWordLimit;
};

} // namespace horalog::clock
