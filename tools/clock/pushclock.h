#pragma once
// The devices' side of real-time push: every emulated device with a push
// target connects to that server itself, opens the push session with its
// communication password, sends each punch event and sends again what the
// server has not acknowledged, also on a new connection after the server
// went away. Devices with a push rate make punches by themselves: punch k of
// a device is user k mod n at the device's start minute plus k div n
// minutes, so no two of its punches share a minute per user.

#include "clockemulator.h"

#include <QString>

#include <atomic>
#include <map>
#include <memory>
#include <thread>

namespace horalog::clock {

class PushClock {
public:
    explicit PushClock(std::shared_ptr<ClockEmulator> emulator);
    ~PushClock();

    void start();
    void stop();

    // Connections opened so far and sessions the server refused (all devices).
    int connectionsOpened() const { return m_opened; }
    int refusals() const { return m_refusals; }

private:
    struct Link;
    void run();
    void step();

    std::shared_ptr<ClockEmulator> m_emulator;
    std::map<std::pair<int, int>, std::unique_ptr<Link>> m_links;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_opened{0};
    std::atomic<int> m_refusals{0};
};

} // namespace horalog::clock
