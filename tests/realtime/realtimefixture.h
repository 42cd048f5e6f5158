#pragma once
// A real-time collection on a real database (SQLite file or PostgreSQL
// schema): a delivered database with employees and registered network
// devices, and an in-process clock emulator whose devices push over loopback.

#include "dbfixture.h"

#include "clockemulator.h"
#include "pushclock.h"

#include "data/connection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <memory>

namespace horalog::realtime::test {

inline constexpr std::int32_t kPassword = 4321;

class RealtimeTest : public data::test::DbTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // An employee; enrol: the 8-digit EMPCAR.
    void addEmployee(const std::string& id, const std::string& enrol, const std::string& name);
    // A network device of model M9 at the address with the password.
    void registerDevice(
        int machine, const std::string& address, std::int32_t password = kPassword, const std::string& model = "M9");
    // An emulated M9 device pushing to the port with the password.
    void addPushingDevice(int machine, int port, std::int32_t password = kPassword, int users = 5);
    int64_t punchRows(const std::string& where = {}) { return count("ONETIM", where); }

    // The libpq string of this test's schema (PostgreSQL), for a child process.
    std::string conninfo() const;

    std::shared_ptr<clock::ClockEmulator> emulator = std::make_shared<clock::ClockEmulator>();
    std::unique_ptr<clock::PushClock> pusher;
    QString home; // a home folder whose Log/ the operation log goes to
};

// Processes events until the condition holds or the deadline passes.
bool waitFor(const std::function<bool()>& condition, int deadlineMs = 30000);

// A TCP port nobody listens on now.
int freePort();

// The operation log of today in the home folder.
QString operationLog(const QString& home);

} // namespace horalog::realtime::test
