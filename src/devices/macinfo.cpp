/*
 * Builds device-list entries and connection parameters from the texts of a DEVICE row, reading
 * each numeric column as a number or a fixed default. makeDeviceEntry produces an entry with no
 * operation object, and macInfoFromRec copies its connection fields into the TMacInfo an operation
 * receives.
 */
#include "macinfo.h"

namespace horalog::devices {

TMacRec makeRootEntry()
{
    TMacRec root;
    root.ConnectionKind = kRootEntry;
    root.Address = QStringLiteral("所有设备");
    root.IsDevice = false;
    return root;
}

TMacInfo macInfoFromRec(const TMacRec& rec)
{
    TMacInfo info;
    info.MachineNumber = rec.MachineNumber;
    info.Model = rec.Model;
    info.ConnectionKind = rec.ConnectionKind;
    info.Port = rec.Port;
    info.Address = rec.Address;
    info.AddressIsDomain = rec.AddressIsDomain;
    info.BaudRate = rec.BaudRate;
    info.Password = rec.Password;
    return info;
}

namespace {
// The text is trimmed before parsing, so " 12 " reads as 12. Text such as "12a", or a value beyond
// int range, gives the fallback.
std::int32_t numberOr(const QString& text, std::int32_t fallback)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : fallback;
}
} // namespace

std::int32_t devicePortFromText(const QString& text)
{
    return numberOr(text, 0);
}

TMacRec makeDeviceEntry(const DeviceRowTexts& row)
{
    TMacRec rec;
    rec.MachineNumber = numberOr(row.DEVIID, 0);
    rec.Model = row.DEVTYP.trimmed();
    rec.KindText = row.DEVCOM.trimmed();
    rec.ConnectionKind = numberOr(row.COMTYP, 0);
    rec.Port = devicePortFromText(row.DEVPK2);
    rec.Address = row.DEVIIP.trimmed();
    // Case is ignored after trimming, so " TRUE " marks a domain address. Any other text, "0"
    // included, means a plain address.
    const QString flag = row.FLAG.trimmed().toLower();
    rec.AddressIsDomain = flag == QLatin1String("1") || flag == QLatin1String("-1") || flag == QLatin1String("true");
    rec.BaudRate = deviceBaudFromText(row.DEVBAU);
    rec.Password = devicePasswordFromText(row.DEVPAS);
    rec.Location = row.DEVLOC;
    rec.IsDevice = true;
    rec.Online = false;
    return rec;
}
std::int32_t devicePasswordFromText(const QString& text)
{
    return numberOr(text, 0);
}
std::int32_t deviceBaudFromText(const QString& text)
{
    return numberOr(text, 38400);
}

} // namespace horalog::devices
