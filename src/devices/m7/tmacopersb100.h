#pragma once

#include "tsb100bpc.h"

#include "devices/macoperprotocol.h"

#include <QStringList>

#include <memory>

namespace horalog::devices::m7 {

// The punches of a TAB-separated export file (docs/device-protocol.md, "The
// M7 export file"): every line but the first (the heading) with six fields,
// field 2 the machine number, field 3 the enrol number, field 6 the time
// "yyyy-MM-dd  HH:mm" read by position. Lines whose numbers, date or time are
// not valid are skipped and counted. nullopt when the file cannot be read or
// holds no line at all.
struct ExportFileContents {
    QStringList records; // punch records, seconds "00"
    int skipped = 0;
};
std::optional<ExportFileContents> readExportFile(const QString& path, QString* error = nullptr);

// Operations of the "M7" family over our TSB100BPC control: serial line and
// network (a USB-attached M7 is a serial port), logs read in batches, the
// 459-word templates stored as hexadecimal text, bells.
//
// Beyond the plain calls of the control, for sound results:
// - a template or record that could not be read is never stored, and an
//   enrolment read stores all of a user's records or none of them;
// - templates of another family (not in this family's text form) are never
//   sent to the device; cards and passwords are;
// - ClearManagers only demotes, DeleteUser removes every backup number;
// - a device that keeps failing on the line stops a loop after
//   maxConsecutiveFailures() failed commands;
// - the machine number changes only through ChangeMachineNumber.
class TMacOperSB100 : public TMacOperProtocol {
public:
    explicit TMacOperSB100(const TMacInfo& info, const DeviceContext& context = {});
    ~TMacOperSB100() override;

    bool LockDevice() override;
    bool OpenSerial() override;
    bool OpenNetwork() override;
    bool OpenUsb() override;
    bool PrepareLogRead() override;
    bool ReadNextLog(int& enrollNumber, QDateTime& time) override;
    bool SaveLogs() override;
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

    TSB100BPC& control() { return *m_control; }

private:
    int machine() const { return m_info.MachineNumber; }
    // Counts a failed command: true when the line has now failed too often in
    // a row. A refusal resets the count (the device did answer).
    bool tooManyFailures(int& consecutive);
    bool loadExportFile();

    std::unique_ptr<TSB100BPC> m_control;
};

// Registers "M7" with MacOperFactory. Call once at start-up.
void RegisterFamily();

} // namespace horalog::devices::m7
