#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace horalog::devices {

// A byte pipe to one or more devices: a serial line (RS-232/485), the serial
// port of a USB-attached device, or later a TCP stream. Several devices may
// share one link (RS-485: each answers only to its machine number), so a link
// is shared through LinkManager and commands on it are serialised with
// lineLock().
//
// Failures are reported through the return values and lastError(); nothing
// throws.
class Link {
public:
    virtual ~Link();

    virtual bool open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // Writes all bytes or fails; false when the line is gone or stalled.
    virtual bool write(const QByteArray& bytes, int timeoutMs) = 0;
    // Waits at most timeoutMs for bytes and returns what has arrived (empty on
    // time-out). Sets *lost when the line has disappeared (peer closed, USB
    // unplugged); a lost line never delivers again until reopened.
    virtual QByteArray read(int timeoutMs, bool* lost) = 0;
    // Throws away whatever is waiting in the input, e.g. a late reply.
    virtual void discardInput() = 0;

    // Bytes per second the line can carry; 0 when the line sets no limit.
    virtual int bytesPerSecond() const = 0;
    virtual QString description() const = 0;
    QString lastError() const { return m_lastError; }

    std::recursive_mutex& lineLock() { return m_lineLock; }

protected:
    QString m_lastError;

private:
    std::recursive_mutex m_lineLock;
};

// How a serial line is set: baud rate, parity, data bits, stop bits. The
// line always runs raw, without flow control, modem lines ignored.
struct PortSettings {
    int baudRate = 38400;
    char parity = 'n'; // 'n' none, 'e' even, 'o' odd
    int dataBits = 8; // 5 to 8
    int stopBits = 1; // 1 or 2

    // "9600,n,8,1"; nullopt when a part is missing or not one of the values
    // above (the baud rate must be one the line supports).
    static std::optional<PortSettings> parse(QStringView text);
    QString toString() const;
    bool operator==(const PortSettings&) const = default;
};

// A serial line on a tty path (a real port, a USB CDC-ACM port or a
// pseudo-terminal), raw, through termios.
class SerialLink : public Link {
public:
    SerialLink(QString path, int baudRate); // 8N1
    SerialLink(QString path, const PortSettings& settings);
    ~SerialLink() override;

    bool open() override;
    void close() override;
    bool isOpen() const override { return m_fd >= 0; }
    bool write(const QByteArray& bytes, int timeoutMs) override;
    QByteArray read(int timeoutMs, bool* lost) override;
    void discardInput() override;
    int bytesPerSecond() const override;
    QString description() const override;

    QString path() const { return m_path; }
    int baudRate() const { return m_settings.baudRate; }
    const PortSettings& settings() const { return m_settings; }

private:
    QString m_path;
    PortSettings m_settings;
    int m_fd = -1;
};

// A TCP stream to a network device or a serial gateway. The frames travel
// unchanged; a closed connection is a lost line. Host names are resolved when
// the link opens.
class TcpLink : public Link {
public:
    TcpLink(QString host, int port, int connectTimeoutMs = 3000);
    ~TcpLink() override;

    bool open() override;
    void close() override;
    bool isOpen() const override { return m_fd >= 0; }
    bool write(const QByteArray& bytes, int timeoutMs) override;
    QByteArray read(int timeoutMs, bool* lost) override;
    void discardInput() override;
    int bytesPerSecond() const override { return 0; }
    QString description() const override;

private:
    QString m_host;
    int m_port;
    int m_connectTimeoutMs;
    int m_fd = -1;
};

// Hands out one shared link per line, so every device on an RS-485 line uses
// the same open port. A link lives as long as someone holds it.
class LinkManager {
public:
    static LinkManager& instance();

    // The serial link on path, opened; nullptr (with *error set) when the
    // port cannot be opened. A second caller asking for the same path gets the
    // same link, whatever baud rate it asks for (the line has one speed).
    std::shared_ptr<Link> serial(const QString& path, int baudRate, QString* error = nullptr);
    std::shared_ptr<Link> serial(const QString& path, const PortSettings& settings, QString* error = nullptr);
    // The TCP link to host:port, connected; shared in the same way.
    std::shared_ptr<Link> tcp(const QString& host, int port, QString* error = nullptr);

private:
    // The open link under key, else a new one from make(), opened.
    std::shared_ptr<Link> shared(
        const QString& key, const std::function<std::shared_ptr<Link>()>& make, QString* error);

    std::mutex m_mutex;
    std::map<QString, std::weak_ptr<Link>> m_links;
};

// Where "COM<n>" lives on this system. Defaults to /dev/ttyS<n-1>; a site (or
// a test) maps port numbers to other paths such as /dev/ttyUSB0 or a
// pseudo-terminal. Also the port of the USB clock: by default the stable
// name the USB-serial binding gives it (driverinst::kUsbDevicePath), opened
// with driverinst::kUsbPortSettings; a site may name another port (an empty
// path gives the default back). Thread-safe.
class PortNames {
public:
    static QString serialPortPath(int portNumber);
    static void setSerialPortPath(int portNumber, const QString& path);
    static void clearSerialPortPaths();

    static QString usbDevicePath();
    static void setUsbDevicePath(const QString& path);
    static PortSettings usbPortSettings();
};

} // namespace horalog::devices
