#pragma once

#include "hmattendprotocol.h"

#include "devices/familychannel.h"
#include "devices/logcursor.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <deque>
#include <optional>

namespace horalog::devices::m9 {

// Our replacement of the "M9" device control. It keeps the control's method
// set: each method's comment gives its number, the arguments in the
// control's order, "out" ones by reference. Underneath it speaks our device
// protocol (docs/device-protocol.md, "The M9 command set") through the
// family layer (FamilyChannel, family M9) on a serial line, the USB clock's
// serial port or an authenticated network connection. The control is bound
// to one device when a link is opened, so its methods take no machine
// number; every M9 device object owns one control of its own, so several
// serial M9 devices work side by side on one line (they share the line, not
// the control).
//
// Results, unless a method says otherwise: 1 the device did it; 0 the device
// refused (or, for the "next" methods, there is nothing more); -1 the line
// failed (no reply, damaged replies, line lost, not open). Nothing throws.
// The last outcome is kept for the operation log (lastError()).
class THMAttendOcx {
public:
    // machineNumber: the device the control is for until a link is opened
    // for another one (the opening methods rebind it).
    explicit THMAttendOcx(int machineNumber = 0);
    ~THMAttendOcx();

    THMAttendOcx(const THMAttendOcx&) = delete;
    THMAttendOcx& operator=(const THMAttendOcx&) = delete;

    // 1: serial port "COM<port>" at baud. The empty text and the two 500s
    // are part of the calling contract and not used. Answers 1 when open.
    int OpenCommPort(int machine, int port, int baud, const QString& unused, int a, int key, int b);
    // 2: network link to address:tcpPort, opened with the communication
    // password. The 5000 and the 0 are not used. Answers 1 when open.
    int OpenNetwork(int machine, const QString& address, int tcpPort, int a, int b, int password, int key);
    // 3: closes the link; harmless when nothing is open.
    void CloseLink();
    // 4: the error code of the last call (0 none, the device's error number,
    // or 100 + the line status for a line failure).
    int GetLastError(int& code);
    // 5: 0 disables the device's keypad for a transfer, 1 enables it again.
    int EnableDevice(int enable);
    // 7
    int PowerOffDevice();
    // 8: one status counter (StatusItem).
    int GetDeviceStatus(int item, int& value);
    // 9, 10
    int GetDeviceTime(QDateTime& time);
    int SetDeviceTime(const QDateTime& time);
    // 12: what (2 = machine number), the new value. On success the control
    // is bound to the new number.
    int SetDeviceInfo(int what, int value);
    // 19: 0 all logs, 1 the logs not collected yet; the device takes a
    // snapshot that 21 then reads.
    int ReadGeneralLogData(int onlyNew);
    // 20: loads logs from a log file (the M9 .txt format); 21 then reads
    // them instead of the device's. Answers 1 when the file was read and
    // holds at least one log of this machine.
    int LoadGeneralLogFile(const QString& fileName);
    // 21: the next log: 1 with the values set, 0 at the end, -1 when the
    // line failed (calling again asks for the same logs).
    int GetGeneralLogData(int& enroll, int& verifyMode, int& inOutMode, QDateTime& time);
    // 22
    int EmptyGeneralLogData();
    // 23, 24: the 72-byte bell area (flags, hours, minutes of 24 bells).
    int GetBellTime(int& count, QByteArray& area);
    int SetBellTime(int count, QByteArray& area);
    // 26: a number record (the card of backup 11); the fourth value is
    // given 0 and comes back 0.
    int SetEnrollDataNumber(int enroll, int backup, int zero, int& value, qint64 number);
    // 27: ends a series of writes.
    int RefreshData();
    // 28: deletes one record; 0 when the device has no such record.
    int DeleteEnrollData(int enroll, int backup);
    // 29: loads an enrolment file (the M9 .dat format) for 49. Answers 1
    // when the file was read and holds at least one record.
    int LoadEnrollDataFile(const QString& fileName);
    // 35
    int ModifyPrivilege(int enroll, int backup, int privilege);
    // 36, 37: lists every record of the device (a snapshot taken by 36),
    // read in batches: 1 with the values set, 0 at the end, -1 when the line
    // failed (calling again asks for the same batch). The fourth value is
    // not used (0).
    int ReadAllUserID();
    int GetAllUserID(int& enroll, int& backup, int& privilege, int& unused);
    // 39: clears users, records, names and logs.
    int ClearKeeperData();
    // 40, 41
    int GetUserName(int enroll, QString& name);
    int SetUserName(int enroll, const QString& name);
    // 47, 48: one record; its data text is the template in hexadecimal
    // digits (backups 0-9) or the password's or card's number (10, 11).
    int GetEnrollData(int enroll, int backup, int& privilege, QString& data);
    int SetEnrollData(int enroll, int backup, int privilege, const QString& data);
    // 49: the next record of the loaded enrolment file; the fifth value is
    // the machine number the file names, the sixth is not used (0).
    int GetNextFileEnrollData(int& enroll, int& backup, int& privilege, QString& data, int& fifth, int& sixth);
    // 53, 54: door state 0 reset, 1 open, 2 close, 3 open then close.
    int GetDoorStatus(int& state);
    int SetDoorStatus(int state);
    // 55, 74: the 28-byte door period area of a zone.
    int GetDoorTimeZone(int zone, QByteArray& area, int size);
    int SetDoorTimeZone(int zone, QByteArray& area, int size);
    // 56, 57: a user's door group and area; 58, 59: a group's area.
    int GetUserDoorAccess(int enroll, int& group, QByteArray& area, int size);
    int SetUserDoorAccess(int enroll, int group, QByteArray& area, int size);
    int GetDoorGroup(int group, QByteArray& area, int size);
    int SetDoorGroup(int group, QByteArray& area, int size);
    // 70: the USB clock's serial port. Answers 1 when open.
    int OpenUsb(int machine, int key);
    // 72: a domain name in, its address out (unchanged when it cannot be
    // resolved). Answers 1 when resolved.
    int GetIPFromDomain(QString& nameInAddressOut);
    // 100: where the real-time server listens.
    int SetServerAddress(const QString& address, int port, int zero);

