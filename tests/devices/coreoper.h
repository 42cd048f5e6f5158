#pragma once

#include "devices/macoperprotocol.h"

// A device reached through the core commands only: the shared operations of
// TMacOperProtocol (links, batched logs, file import, events), every
// family-specific one answering false. Stands in for the M7 and M9 families
// in the tests and the collection benchmark.
class CoreOper : public horalog::devices::TMacOperProtocol {
public:
    CoreOper(horalog::devices::Family family, const horalog::devices::TMacInfo& info,
        const horalog::devices::DeviceContext& context = {})
        : TMacOperProtocol(family, info, context)
    {
    }
    int unlocks = 0;

    bool LockDevice() override { return true; }
    bool UnlockDevice() override
    {
        ++unlocks;
        return true;
    }
    QDateTime GetDeviceTime() override { return {}; }
    bool SyncDeviceTime() override { return false; }
    bool ChangeMachineNumber(int) override { return false; }
    bool GetDeviceStatus(QStringList&) override { return false; }
    bool PowerOffDevice() override { return false; }
    bool WriteUserName(int, const QString&) override { return false; }
    bool DeleteUser(int) override { return false; }
    bool WriteCard(int, int) override { return false; }
    bool ClearManagers() override { return false; }
    bool InitializeDevice() override { return false; }
    bool ReadEnrollments() override { return false; }
    bool WriteEnrollments() override { return false; }
    bool ImportEnrollments() override { return false; }
    bool GetBellTimes(int&, QStringList&) override { return false; }
    bool SetBellTimes(int, const QStringList&) override { return false; }
    void ReadUsers(QStringList& lines) override { lines.clear(); }
    bool ClearLogs() override { return false; }
};
