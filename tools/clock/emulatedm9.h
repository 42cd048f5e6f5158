#pragma once

#include "emulateddevice.h"

#include <QByteArray>
#include <QMap>
#include <QString>

namespace horalog::clock {

// An emulated "M9" time clock: the M9 command set (docs/device-protocol.md)
// over the shared device state. Its users have records by backup number
// (fingerprints 0-9 with their templates, the password 10, the card 11),
// each with a privilege; it keeps seconds, bells, door periods, door groups
// and the door state, and the address of the real-time server it pushes to.
// It writes its logs as an M9 log file (.txt) and its users as an M9
// enrolment file (.dat), as the device does onto a USB stick.
//
// Users added through the shared state (addUsers) get their records the
// first time the device looks at them: fingerprint 0, a second fingerprint
// for every third user, a password for every sixth and a card for every
// fourth; managers' records carry privilege 1.
class EmulatedM9 : public EmulatedDevice {
public:
    static constexpr int kTemplateSize = 768;

    struct Record {
        int privilege = 0;
        QByteArray templ; // fingerprints
        qint64 number = 0; // password or card
    };
    struct User {
        QString name;
        QMap<int, Record> records; // by backup number
        int doorGroup = 0;
        QByteArray doorZones; // up to three zone numbers
    };

    explicit EmulatedM9(int machineNumber);

    // The template a user's finger gives on this kind of device.
    static QByteArray templateFor(std::uint32_t enroll, int backup);
    static qint64 cardFor(std::uint32_t enroll) { return 7000000 + qint64(enroll); }
    static qint64 passwordFor(std::uint32_t enroll) { return 1000 + qint64(enroll % 9000); }

    const QMap<std::uint32_t, User>& m9Users();
    void setRecord(std::uint32_t enroll, int backup, const Record& record);
    void setName(std::uint32_t enroll, const QString& name);
    void removeUser(std::uint32_t enroll);

    bool enabled() const { return m_enabled; }
    bool poweredOff() const { return m_poweredOff; }
    int finishedWrites() const { return m_finishes; }
    int bellCount() const { return m_bellCount; }
    QByteArray bellArea() const { return m_bells; }
    QByteArray doorZones(int zone) const;
    QByteArray doorGroup(int group) const { return m_groups.value(group); }
    int doorState() const { return m_doorState; }
    int doorOpenings() const { return m_doorOpenings; }
    // Where the device pushes its punches (command 100); empty before.
    QString serverAddress() const { return m_serverAddress; }
    int serverPort() const { return m_serverPort; }

    // The device's logs as an M9 log file and its records as an M9
    // enrolment file; false when the file cannot be written.
    bool writeLogFile(const QString& path);
    bool writeEnrollFile(const QString& path);

protected:
    devices::Frame executeFamily(const devices::Frame& request) override;

private:
    void seed();
    // The user the request's text names; nullptr with the refusal set when
    // it names none or the device has no such user.
    User* userIn(const devices::Frame& request, const QString& text, devices::Frame& refusal);
    devices::Frame record(const devices::Frame& request, const QString& text);
    devices::Frame writeRecord(const devices::Frame& request, const QString& text);
    devices::Frame listing(const devices::Frame& request, const QString& text);
    devices::Frame doors(const devices::Frame& request, const QString& text);
    int count(int item);

    QMap<std::uint32_t, User> m_m9Users;
    QSet<std::uint32_t> m_seeded;
    std::vector<std::pair<std::uint32_t, int>> m_listing; // snapshot of command 36
    bool m_enabled = true;
    bool m_poweredOff = false;
    int m_finishes = 0;
    int m_bellCount = 0;
    QByteArray m_bells;
    QMap<int, QByteArray> m_zones;
    QMap<int, QByteArray> m_groups;
    int m_doorState = 2;
    int m_doorOpenings = 0;
    QString m_serverAddress;
    int m_serverPort = 0;
};

} // namespace horalog::clock
