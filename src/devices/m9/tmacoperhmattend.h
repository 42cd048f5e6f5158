#pragma once

#include "thmattendocx.h"

#include "devices/macoperbase.h"

#include <memory>

namespace horalog::devices::m9 {

// Converts bell lines ("flag,hour,minute") to the 72-byte bell area and
// back: line i fills bytes i, 24 + i and 48 + i; at most 24 lines are taken.
QByteArray bellAreaOf(const QStringList& lines);
QStringList bellLinesOf(const QByteArray& area);

// Operations of the "M9" family over our THMAttendOcx: serial line, network
// and USB (the USB clock is a serial port, as the M6 is). Each object owns
// its control, so two serial M9 devices on one line are used side by side,
// and a control lives as long as anything holds it (control()).
//
// Failure reporting as in TMacOperBase. In addition:
// - a collection whose line fails stores nothing; the logs are marked
//   collected on the device only after the punch store kept them;
// - an enrolment read stores each user whole or not at all: a record that
//   cannot be read leaves out every record of that user (and is never
//   stored), and the operation log says how many users were left out;
// - WriteEnrollments sends templates read by M9 devices only; passwords and
//   cards go to the device whichever family read them;
// - GetDeviceStatus answers false (and appends nothing) when a counter
//   cannot be read; DeleteUser removes every backup number of the user.
class TMacOperHmAttend : public TMacOperBase {
public:
    explicit TMacOperHmAttend(const TMacInfo& info, const DeviceContext& context = {});
    ~TMacOperHmAttend() override;

    bool SaveLogs() override;
    bool LockDevice() override;
    bool OpenSerial() override;
    bool OpenNetwork() override;
    bool OpenUsb() override;
    bool PrepareLogRead() override;
    // Throws DeviceLineError when the line failed (the common ReadLogs
    // counts it and asks again).
    bool ReadNextLog(int& enrollNumber, QDateTime& time) override;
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
    int SetServerAddress(const QString& address, int port) override;
    int GetDoorTimeZones(int zone, QByteArray& buffer) override;
    void SetDoorTimeZones(int zone, const QByteArray& buffer) override;
    int GetDoorState(int& state) override;
    void SetDoorState(int state) override;
    void GetUserDoorAccess(int enrollNumber, int& group, QByteArray& buffer) override;
    void SetUserDoorAccess(int enrollNumber, int group, const QByteArray& buffer) override;
    void GetDoorGroup(int group, QByteArray& buffer) override;
    void SetDoorGroup(int group, const QByteArray& buffer) override;

    THMAttendOcx& ocx() { return *m_ocx; }
    std::shared_ptr<THMAttendOcx> control() const { return m_ocx; }
    void setTiming(const Timing& timing) { m_ocx->setTiming(timing); }

private:
    // Stores the records read (enrolment read or file import), each user
    // whole; false when the store failed.
    bool storeRecords(const QList<FingerRow>& rows);
    QString why() const { return m_ocx->lastError(); }

    std::shared_ptr<THMAttendOcx> m_ocx;
};

// Registers "M9" with MacOperFactory. Call once at start-up.
void RegisterFamily();

} // namespace horalog::devices::m9
