#pragma once
// What horalog-collector tells about itself, in the file collector.status of
// its home folder (rewritten whole, never half): whether it runs and listens,
// on which port, and what it has received. horalog-cli collector status and
// the real-time page read it.

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace horalog::realtime {

inline constexpr char kCollectorStatusFile[] = "collector.status";

struct CollectorStatus {
    qint64 pid = 0;
    int port = 0;
    bool listening = false;
    QDateTime started;
    QDateTime updated;
    qint64 received = 0; // punches stored or found stored
    qint64 stored = 0; // new ONETIM rows
    qint64 ignored = 0;
    qint64 refused = 0;
    qint64 failedStores = 0;
    int waiting = 0; // punches whose store waits to be tried again
    int connections = 0;
    QDateTime lastRebuild;
    QString lastError;
    QStringList recent; // the latest punches, newest last: "yyyy-MM-dd HH:mm:ss 机号 登记号码 员工 地址"

    // Writes the file; false when it cannot.
    bool write(const QString& appFolder) const;
    // Reads the file; false when there is none or it is not one.
    bool read(const QString& appFolder);
    // True when the process that wrote the file is still a horalog-collector.
    bool running() const;
};

// The collector of the home folder when it runs and listens on the port.
bool collectorListensOn(const QString& appFolder, int port);

} // namespace horalog::realtime
