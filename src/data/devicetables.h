#pragma once
// The device tables: DEVICE rows, the end of a device's last collection, the
// enrolment data of table Finger, and the employee name of an enrol number.

#include "data/connection.h"

#include <optional>
#include <string>
#include <vector>

namespace horalog::data {

// A DEVICE row as stored; numbers as texts, null as empty, flag "1"/"0".
struct DeviceTableRow {
    std::string DEVIID, DEVTYP, DEVCOM, COMTYP, DEVPK2, DEVIIP, flag, DEVBAU, DEVPAS, DEVLOC;
};

// A new DEVICE row.
struct NewDevice {
    int machineNumber = 0;
    std::string model; // DEVTYP
    std::string kind; // DEVCOM: "R", "T", "USB"
    int port = 0; // DEVPK2
    std::string address; // DEVIIP
    bool addressIsDomain = false;
    int baudRate = 38400;
    int password = 0;
    std::string location;
    // COMTYP; 0 takes it from the kind text ("T" 2, "USB" 3, else 1). An M7
    // on USB is reached as a serial port: kind "USB" with COMTYP 1.
    int connectionKind = 0;
};

std::vector<DeviceTableRow> deviceRows(Connection& db);
// Throws DbError when the machine number is registered already.
void insertDevice(Connection& db, const NewDevice& device);
// Writes every column of the row of device.machineNumber (DEVNAM empty);
// false when there is no such row. DEVBEG and DEVEND stay.
bool updateDevice(Connection& db, const NewDevice& device);
bool deleteDevice(Connection& db, int machineNumber);

enum class RenumberResult { Done, NoSuchDevice, NumberTaken };
// Gives the row of oldNumber the machine number newNumber, in one
// transaction: refused (nothing changed) when newNumber is registered.
RenumberResult renumberDevice(Connection& db, int oldNumber, int newNumber);

std::optional<Date> deviceCollectionEnd(Connection& db, int machineNumber);
bool setDeviceCollectionEnd(Connection& db, int machineNumber, Date day);

// EMPCAR of every employee who has not left, in table order (the users a
// device's door lets through).
std::vector<std::string> presentEmployeeCards(Connection& db);

// EMPNAM of the employee whose EMPCAR is the enrol text.
std::optional<std::string> employeeNameByCard(Connection& db, const std::string& card);

// A Finger row; unset optionals are null.
struct FingerRecord {
    int enrollNumber = 0;
    int machineNumber = 0;
    std::optional<int> fingerNumber;
    std::optional<int> privilege;
    std::optional<int> password;
    std::string data; // FPdata: the template's bytes as the device family keeps them
    // DeviceFamily: the model of the family that read the row, whose form
    // the template has. Empty when storing: the DEVTYP of the machine
    // number; read back empty when unknown.
    std::string family;
};

// Inserts each row when no row matches (enrol number and machine, and with
// byFingerNumber the backup number too), else writes the set columns into
// the match. One transaction: all rows or none. Templates are stored as
// binary data, every byte as it is. Each row stored carries its family (see
// FingerRecord::family): a template goes only to devices of its family.
void storeFingerRecords(Connection& db, const std::vector<FingerRecord>& rows, bool byFingerNumber);
std::vector<FingerRecord> fingerRecordsOf(Connection& db, int enrollNumber);

} // namespace horalog::data
