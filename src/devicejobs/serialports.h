#pragma once
// The serial ports of this computer as the operator knows them: a port
// number (the number after "COM", stored in DEVICE.DEVPK2) and the device
// file behind it, shown together as "COM3 (/dev/ttyUSB0)".
//
// Numbers come first from the site's sys.ini [Devices] lines (COM3=/dev/
// ttyUSB0); a port no line names has a fixed number by its kind, so that a
// device stored under it finds the same port after a restart whatever else
// is plugged in:
//   /dev/ttyS<k>           COM<k+1>
//   /dev/ttyUSB<k>         COM<101+k>
//   /dev/ttyACM<k>         COM<201+k>
//   the USB clock's stable name (/dev/horalog-usb0, or [Devices] UsbDevice)
//                          COM300
// A number that a [Devices] line gives to another file is that file's; the
// port that would have had it by its kind then has none and is not offered.

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace horalog::devicejobs {

struct SerialPortEntry {
    int number = 0; // DEVPK2
    QString path; // the device file
    // "COM3 (/dev/ttyUSB0)"
    QString label() const;
    bool operator==(const SerialPortEntry&) const = default;
};

class SerialPorts {
public:
    static constexpr int kUsbSerialBase = 101; // /dev/ttyUSB0
    static constexpr int kAcmBase = 201; // /dev/ttyACM0
    static constexpr int kUsbClockNumber = 300; // the USB clock's stable name
    static constexpr int kMaxPortNumber = 300;

    // devFolder: where the tty device files are ("/dev"; a scratch folder in
    // tests).
    explicit SerialPorts(QString devFolder = systemDeviceFolder());

    // The ports of this computer with the site's [Devices] lines of
    // appFolder's sys.ini.
    static SerialPorts system(const QString& appFolder);
    // The folder system() scans; tests point it at a scratch folder.
    static QString systemDeviceFolder();
    static void setSystemDeviceFolder(const QString& folder);

    // Reads [Devices] COM<n>=<path> and UsbDevice=<path> of appFolder's sys.ini.
    void readSettings(const QString& appFolder);
    void setMapping(int number, const QString& path);
    const QMap<int, QString>& mapping() const { return m_mapping; }
    // The USB clock's stable name; empty gives the default back.
    void setUsbClockPath(const QString& path);
    QString usbClockPath() const;

    // The ports present now, by number. A [Devices] path is present when its
    // file exists wherever it lies; the stable name of the USB clock is shown
    // instead of the port it links to.
    QList<SerialPortEntry> scan() const;

    // The number stored for a device file; nullopt when no number names it.
    std::optional<int> numberOf(const QString& path) const;
    // The device file of a port number (the default /dev/ttyS<n-1> of
    // numbers nothing else names, under the device folder).
    QString pathOf(int number) const;
    // The label of a number, whether or not its port is present now.
    QString labelOf(int number) const;

    // "COM3 (/dev/ttyUSB0)", "COM3" or "com3" -> 3; nullopt for anything else.
    static std::optional<int> numberFromLabel(const QString& label);

    // Tells the device layer the file behind every number this scheme gives
    // (devices::PortNames), so that a stored port number opens the port the
    // operator chose.
    void registerPaths() const;

private:
    // The number a file has by its kind (ttyS, ttyUSB, ttyACM, stable name).
    std::optional<int> numberByKind(const QString& path) const;

    QString m_devFolder;
    QMap<int, QString> m_mapping;
    QString m_usbClockPath;
};

} // namespace horalog::devicejobs
