/*
 * Test fixture that runs a shared clock emulator behind a pseudo-terminal and hands out M6
 * operation objects wired to in-memory stores. A test adds devices to emulator, calls startLine()
 * to open the line, then connect() for each machine, and TearDown() stops the line. withDevice()
 * reaches one emulated device to set it up or inspect it.
 */
#pragma once

#include "clockemulator.h"

#include "devices/link.h"
#include "devices/m6/tmacoperfp.h"
#include "devices/services.h"

#include <gtest/gtest.h>

#include <memory>

// An emulated line with M6 devices on a pseudo-terminal, reachable as serial
// port kPort, and the in-memory stores the operations write into.
class M6Line : public ::testing::Test {
protected:
    static constexpr int kPort = 5;

    std::shared_ptr<horalog::clock::ClockEmulator> emulator = std::make_shared<horalog::clock::ClockEmulator>();
    std::unique_ptr<horalog::clock::PtyClock> pty;
    horalog::devices::MemoryOperationLog log;
    horalog::devices::MemoryPunchSink sink;
    horalog::devices::MemoryFingerStore fingers;
    horalog::devices::MemoryDeviceDirectory directory;

    void startLine()
    {
        pty = std::make_unique<horalog::clock::PtyClock>(emulator);
        QString error;
        ASSERT_TRUE(pty->start(&error)) << error.toStdString();
        // The path is registered under kPort, which infoFor() puts in every TMacInfo, so connect()
        // needs this mapping in place first.
        horalog::devices::PortNames::setSerialPortPath(kPort, pty->path());
    }

    void TearDown() override
    {
        if (pty)
            pty->stop();
    }

    // Each operation gets the four in-memory stores; the last slot stays null.
    horalog::devices::DeviceContext context() { return {&log, &sink, &fingers, &directory, nullptr}; }

    horalog::devices::TMacInfo infoFor(int machine, int kind = horalog::devices::kSerialLine)
    {
        horalog::devices::TMacInfo info;
        info.MachineNumber = machine;
        info.Model = QStringLiteral("M6");
        info.KindText = QStringLiteral("R");
        info.ConnectionKind = kind;
        info.Port = kPort;
        info.BaudRate = 38400;
        return info;
    }

    // A connected operation object for the machine.
    std::unique_ptr<horalog::devices::m6::TMacOperFP> connect(int machine)
    {
        auto op = std::make_unique<horalog::devices::m6::TMacOperFP>(infoFor(machine), context());
        // EXPECT is used because gtest's ASSERT cannot appear in a function returning a value; the
        // object is returned even when Connect() failed.
        EXPECT_TRUE(op->Connect()) << op->lib().lib().lastError().toStdString();
        return op;
    }

    void withDevice(int machine, const std::function<void(horalog::clock::EmulatedM6&)>& fn)
    {
        emulator->withDevice(machine, fn);
    }
};
