#pragma once

#include <QString>

#include <cstdint>
#include <memory>

namespace horalog::devices {

class TMacOperBase;

// Connection kinds as stored in DEVICE.COMTYP.
enum ConnectionKind : std::int32_t {
    kRootEntry = 0,
    kSerialLine = 1,
    kNetwork = 2,
    kUsb = 3,
};

// Connection parameters of one registered device: a plain value handed to
// every operation constructor and kept inside the operation object.
struct TMacInfo {
    std::int32_t MachineNumber = 0; // DEVIID
    QString Model; // DEVTYP: "M6", "M7", "M9"
    QString Name; // DEVNAM, never filled
    QString KindText; // DEVCOM: "R", "T", "USB"
    std::int32_t ConnectionKind = 0; // COMTYP
    std::int32_t Port = 0; // DEVPK2: serial port number or TCP port
    QString Address; // DEVIIP
    std::int32_t BaudRate = 38400; // DEVBAU
    std::int32_t Password = 0; // DEVPAS
    bool Online = false;
    bool AddressIsDomain = false; // FLAG
    QString Location; // DEVLOC
};

// One entry of the device list. The entry owns its operation object (shared,
// because the edit window and the online-device array may hold it too); the
// object is created lazily by the factory.
struct TMacRec {
    std::shared_ptr<TMacOperBase> Oper;
    std::int32_t MachineNumber = 0;
    QString Model;
    QString KindText;
    std::int32_t ConnectionKind = 0; // 0 for the root entry
    std::int32_t Port = 0;
    QString Address; // the root entry carries its caption "所有设备"
    std::int32_t BaudRate = 38400;
    std::int32_t Password = 0;
    bool IsDevice = false;
    bool Online = false;
    bool AddressIsDomain = false;
    QString Location;
};

// The root entry of the device list.
TMacRec makeRootEntry();

// Copies what a connection needs from a list entry: machine number, model,
// connection kind, port, address, address-is-domain, baud rate and password.
// Kind text and location do not travel this way; the name stays empty.
TMacInfo macInfoFromRec(const TMacRec& rec);

// The columns of one DEVICE row as the data layer reads them: texts, since a
// numeric column may hold anything.
struct DeviceRowTexts {
    QString DEVIID;
    QString DEVTYP;
    QString DEVCOM;
    QString COMTYP;
    QString DEVPK2;
    QString DEVIIP;
    QString FLAG;
    QString DEVBAU;
    QString DEVPAS;
    QString DEVLOC;
};

// The device-list entry of a DEVICE row: is-device true, online false, no
// operation object yet (MacOperFactory::loadEntry() adds it). Numbers that are
// not numbers read as 0 (DEVBAU: 38400); FLAG is true for "1", "-1" or "true".
TMacRec makeDeviceEntry(const DeviceRowTexts& row);

// Reads the numeric columns of a DEVICE row the way the device list does:
// a text that is not a number gives the stated default.
std::int32_t devicePortFromText(const QString& text); // 0
std::int32_t devicePasswordFromText(const QString& text); // 0
std::int32_t deviceBaudFromText(const QString& text); // 38400

} // namespace horalog::devices
