/*
 * Test fixture serving emulated M7 devices from one shared emulator on two links at once: a
 * pseudo-terminal mapped to serial port kPort and a loopback TCP server. Tests call addM7() for
 * each machine, then startLine(), then connect() with the link kind. infoFor() fills either serial
 * settings or the TCP address, the server's port and the communication password. m7() and
 * executed() look into an emulated device, the latter to count how often it executed a command.
 * TearDown() stops the TCP server before the pseudo-terminal.
 */
#pragma once

#include "clockemulator.h"
#include "emulatedm7.h"

#include "devices/link.h"
#include "devices/m7/tmacopersb100.h"
#include "devices/services.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Emulated M7 devices served on a pseudo-terminal (serial port kPort) and on
// a loopback TCP port at the same time, and the in-memory stores the
// operations write into. connect() reaches a machine over either link.
class M7Line : public ::testing::Test {
protected:
    static constexpr int kPort = 7;
    // addM7() gives every device this password and infoFor() sends it on network links, so the two
    // agree.
    static constexpr std::int32_t kPassword = 7007;

    std::shared_ptr<horalog::clock::ClockEmulator> emulator = std::make_shared<horalog::clock::ClockEmulator>();
    std::unique_ptr<horalog::clock::PtyClock> pty;
    std::unique_ptr<horalog::clock::TcpClock> tcp;
    horalog::devices::MemoryOperationLog log;
    horalog::devices::MemoryPunchSink sink;
    horalog::devices::MemoryFingerStore fingers;
    horalog::devices::MemoryDeviceDirectory directory;

    void addM7(int machine, int users = 0, int managers = 0, std::uint32_t firstEnroll = 1)
    {
        emulator->addDevice(horalog::devices::Family::M7, machine);
        // The users, managers and password are set in one visit to the emulated device.
        m7(machine, [&](horalog::clock::EmulatedM7& d) {
            d.addUsers(users, managers, firstEnroll);
            d.setCommPassword(kPassword);
        });
    }

    void startLine()
    {
        pty = std::make_unique<horalog::clock::PtyClock>(emulator);
        QString error;
        ASSERT_TRUE(pty->start(&error)) << error.toStdString();
        horalog::devices::PortNames::setSerialPortPath(kPort, pty->path());
        tcp = std::make_unique<horalog::clock::TcpClock>(emulator);
        // Port 0 lets the system choose a free port; infoFor() reads the chosen one back through
        // tcp->port().
        ASSERT_TRUE(tcp->start(QStringLiteral("127.0.0.1"), 0, &error)) << error.toStdString();
    }

    void TearDown() override
    {
        if (tcp)
            tcp->stop();
        if (pty)
            pty->stop();
    }

    horalog::devices::DeviceContext context() { return {&log, &sink, &fingers, &directory, nullptr}; }

    horalog::devices::TMacInfo infoFor(int machine, int kind = horalog::devices::kSerialLine)
    {
        horalog::devices::TMacInfo info;
        info.MachineNumber = machine;
        info.Model = QStringLiteral("M7");
        info.ConnectionKind = kind;
        if (kind == horalog::devices::kNetwork) {
            info.KindText = QStringLiteral("T");
            info.Address = QStringLiteral("127.0.0.1");
            // Before startLine() there is no server, so network info built then gets port 0.
            info.Port = tcp ? tcp->port() : 0;
            info.Password = kPassword;
        } else {
            info.KindText = QStringLiteral("R");
            info.Port = kPort;
            info.BaudRate = 38400;
        }
        return info;
    }

    // A connected operation object for the machine over the link kind.
    std::unique_ptr<horalog::devices::m7::TMacOperSB100> connect(int machine, int kind = horalog::devices::kSerialLine)
    {
        auto op = std::make_unique<horalog::devices::m7::TMacOperSB100>(infoFor(machine, kind), context());
        EXPECT_TRUE(op->Connect()) << op->control().lastErrorText().toStdString();
        return op;
    }

    void m7(int machine, const std::function<void(horalog::clock::EmulatedM7&)>& fn)
    {
        emulator->withDevice(horalog::devices::Family::M7, machine,
            [&](horalog::clock::EmulatedDevice& d) { fn(static_cast<horalog::clock::EmulatedM7&>(d)); });
    }

    int executed(int machine, int command)
    {
        int n = 0;
        // The count is read inside the callback because the device is only reachable through m7().
        m7(machine, [&](horalog::clock::EmulatedM7& d) { n = d.commandCounts().value(command); });
        return n;
    }
};
