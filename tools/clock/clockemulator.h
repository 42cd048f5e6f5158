#pragma once

#include "emulatedm6.h"

#include "devices/frame.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace horalog::clock {

// A fault the emulator injects into its replies.
struct Fault {
    enum class Kind {
        Silence, // no reply
        Garbage, // random bytes instead of the reply
        BadChecksum, // the reply with a damaged checksum
        DropLine, // half of the reply, then the line stays dead
        Slow, // the reply after delayMs
    };
    Kind kind = Kind::Silence;
    int machine = -1; // -1: any machine
    int command = -1; // -1: any command
    int after = 0; // matching requests that pass untouched first
    int count = -1; // how many matching requests it hits; -1: all
    int delayMs = 0; // Slow only

    // "kind[:key=value,...]" with kind silence|garbage|checksum|drop|slow and
    // keys machine, command, after, count, delay. nullopt on a bad text.
    static std::optional<Fault> parse(const QString& text, QString* error = nullptr);
};

// What to put on the line for one request.
struct LineAction {
    QByteArray bytes;
    int delayMs = 0;
};

// One connection to the emulator: the pseudo-terminal, or one TCP
// connection. Each has its own decoder and its own record of which link
// sessions opened which device with the password.
struct EmulatorConnection {
    explicit EmulatorConnection(bool network = false)
        : state(network)
    {
    }
    devices::FrameDecoder decoder;
    ConnectionState state;
};

// Any number of emulated devices of the three families, keyed by family and
// machine number, on one line or network port: decodes the bytes a host
// sends, lets the addressed device answer, and applies the injected faults.
// Requests for a family and machine number not present get no answer, as on
// a shared RS-485 line. Each family answers its own command set and the
// core commands (docs/device-protocol.md). Thread-safe: the serving threads and a test
// may use it at the same time.
class ClockEmulator {
public:
    ClockEmulator();

    // Adds an "M6" device; its state is reached through withDevice().
    void addDevice(int machineNumber);
    void addDevice(devices::Family family, int machineNumber);
    bool hasDevice(int machineNumber) const; // of any family
    bool hasDevice(devices::Family family, int machineNumber) const;
    // The M6 device with this machine number.
    void withDevice(int machineNumber, const std::function<void(EmulatedM6&)>& fn);
    void withDevice(devices::Family family, int machineNumber, const std::function<void(EmulatedDevice&)>& fn);
    // The first device with this machine number, of whichever family; false
    // when there is none.
    bool withMachine(int machineNumber, const std::function<void(EmulatedDevice&)>& fn);
    void forEachDevice(const std::function<void(EmulatedDevice&)>& fn);

    void addFault(const Fault& fault);
    void clearFaults();
    // True once a DropLine fault has cut the line (until clearFaults()).
    bool lineDead() const;

    // Feeds bytes from the host on a connection; returns what goes back, in
    // order.
    std::vector<LineAction> receive(EmulatorConnection& connection, const QByteArray& bytes);
    // The same on the emulator's own serial connection.
    std::vector<LineAction> receive(const QByteArray& bytes);
    // The events due on a connection: devices push their punches on network
    // connections only; an event goes out again until it is acknowledged.
    QByteArray dueEvents(EmulatorConnection& connection);

    int framesReceived() const;
    int badFramesReceived() const;

private:
    struct ActiveFault {
        Fault fault;
        int seen = 0;
        int hits = 0;
    };
    using Key = std::pair<int, int>; // family byte, machine number
    EmulatedDevice* find(devices::Family family, int machine) const;
    // Files a device whose machine number changed under its new number.
    void renumber(devices::Family family, int oldNumber, EmulatedDevice& device);

    std::mutex mutable m_mutex;
    std::map<Key, std::unique_ptr<EmulatedDevice>> m_devices;
    std::vector<ActiveFault> m_faults;
    EmulatorConnection m_serial;
    int m_frames = 0;
    int m_badFrames = 0;
    bool m_dead = false;
    std::uint32_t m_noise = 12345;
};

// Serves a ClockEmulator on a pseudo-terminal: the path of the other end
// (e.g. /dev/pts/7) is what a host opens as its serial port. The serving
// thread runs from start() to stop() (or destruction).
class PtyClock {
public:
    explicit PtyClock(std::shared_ptr<ClockEmulator> emulator);
    ~PtyClock();

    // Creates the pseudo-terminal and starts serving; false with *error set
    // when no pseudo-terminal can be had.
    bool start(QString* error = nullptr);
    void stop();
    QString path() const { return m_path; }
    ClockEmulator& emulator() { return *m_emulator; }

private:
    void run();

    std::shared_ptr<ClockEmulator> m_emulator;
    int m_master = -1;
    int m_slaveKeep = -1;
    QString m_path;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

// Serves a ClockEmulator on a TCP port of the loopback interface (or any
// address given), one connection at a time: the network link of the M7 and M9
// families, and a serial gateway for M6 devices.
class TcpClock {
public:
    explicit TcpClock(std::shared_ptr<ClockEmulator> emulator);
    ~TcpClock();

    // Listens on address:port (port 0: any free port); false with *error set.
    bool start(const QString& address = QStringLiteral("127.0.0.1"), int port = 0, QString* error = nullptr);
    void stop();
    int port() const { return m_port; }

private:
    void run();

    std::shared_ptr<ClockEmulator> m_emulator;
    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

} // namespace horalog::clock

namespace horalog::clock {

// Loads punches from a text file of punch records (26-character lines, one
// per punch). A record goes to the device of its machine number; when the
// emulator has a single device, every record goes there. Users the records
// name are enrolled when missing. Bad lines are skipped and counted; nothing
// is loaded when the file cannot be read (false, *error set).
bool loadPunchFile(ClockEmulator& emulator, const QString& path, int* loaded, int* skipped, QString* error);

} // namespace horalog::clock
