#pragma once

#include "emulateddevice.h"

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

namespace horalog::clock {

// An emulated "M7" time clock: the M7 command set (docs/device-protocol.md,
// "The M7 command set") over the shared device state. It keeps one
// enrolment record per user and backup number (0-9 fingerprints of 459
// words, 10 the password, 11 the card), names, bells, its keypad state and
// punches in minutes; on a network connection it asks for the password.
//
// Users added with addUser()/addUsers() of the shared state are enrolled
// the first time the device is used: a fingerprint (backup 0) for each, a
// second one (backup 1) for even enrol numbers, a card (backup 11, card
// number 9000000 + enrol number) for multiples of three and a password
// (backup 10, 1000 + enrol number) for multiples of five; managers get
// privilege 1 on every record.
class EmulatedM7 : public EmulatedDevice {
public:
    struct Record {
        int privilege = 0;
        std::int32_t password = 0; // password or card number (backup 10, 11)
        std::vector<std::int32_t> words; // 459 template words (backup 0-9)
        bool operator==(const Record&) const = default;
    };
    using Key = std::pair<std::uint32_t, int>; // enrol number, backup number

    explicit EmulatedM7(int machineNumber);

    // The 459 template words the emulator gives a user's finger.
    static std::vector<std::int32_t> templateWordsFor(std::uint32_t enroll, int finger);

    const QMap<Key, Record>& records();
    void setRecord(std::uint32_t enroll, int backup, const Record& record);
    QString nameOf(std::uint32_t enroll);
    void setName(std::uint32_t enroll, const QString& name);
    bool keypadEnabled() const { return m_keypadEnabled; }
    bool poweredOff() const { return m_poweredOff; }
    int bellCount() const { return m_bellCount; }
    const QByteArray& bellArea() const { return m_bells; }

    // A misconfigured device: its replies carry this machine number instead
    // of the one asked for (-1: its own).
    void setAnswerAs(int machine) { m_answerAs = machine; }

    // Writes the device's punches as the TAB-separated export file a device
    // leaves on a USB stick (docs/device-protocol.md, "The M7 export file");
    // appends when `append` is set (several devices into one file), and
    // writes the heading only into an empty file.
    bool writeExportFile(const QString& path, bool append = false, QString* error = nullptr);

protected:
    devices::Frame executeFamily(const devices::Frame& request) override;

private:
    void adoptUsers();
    devices::Frame answer(const devices::Frame& request, const QString& text, const QByteArray& block = {});
    int countRecords(int fromBackup, int toBackup) const;

    QMap<Key, Record> m_records;
    QMap<std::uint32_t, QString> m_names;
    QSet<std::uint32_t> m_adopted;
    QByteArray m_bells;
    int m_bellCount = 0;
    bool m_keypadEnabled = true;
    bool m_poweredOff = false;
    int m_managementRecords = 0;
    int m_answerAs = -1;
    // The listing snapshot taken when a listing starts (position 0).
    std::vector<std::pair<Key, int>> m_listing;
};

} // namespace horalog::clock
