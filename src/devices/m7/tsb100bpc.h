#pragma once

#include "sb100protocol.h"

#include "devices/familychannel.h"
#include "devices/logcursor.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace horalog::devices::m7 {

// Our replacement of the M7 family's device control. It keeps the control's
// methods, their argument lists and its success convention: every method
// takes the machine number first (except the last-error and close calls) and
// answers true on success; "out" arguments are references the method fills.
// Underneath it speaks our device protocol (docs/device-protocol.md, "The M7
// command set") through the family layer (FamilyChannel, family M7) over a
// serial line or a network link opened with the communication password.
//
// The dispatch number of each method is given beside it. Logs are read in
// batches (LogCursor) and the enrolment listing likewise, so the
// one-record-at-a-time methods cost one round trip per batch. Nothing throws.
//
// A control either owns its link and log cursor, or is bound to those of the
// operation object that holds it (so the object's own log handling, marking
// new logs as collected after they are stored, works on the same link).
class TSB100BPC {
public:
    TSB100BPC();
    TSB100BPC(FamilyChannel& channel, LogCursor& cursor);
    ~TSB100BPC();

    TSB100BPC(const TSB100BPC&) = delete;
    TSB100BPC& operator=(const TSB100BPC&) = delete;

    // 2: one enrolment record. The template array gets 460 elements (the
    // template in the first 459; all 0 for a password or card record).
    bool GetEnrollData(int machine, int enroll, int eMachine, int backup, int& privilege,
        std::vector<std::int32_t>& templateArray, int& password);
    // 3: writes one enrolment record; backup code 20 + n replaces backup n.
    // The template array is sent for fingerprints (backup 0 to 9) only.
    bool SetEnrollData(int machine, int enroll, int eMachine, int backupCode, int privilege,
        std::vector<std::int32_t>& templateArray, int password);
    // 4
    bool DeleteEnrollData(int machine, int enroll, int eMachine, int backup);
    // 7: selects the logs not yet collected.
    bool ReadGeneralLogData(int machine);
    // 8: the next of them. eMachine gets the machine number the reply came
    // from; verify gets 0 (our devices do not report it).
    bool GetGeneralLogData(int machine, int& eMachine, int& enroll, int& verify, int& inOut, int& year, int& month,
        int& day, int& hour, int& minute);
    // 11: selects all logs.
    bool ReadAllGLogData(int machine);
    // 12: the next of them.
    bool GetAllGLogData(int machine, int& eMachine, int& enroll, int& verify, int& inOut, int& year, int& month,
        int& day, int& hour, int& minute);
    // 13: status counter 1 managers, 2 users, 3 fingerprints, 4 passwords,
    // 5 new management records, 6 new logs, 7 cards, 8 all logs.
    bool GetDeviceStatus(int machine, int status, int& value);
    // 15: info 2 is the machine number.
    bool SetDeviceInfo(int machine, int info, int value);
    // 16: 0 disables the device's keypad for a transfer, 1 enables it again.
    bool EnableDevice(int machine, int enable);
    // 18: the device clock := the computer's clock.
    bool SetDeviceTime(int machine);
    // 19: the device clock; seventh gets the seconds (not used by the host).
    bool GetDeviceTime(int machine, int& year, int& month, int& day, int& hour, int& minute, int& seventh);
    // 21
    bool PowerOffDevice(int machine);
    // 22
    bool ModifyPrivilege(int machine, int enroll, int eMachine, int backup, int privilege);
    // 23: starts listing all enrolment records.
    bool ReadAllUserID(int machine);
    // 24: the next record of the listing; sixth gets 0 (not used). False at
    // the end of the listing and when the line failed (listingFailed()).
    bool GetAllUserID(int machine, int& enroll, int& eMachine, int& backup, int& privilege, int& sixth);
    // 26: clears users, enrolment records, names and logs.
    bool ClearKeeperData(int machine);
    // 27: the last error: 0 none, 1 to 7 the device's error code
    // (docs/device-protocol.md, "Error replies"), -1 no reply, -2 damaged
    // reply, -3 line lost, -4 not open, -5 request out of range, -6 a reply
    // that does not fit its request. Answered by the control itself.
    bool GetLastError(int& code);
    // 31
    bool ClearGLog(int machine);
    // 33
    bool GetUserName(int zero, int machine, int enroll, int eMachine, QString& name);
    // 34
    bool SetUserName(int zero, int machine, int enroll, int eMachine, QString& name);
    // 39: count and the 72-byte bell area.
    bool GetBellTime(int machine, int& count, QByteArray& area);
    // 40
    bool SetBellTime(int machine, int count, QByteArray& area);
    // 41: serial port "COM<port>" at the baud rate.
    bool OpenCommPort(int machine, int port, int baudRate);
    // 42: the address as given (a name is resolved by the link), the TCP
    // port, and the communication password that opens the device.
    bool OpenNetPort(int machine, QString& address, int tcpPort, int password);
    // 43
    void CloseCommPort();

    // Beyond the control's methods, for the operation log and the tests.
    bool isOpen() const { return m_channel->isOpen(); }
    bool lastLineFailed() const;
    // The listing (23/24) ended because the line failed, not at its end.
    bool listingFailed() const { return m_listingFailed; }
    QString lastErrorText() const { return m_lastErrorText; }
    FamilyChannel& channel() { return *m_channel; }
    LogCursor& logCursor() { return *m_cursor; }
    void setListBatchSize(int records);

private:
    Exchange send(int machine, int command, const QString& text, const QByteArray& block = {});
    bool ok(const Exchange& ex);
    bool mismatch(const QString& why);
    bool nextLog(
        int& eMachine, int& enroll, int& verify, int& inOut, int& year, int& month, int& day, int& hour, int& minute);
    bool fetchListing();

    std::unique_ptr<FamilyChannel> m_ownChannel;
    std::unique_ptr<LogCursor> m_ownCursor;
    FamilyChannel* m_channel;
    LogCursor* m_cursor;
    int m_lastError = 0;
    QString m_lastErrorText;

    // The enrolment listing, fetched in batches by position.
    int m_listMachine = 0;
    int m_listBatch = kMaxListedPerReply;
    qint64 m_listPosition = 0;
    qint64 m_listRemaining = 0;
    bool m_listing = false;
    bool m_listingFailed = false;
    std::deque<ListedRecord> m_listed;
};

} // namespace horalog::devices::m7
