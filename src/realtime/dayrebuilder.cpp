/*
 * Rebuilds MULTIM for the (employee, day) pairs waiting in REALDAY, and runs that rebuild on a
 * dedicated thread driven by a timer. The timer lives in the owner's thread, and each rebuildNow
 * counts a request and queues Worker::run on the worker thread. The worker opens its own
 * connection on first use, then counts each finished run and wakes waiters; waitIdle compares the
 * two counts. Results go back as the rebuilt and failed signals, which are emitted in the owner's
 * thread.
 */
#include "dayrebuilder.h"

#include "data/realtimetables.h"
#include "jobs/punchstore.h"
#include "settings/filelog.h"

#include <QMutex>
#include <QThread>
#include <QTimer>
#include <QWaitCondition>

#include <algorithm>
#include <map>
#include <vector>

namespace horalog::realtime {

RebuildResult rebuildPendingDays(data::Connection& db)
{
    RebuildResult result;
    // Claims REALDAY as the receiver does: a punch is either stored before
    // the pairs are read (and rebuilt here) or after this commits (and
    // waits for the next rebuild).
    data::Transaction tx(db, data::WriteClaim{{"MULTIM", "REALDAY"}, {}});
    const std::vector<data::PendingDay> pending = data::pendingDays(db);
    // When nothing is waiting, the claim is committed unchanged and the result is all zeros.
    if (pending.empty()) {
        tx.commit();
        return result;
    }
    // Each employee's earliest and latest waiting day (the pairs come
    // ordered by employee and day), and the employees grouped by that range.
    std::map<std::pair<int32_t, int32_t>, std::vector<std::string>> byRange;
    // Groups consecutive pairs per employee. For pairs (A,10),(A,12),(B,10),(B,12),(C,11), A and B
    // share range (10,12) and are rebuilt in one call, while C gets (11,11). Days inside a range
    // are rebuilt even when they were not waiting.
    for (std::size_t i = 0; i < pending.size();) {
        std::size_t j = i;
        while (j < pending.size() && pending[j].employee == pending[i].employee)
            ++j;
        byRange[{pending[i].day.days, pending[j - 1].day.days}].push_back(pending[i].employee);
        ++result.employees;
        i = j;
    }
    for (const auto& [range, employees] : byRange)
        jobs::RebuildDayPunches(db, employees, data::Date(range.first), data::Date(range.second));
    // Removal shares the transaction with the rebuild, so a failure leaves every pair in place.
    // result.days counts pairs, not distinct dates.
    data::removePendingDays(db, pending);
    tx.commit();
    result.days = int(pending.size());
    return result;
}

// Lives on the rebuild thread. Only m_requested and m_done, guarded by m_mutex, are touched from
// other threads.
class DayRebuilder::Worker : public QObject {
public:
    explicit Worker(ConnectionFactory open)
        : m_open(std::move(open))
    {
    }

    void request()
    {
        QMutexLocker lock(&m_mutex);
        // Counted before the run is queued, so a waitIdle right after rebuildNow waits for this
        // run.
        ++m_requested;
    }
    void run(DayRebuilder* owner)
    {
        try {
            // The connection is opened lazily on the worker thread. After a failure it is reset,
            // so the next run opens a new one.
            if (!m_db)
                m_db = m_open();
            const RebuildResult r = rebuildPendingDays(*m_db);
            if (r.days > 0)
                settings::logger()->WriteLog(QStringLiteral("实时采集"),
                    QStringLiteral("实时记录日卡重建: %1 人, %2 天").arg(r.employees).arg(r.days));
            // The result is copied into the lambda, and the signal is emitted from the owner's
            // thread.
            QMetaObject::invokeMethod(owner, [owner, r] { emit owner->rebuilt(r.employees, r.days); });
        } catch (const std::exception& e) {
            // The pairs stay in REALDAY for the next rebuild.
            m_db.reset();
            const QString why = QString::fromUtf8(e.what());
            settings::logger()->WriteLog(QStringLiteral("实时采集"), QStringLiteral("实时记录日卡重建失败: ") + why);
            QMetaObject::invokeMethod(owner, [owner, why] { emit owner->failed(why); });
        }
        // Failed runs are counted as done too, so waiters never hang on a rebuild that threw.
        QMutexLocker lock(&m_mutex);
        ++m_done;
        m_idle.wakeAll();
    }
    void waitIdle()
    {
        QMutexLocker lock(&m_mutex);
        // The loop also covers spurious wakeups.
        while (m_done < m_requested)
            m_idle.wait(&m_mutex);
    }
    int done() const
    {
        QMutexLocker lock(&m_mutex);
        return m_done;
    }
    void closeDatabase() { m_db.reset(); }

private:
    ConnectionFactory m_open;
    std::unique_ptr<data::Connection> m_db;
    mutable QMutex m_mutex;
    QWaitCondition m_idle;
    int m_requested = 0;
    int m_done = 0;
};

// The worker has no parent so that it can move to the thread, and it is deleted by hand. The timer
// is parented to this object and stays in the owner's thread.
DayRebuilder::DayRebuilder(ConnectionFactory openDatabase, QObject* parent)
    : QObject(parent)
    , m_thread(new QThread)
    , m_worker(new Worker(std::move(openDatabase)))
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(kDefaultIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &DayRebuilder::rebuildNow);
    m_worker->moveToThread(m_thread);
    m_thread->setObjectName(QStringLiteral("TReadAttnDataThread"));
    m_thread->start();
}

// The order matters: stop new ticks, wait out queued runs, close the connection on its own thread,
// quit and join the thread, and only then delete the objects.
DayRebuilder::~DayRebuilder()
{
    m_timer->stop();
    m_worker->waitIdle();
    // The connection belongs to the thread: closed there.
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker] { w->closeDatabase(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_worker;
    delete m_thread;
}

void DayRebuilder::setInterval(int ms)
{
    m_timer->setInterval(ms);
}

int DayRebuilder::interval() const
{
    return m_timer->interval();
}

void DayRebuilder::start()
{
    // The immediate run picks up pairs left earlier, without waiting for the first timeout.
    rebuildNow();
    m_timer->start();
}

void DayRebuilder::stop(bool wait)
{
    m_timer->stop();
    // The last run after the timer stops covers punches received since the previous tick.
    rebuildNow();
    if (wait)
        waitIdle();
}

bool DayRebuilder::isActive() const
{
    return m_timer->isActive();
}

void DayRebuilder::rebuildNow()
{
    m_worker->request();
    // Queued runs execute one after another in the worker's event loop, so rebuilds never overlap.
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker, this] { w->run(this); }, Qt::QueuedConnection);
}

void DayRebuilder::waitIdle()
{
    m_worker->waitIdle();
}

int DayRebuilder::completed() const
{
    return m_worker->done();
}

} // namespace horalog::realtime
