#pragma once

#include "tfplibex.h"

#include "devices/macoperbase.h"

#include <QStringList>

#include <memory>

namespace horalog::devices::m6 {

// The value of a key in an M6 reply text: everything before the key's first
// occurrence is dropped, the value starts after the first "=" and ends before
// the first "," when that comma comes after the "=", else at the end. (A key
// that does not occur yields the first value of the text.)
QString replyValue(const QString& key, const QString& text);
QStringView replyValueView(QStringView key, QStringView text);

// The data text of command 14: the name padded with blanks to eight
// characters and cut to eight.
QString nameField(const QString& name);

// Operations of the "M6" family over TFPLibEx: serial line and USB, no
// network. Logs are read per user and per day (command 8), since the device
// cannot tell which logs are new.
//
// Failure reporting as in TMacOperBase. In addition: a collection or an
// enrolment read that loses the line part-way answers false, stores nothing
// and says so in the operation log; a user list that announces more users
// than its block holds is read as far as it holds, and the operation log says
// how many were left out.
class TMacOperFP : public TMacOperBase {
public:
    explicit TMacOperFP(const TMacInfo& info, const DeviceContext& context = {});
    ~TMacOperFP() override;

    bool LockDevice() override;
    bool OpenSerial() override;
    bool OpenNetwork() override;
    bool OpenUsb() override;
    bool PrepareLogRead() override;
    bool ReadNextLog(int& enrollNumber, QDateTime& time) override;
    bool ReadLogs() override;
    void Disconnect() override;
    bool UnlockDevice() override;
    QDateTime GetDeviceTime() override;
    bool SyncDeviceTime() override;
    bool ChangeMachineNumber(int newNumber) override;
    bool GetDeviceStatus(QStringList& lines) override;
    bool PowerOffDevice() override;
    bool WriteUserName(int enrollNumber, const QString& name) override;
    bool DeleteUser(int enrollNumber) override;
    bool WriteCard(int enrollNumber, int cardNumber) override;
    bool ClearManagers() override;
    bool InitializeDevice() override;
    bool ReadEnrollments() override;
    bool WriteEnrollments() override;
    bool ImportEnrollments() override;
    bool GetBellTimes(int& count, QStringList& lines) override;
    bool SetBellTimes(int count, const QStringList& lines) override;
    void ReadUsers(QStringList& lines) override;
    bool ClearLogs() override;
    QString ResolveHostName(const QString& domainName) override;

    // Lists the device's users (command 21) into userList() and
    // managerList(); false when the command failed (both lists then empty).
    bool ListUsers();
    const QStringList& userList() const { return m_userList; }
    const QStringList& managerList() const { return m_managerList; }

    TFPLibEx& lib() { return *m_lib; }
    void setTiming(const Timing& timing) { m_lib->lib().setTiming(timing); }

private:
    bool send(int command, const QString& data);
    // The last command failed on the line (no reply, damaged reply, line
    // lost), as opposed to a refusal by a device that did answer.
    bool lineFailed() const;
    void readUserDay(const QString& enroll, const QDate& day);

    std::unique_ptr<TFPLibEx> m_lib;
    QStringList m_userList;
    QStringList m_managerList;
    TCommandRec m_cmd;
};

// Registers "M6" with MacOperFactory. Call once at start-up.
void RegisterFamily();

} // namespace horalog::devices::m6
