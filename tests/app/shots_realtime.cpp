// Screenshot of the real-time page (实时采集) alone in its window, listening,
// with punches received from two devices.
#include "app/mainwindow.h"
#include "screenshots.h"
#include "ui/devices/realtimepage.h"

#include <QDateTime>
#include <QSpinBox>
#include <QTcpServer>

namespace {

using namespace horalog;

void run(shots::Scene& s)
{
    ui::TFRealCollect w(s.main);
    ui::TRealCollectPage* page = w.page();
    // Listening on port 0 lets the system pick a free localhost port. Closing the probe then
    // releases that port for the page to open.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    page->portEdit()->setValue(port);
    page->openRealCollect();
    struct Row {
        int machine;
        quint32 enroll;
        const char* name;
        const char* employee;
        const char* time;
        const char* address;
        int inOut;
    };
    // The third row has no name and a zero-padded employee 00004096 for enroll number 4096. The
    // last two rows arrive from device 2.
    const Row rows[] = {
        {1, 1, "张三", "1001", "08:01:12", "192.168.1.21", 0},
        {1, 2, "李四", "1002", "08:03:40", "192.168.1.21", 0},
        {2, 4096, "", "00004096", "08:05:03", "192.168.1.22", 1},
        {2, 1, "张三", "1001", "12:00:27", "192.168.1.22", 1},
    };
    const QDate today = QDate::currentDate();
    for (const Row& r : rows) {
        realtime::ReceivedPunch p;
        p.machine = r.machine;
        p.enrollNumber = r.enroll;
        p.name = QString::fromUtf8(r.name);
        p.employee = QString::fromUtf8(r.employee);
        // Each fixed time is joined to today's date.
        p.time = QDateTime(today, QTime::fromString(QString::fromLatin1(r.time), QStringLiteral("HH:mm:ss")));
        p.address = QString::fromLatin1(r.address);
        p.inOutMode = r.inOut;
        // Emitting the server's punchReceived signal directly feeds the page as if each punch had
        // arrived over the network, with no device involved.
        emit page->server()->punchReceived(p);
    }
    w.move(s.main->frameGeometry().center() - QPoint(w.width() / 2, w.height() / 2));
    w.show();
    shots::settle();
    shots::shootWidget("realtime-" + s.lang, &w);
    // Listening is stopped before the window closes.
    page->stopRealCollect();
    w.close();
}

const int registered = shots::registerScene("realtime", &run);

} // namespace
