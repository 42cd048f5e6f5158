#pragma once
// The rebuild of the consolidated day punches (MULTIM) for the punches
// received in real time: the (employee, day) pairs waiting in REALDAY are
// rebuilt from each employee's earliest to latest waiting day, with the
// whole employee key, and removed in the same transaction. It runs on a
// thread and a database connection of its own, every 180 seconds while a
// receiver runs, at its start (pairs a killed receiver left) and once more
// when it stops.

#include "data/connection.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QThread;
class QTimer;

namespace horalog::realtime {

struct RebuildResult {
    int employees = 0;
    int days = 0; // pairs rebuilt
};

// One rebuild on the given connection; throws data::DbError (nothing
// changed then).
RebuildResult rebuildPendingDays(data::Connection& db);

class DayRebuilder : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultIntervalMs = 180000;

    using ConnectionFactory = std::function<std::unique_ptr<data::Connection>()>;
    explicit DayRebuilder(ConnectionFactory openDatabase, QObject* parent = nullptr);
    // Waits for a rebuild that is running.
    ~DayRebuilder() override;

    void setInterval(int ms);
    int interval() const;
    // Rebuilds now and then every interval.
    void start();
    // Stops the timer and rebuilds once more; with wait, returns when done.
    void stop(bool wait = true);
    bool isActive() const;
    // Starts a rebuild on the thread (one waits behind a running one).
    void rebuildNow();
    // Returns when every requested rebuild is done.
    void waitIdle();

    int completed() const;

signals:
    void rebuilt(int employees, int days);
    void failed(const QString& reason);

private:
    class Worker;
    QThread* m_thread;
    Worker* m_worker;
    QTimer* m_timer;
};

} // namespace horalog::realtime
