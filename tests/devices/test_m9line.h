#pragma once

#include "emulatedm9.h"
#include "m6fixture.h"

#include "devices/m9/tmacoperhmattend.h"

#include <functional>
#include <memory>

// The emulated line of M6Line with M9 devices on it, served on the
// pseudo-terminal (serial port kPort) and on a loopback TCP port at the same
// time. The TCP clock serves one connection at a time: a test holds one
// network operation object at a time.
class M9Line : public M6Line {
protected:
    static constexpr std::int32_t kPassword = 9009;

    std::unique_ptr<horalog::clock::TcpClock> tcp;

    void addM9(int machine, int users = 0, int managers = 0, std::uint32_t firstEnroll = 1)
    {
        emulator->addDevice(horalog::devices::Family::M9, machine);
        m9(machine, [&](horalog::clock::EmulatedM9& d) {
            d.addUsers(users, managers, firstEnroll);
            d.setCommPassword(kPassword);
        });
    }

    void startLinks()
    {
        startLine();
        tcp = std::make_unique<horalog::clock::TcpClock>(emulator);
        QString error;
        ASSERT_TRUE(tcp->start(QStringLiteral("127.0.0.1"), 0, &error)) << error.toStdString();
    }

    void TearDown() override
    {
        if (tcp)
            tcp->stop();
        M6Line::TearDown();
    }

    horalog::devices::TMacInfo m9Info(int machine, int kind = horalog::devices::kSerialLine)
    {
        horalog::devices::TMacInfo info = infoFor(machine, kind);
        info.Model = QStringLiteral("M9");
        if (kind == horalog::devices::kNetwork) {
            info.KindText = QStringLiteral("T");
            info.Address = QStringLiteral("127.0.0.1");
            info.Port = tcp ? tcp->port() : 0;
            info.Password = kPassword;
        }
        return info;
    }

    std::unique_ptr<horalog::devices::m9::TMacOperHmAttend> connectM9(
        int machine, int kind = horalog::devices::kSerialLine)
    {
        auto op = std::make_unique<horalog::devices::m9::TMacOperHmAttend>(m9Info(machine, kind), context());
        EXPECT_TRUE(op->Connect()) << op->ocx().lastError().toStdString();
        return op;
    }

    void m9(int machine, const std::function<void(horalog::clock::EmulatedM9&)>& fn)
    {
        emulator->withDevice(horalog::devices::Family::M9, machine,
            [&](horalog::clock::EmulatedDevice& d) { fn(static_cast<horalog::clock::EmulatedM9&>(d)); });
    }

    int executed(int machine, int command)
    {
        int n = 0;
        m9(machine, [&](horalog::clock::EmulatedM9& d) { n = d.commandCounts().value(command); });
        return n;
    }
};