    // Beyond the method set: after the host has stored the logs 21 handed
    // out, marks them collected on the device. Never before: a store that
    // fails must find them again.
    int MarkLogsCollected();

    int machineNumber() const { return m_machine; }
    bool isOpen() const { return m_channel.isOpen(); }
    void setTiming(const Timing& timing) { m_channel.setTiming(timing); }
    const Timing& timing() const { return m_channel.timing(); }
    FamilyChannel& channel() { return m_channel; }
    LogCursor& logCursor() { return m_cursor; }
    QString lastError() const { return m_lastError; }
    bool lastLineFailed() const { return m_lastLineFailed; }
    // Of the last file loaded (20 or 29): lines that could not be read,
    // logs of other machines, and users left out because one of their lines
    // was damaged.
    int fileLinesSkipped() const { return m_fileSkipped; }
    int fileOtherMachines() const { return m_fileOtherMachines; }
    int fileUsersDropped() const { return m_fileUsersDropped; }

private:
    Exchange send(int command, const QString& text = {}, const QByteArray& block = {});
    int result(const Exchange& ex);
    int fail(const QString& why);

    int m_machine;
    struct NetworkLink {
        QString address;
        int port = 0;
        int password = 0;
    };
    std::optional<NetworkLink> m_network; // while a network link is open
    FamilyChannel m_channel{Family::M9};
    LogCursor m_cursor{m_channel};
    int m_lastCode = 0;
    QString m_lastError;
    bool m_lastLineFailed = false;

    // Logs of a loaded log file, while 21 reads them instead of the device.
    bool m_readingFile = false;
    std::deque<std::pair<std::uint32_t, QDateTime>> m_fileLogs;

    // The enrolment listing: position of the next batch, what remains.
    bool m_listing = false;
    qint64 m_listPosition = 0;
    qint64 m_listRemaining = 0;
    std::deque<ListEntry> m_listBuffer;

    struct FileRecord {
        ListEntry entry;
        QString data;
        int machine = 0;
    };
    std::deque<FileRecord> m_fileRecords;
    int m_fileSkipped = 0;
    int m_fileOtherMachines = 0;
    int m_fileUsersDropped = 0;
};

} // namespace horalog::devices::m9
