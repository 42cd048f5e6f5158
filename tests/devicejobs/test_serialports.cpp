// The serial ports offered to the operator, scanned from a scratch folder
// laid out like /dev, with the site's sys.ini [Devices] lines.
#include "devicejobs/serialports.h"
#include "devices/link.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace horalog::devicejobs;

namespace {

class SerialPortScan : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        dev = dir.filePath(QStringLiteral("dev"));
        ASSERT_TRUE(QDir().mkpath(dev));
        for (const char* name : {"ttyS0", "ttyS1", "ttyUSB0", "ttyUSB1", "ttyACM0", "ttyS01", "ttyUSBx", "null"})
            touch(dev + QLatin1Char('/') + QLatin1String(name));
        // The USB clock's stable name links to the port the kernel gave it.
        ASSERT_TRUE(QFile::link(dev + QStringLiteral("/ttyACM0"), dev + QStringLiteral("/horalog-usb0")));
        elsewhere = dir.filePath(QStringLiteral("pts-7"));
        touch(elsewhere);
    }

    static void touch(const QString& path)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    }

    void writeSysIni(const QString& devicesSection)
    {
        QFile f(dir.filePath(QStringLiteral("sys.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[Devices]\n%1\n").arg(devicesSection).toUtf8());
    }

    QTemporaryDir dir;
    QString dev;
    QString elsewhere;
};

TEST_F(SerialPortScan, PortsListedByNumberWithTheSitesLinesFirst)
{
    writeSysIni(QStringLiteral("COM3=%1/ttyUSB0\nCOM9=%2\nCOM12=%3/ttyUSB7").arg(dev, elsewhere, dev));
    SerialPorts ports(dev);
    ports.readSettings(dir.path());
    const QList<SerialPortEntry> expected{
        {1, dev + QStringLiteral("/ttyS0")},
        {2, dev + QStringLiteral("/ttyS1")},
        {3, dev + QStringLiteral("/ttyUSB0")}, // the site's name for it, not COM101 as well
        {9, elsewhere}, // a pseudo-terminal a site named, wherever it lies
        {102, dev + QStringLiteral("/ttyUSB1")},
        // ttyACM0 only under the stable name that links to it; COM12 is not
        // plugged in; ttyS01, ttyUSBx and null are no ports of ours.
        {SerialPorts::kUsbClockNumber, dev + QStringLiteral("/horalog-usb0")},
    };
    const auto found = ports.scan();
    ASSERT_EQ(found, expected);

    for (const SerialPortEntry& e : found) {
        SCOPED_TRACE(e.label().toStdString());
        EXPECT_EQ(ports.numberOf(e.path), e.number);
        EXPECT_EQ(ports.pathOf(e.number), e.path);
        EXPECT_EQ(SerialPorts::numberFromLabel(e.label()), e.number);
    }
    EXPECT_EQ(found[2].label(), QStringLiteral("COM3 (%1/ttyUSB0)").arg(dev));
    // A port not plugged in keeps its number and its name.
    EXPECT_EQ(ports.labelOf(104), QStringLiteral("COM104 (%1/ttyUSB3)").arg(dev));
    EXPECT_EQ(ports.labelOf(12), QStringLiteral("COM12 (%1/ttyUSB7)").arg(dev));
}

TEST_F(SerialPortScan, ANumberTheSiteGivesElsewhereTakesItFromThePortOfThatKind)
{
    // COM101 would be ttyUSB0 by its kind; the site gave it to another file.
    writeSysIni(QStringLiteral("COM101=%1").arg(elsewhere));
    SerialPorts ports(dev);
    ports.readSettings(dir.path());
    EXPECT_FALSE(ports.numberOf(dev + QStringLiteral("/ttyUSB0")));
    EXPECT_EQ(ports.pathOf(101), elsewhere);
    for (const SerialPortEntry& e : ports.scan())
        EXPECT_NE(e.path, dev + QStringLiteral("/ttyUSB0")) << "a port without a number cannot be stored";
}

TEST_F(SerialPortScan, TheSiteMayNameAnotherStableUsbPort)
{
    touch(dev + QStringLiteral("/by-id-clock"));
    writeSysIni(QStringLiteral("UsbDevice=%1/by-id-clock").arg(dev));
    SerialPorts ports(dev);
    ports.readSettings(dir.path());
    EXPECT_EQ(ports.pathOf(SerialPorts::kUsbClockNumber), dev + QStringLiteral("/by-id-clock"));
    const auto found = ports.scan();
    ASSERT_FALSE(found.isEmpty());
    EXPECT_EQ(found.back(), (SerialPortEntry{SerialPorts::kUsbClockNumber, dev + QStringLiteral("/by-id-clock")}));
    // The default stable name is just a link to ttyACM0 now.
    EXPECT_EQ(ports.numberOf(dev + QStringLiteral("/ttyACM0")), SerialPorts::kAcmBase);
}

TEST_F(SerialPortScan, RegisteredPathsOpenThePortTheOperatorChose)
{
    writeSysIni(QStringLiteral("COM3=%1/ttyUSB0\nCOM9=%2").arg(dev, elsewhere));
    SerialPorts ports(dev);
    ports.readSettings(dir.path());
    ports.registerPaths();
    using horalog::devices::PortNames;
    EXPECT_EQ(PortNames::serialPortPath(3), dev + QStringLiteral("/ttyUSB0"));
    EXPECT_EQ(PortNames::serialPortPath(9), elsewhere);
    EXPECT_EQ(PortNames::serialPortPath(102), dev + QStringLiteral("/ttyUSB1"));
    EXPECT_EQ(PortNames::serialPortPath(SerialPorts::kAcmBase + 2), dev + QStringLiteral("/ttyACM2"));
    EXPECT_EQ(PortNames::serialPortPath(SerialPorts::kUsbClockNumber), dev + QStringLiteral("/horalog-usb0"));
    PortNames::clearSerialPortPaths();
}

TEST(SerialPortLabel, NumberFromWhatTheOperatorSees)
{
    const struct {
        const char* label;
        std::optional<int> number;
    } cases[] = {
        {"COM3 (/dev/ttyUSB0)", 3},
        {"COM3", 3},
        {"com12", 12},
        {" COM300 (/dev/horalog-usb0) ", 300},
        {"COM0", std::nullopt},
        {"COM", std::nullopt},
        {"/dev/ttyS0", std::nullopt},
        {"COM3x", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SerialPorts::numberFromLabel(QString::fromUtf8(c.label)), c.number) << c.label;
}

} // namespace
