/*
 * Maps operator-facing COM numbers to tty device files and back, for the device editor and the
 * device layer. A SerialPorts value holds the device folder, the [Devices] lines of sys.ini and
 * the USB clock's stable name; mapped numbers win, and any other file gets a fixed number from its
 * name's prefix block. scan() lists what exists now, pathOf() and numberOf() convert either way,
 * and registerPaths() pushes the result into devices::PortNames. The device folder used by default
 * is process-wide and guarded by a mutex.
 */
#include "devicejobs/serialports.h"

#include "devices/link.h"
#include "settings/inifile.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>

#include <algorithm>

namespace horalog::devicejobs {

namespace {
QMutex g_folderMutex;
QString& systemFolder()
{
    // Lives only behind g_folderMutex; systemDeviceFolder() and setSystemDeviceFolder() are its
    // only readers and writers.
    static QString folder = QStringLiteral("/dev");
    return folder;
}

QString stableUsbName()
{
    return QStringLiteral("horalog-usb0");
}

// The kind prefixes and the first number of each.
struct KindBlock {
    const char* prefix;
    int base;
    int count;
};
// Blocks do not overlap: ttyS takes 1..100, ttyUSB 101..200 and ttyACM 201..299, leaving 300 to
// the USB clock.
constexpr KindBlock kBlocks[] = {
    {"ttyS", 1, 100},
    {"ttyUSB", SerialPorts::kUsbSerialBase, 100},
    {"ttyACM", SerialPorts::kAcmBase, SerialPorts::kUsbClockNumber - SerialPorts::kAcmBase},
};

QString canonical(const QString& path)
{
    // canonicalFilePath() is empty for a file that does not exist, so a missing file is compared
    // by its cleaned spelling instead.
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(path) : c;
}
} // namespace

QString SerialPortEntry::label() const
{
    return QStringLiteral("COM%1 (%2)").arg(number).arg(path);
}

SerialPorts::SerialPorts(QString devFolder)
    : m_devFolder(QDir::cleanPath(std::move(devFolder)))
{
}

SerialPorts SerialPorts::system(const QString& appFolder)
{
    SerialPorts ports;
    if (!appFolder.isEmpty())
        ports.readSettings(appFolder);
    return ports;
}

QString SerialPorts::systemDeviceFolder()
{
    QMutexLocker lock(&g_folderMutex);
    return systemFolder();
}

void SerialPorts::setSystemDeviceFolder(const QString& folder)
{
    QMutexLocker lock(&g_folderMutex);
    // An empty folder restores "/dev".
    systemFolder() = folder.isEmpty() ? QStringLiteral("/dev") : folder;
}

void SerialPorts::readSettings(const QString& appFolder)
{
    settings::IniFile ini(QDir(appFolder).filePath(QStringLiteral("sys.ini")));
    const QString section = QStringLiteral("Devices");
    for (const QString& key : ini.keys(section)) {
        // The prefix test ignores case, so "com3" counts too; "COMx" fails toInt() and is skipped,
        // and a later line for the same number replaces an earlier one.
        if (!key.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
            continue;
        bool ok = false;
        const int n = key.mid(3).toInt(&ok);
        const QString path = ini.readString(section, key, QString()).trimmed();
        if (ok && n > 0 && !path.isEmpty())
            setMapping(n, path);
    }
    // A missing UsbDevice key stores an empty path, which usbClockPath() turns back into the
    // default.
    setUsbClockPath(ini.readString(section, QStringLiteral("UsbDevice"), QString()).trimmed());
}

void SerialPorts::setMapping(int number, const QString& path)
{
    if (number > 0 && !path.isEmpty())
        m_mapping.insert(number, path);
}

void SerialPorts::setUsbClockPath(const QString& path)
{
    m_usbClockPath = path;
}

QString SerialPorts::usbClockPath() const
{
    return m_usbClockPath.isEmpty() ? m_devFolder + QLatin1Char('/') + stableUsbName() : m_usbClockPath;
}

std::optional<int> SerialPorts::numberByKind(const QString& path) const
{
    // Checked before the folder test, so a stable name configured outside the device folder still
    // gets 300.
    if (QDir::cleanPath(path) == QDir::cleanPath(usbClockPath()))
        return kUsbClockNumber;
    const QFileInfo info(path);
    if (QDir::cleanPath(info.path()) != m_devFolder)
        return std::nullopt;
    const QString name = info.fileName();
    for (const KindBlock& b : kBlocks) {
        const QString prefix = QLatin1String(b.prefix);
        if (!name.startsWith(prefix))
            continue;
        const QString digits = name.mid(prefix.size());
        bool ok = false;
        const int k = digits.toInt(&ok);
        // "ttyS1" but not "ttyS01" or "ttyS-1": the kernel's own names only.
        if (ok && k >= 0 && k < b.count && QString::number(k) == digits)
            return b.base + k;
    }
    return std::nullopt;
}

std::optional<int> SerialPorts::numberOf(const QString& path) const
{
    const QString clean = QDir::cleanPath(path);
    for (auto it = m_mapping.constBegin(); it != m_mapping.constEnd(); ++it)
        if (QDir::cleanPath(it.value()) == clean)
            return it.key();
    const auto byKind = numberByKind(clean);
    // A kind number that a [Devices] line gives to another file is not returned: with
    // COM103=/dev/foo, "/dev/ttyUSB2" has no number.
    if (byKind && !m_mapping.contains(*byKind))
        return byKind;
    return std::nullopt;
}

QString SerialPorts::pathOf(int number) const
{
    // A [Devices] line wins over every block and over the USB clock.
    if (const auto it = m_mapping.constFind(number); it != m_mapping.constEnd())
        return *it;
    if (number == kUsbClockNumber)
        return usbClockPath();
    for (const KindBlock& b : kBlocks)
        if (number >= b.base && number < b.base + b.count)
            return QStringLiteral("%1/%2%3").arg(m_devFolder, QLatin1String(b.prefix)).arg(number - b.base);
    // Numbers outside every block: the serial port the device layer assumes.
    return m_devFolder + QStringLiteral("/ttyS%1").arg(number > 0 ? number - 1 : 0);
}

QString SerialPorts::labelOf(int number) const
{
    return SerialPortEntry{number, pathOf(number)}.label();
}

QList<SerialPortEntry> SerialPorts::scan() const
{
    QMap<int, QString> found;
    // The site's own lines: wherever the file lies.
    for (auto it = m_mapping.constBegin(); it != m_mapping.constEnd(); ++it)
        if (QFileInfo::exists(it.value()))
            found.insert(it.key(), it.value());

    const QDir dev(m_devFolder);
    QStringList files;
    for (const KindBlock& b : kBlocks)
        for (const QString& n :
            dev.entryList({QLatin1String(b.prefix) + QLatin1Char('*')}, QDir::System | QDir::Files, QDir::Name))
            files << dev.filePath(n);
    const QString usb = usbClockPath();
    const bool usbPresent = QFileInfo::exists(usb);
    const QString usbTarget = usbPresent ? canonical(usb) : QString();
    for (const QString& f : files) {
        const auto n = numberOf(f);
        // Numbers already taken, first by [Devices] lines and then by earlier files in ttyS,
        // ttyUSB, ttyACM order, are kept.
        if (!n || found.contains(*n))
            continue;
        // The port the stable name links to is listed under the stable name.
        if (usbPresent && canonical(f) == usbTarget)
            continue;
        // A port a [Devices] line already lists under another number.
        if (std::any_of(
                found.constBegin(), found.constEnd(), [&](const QString& p) { return canonical(p) == canonical(f); }))
            continue;
        found.insert(*n, f);
    }
    if (usbPresent) {
        // Added after the tty files, so if the number is already taken, the stable name is not
        // listed.
        if (const auto n = numberOf(usb); n && !found.contains(*n))
            found.insert(*n, usb);
    }

    QList<SerialPortEntry> out;
    for (auto it = found.constBegin(); it != found.constEnd(); ++it)
        out.append({it.key(), it.value()});
    return out;
}

std::optional<int> SerialPorts::numberFromLabel(const QString& label)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*COM(\\d{1,4})(\\s*\\(.*\\))?\\s*$"), QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(label);
    if (!m.hasMatch())
        return std::nullopt;
    const int n = m.captured(1).toInt();
    // The pattern allows up to four digits, so "COM0" is the only match that ends here.
    if (n <= 0)
        return std::nullopt;
    return n;
}

void SerialPorts::registerPaths() const
{
    // Numbers below kUsbSerialBase are registered only when a [Devices] line maps them; the loop
    // runs up to and including the USB clock number.
    for (int n = kUsbSerialBase; n <= kMaxPortNumber; ++n)
        if (!m_mapping.contains(n))
            devices::PortNames::setSerialPortPath(n, pathOf(n));
    // Mapped paths are set last, so they override the kind paths for the same numbers.
    for (auto it = m_mapping.constBegin(); it != m_mapping.constEnd(); ++it)
        devices::PortNames::setSerialPortPath(it.key(), it.value());
}

} // namespace horalog::devicejobs
