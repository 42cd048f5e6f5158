/*
 * Keeps this process's flock() locks on a home folder's lock file in one map, guarded by one
 * mutex, keyed by lock file path, so each folder's file is opened at most once per process.
 * holdSharedLock opens the file, takes a shared lock and records the descriptor. ExclusiveLock
 * either upgrades that recorded descriptor, marking the entry exclusive and downgrading it again
 * when it ends, or opens a descriptor of its own that it closes and unregisters when it ends.
 * RestoreRequest writes the process id into a request file and removes it when it ends;
 * restoreRequested reads that id back and asks whether such a process still exists.
 */
#include "maintenance/programlock.h"

#include "settings/homefolder.h"
#include "texts/language.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <map>
#include <mutex>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace horalog::maintenance {

namespace {

// One entry per lock file: the descriptor this process locks through, and whether that lock is
// exclusive now; releaseSharedLock leaves exclusive entries alone.
struct Held {
    int fd = -1;
    bool exclusive = false;
};

// Every read or change of g_held, and every flock call on a recorded descriptor, happens under
// this mutex.
std::mutex g_lock;
std::map<QString, Held> g_held; // lock file path -> this process's lock

QString lockPath(const QString& appFolder)
{
    return settings::normaliseAppFolder(appFolder) + QString::fromLatin1(kProgramLockFile);
}

// O_CLOEXEC keeps the descriptor, and with it the flock lock, out of programs started through
// exec.
int openLockFile(const QString& path)
{
    return ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
}

// Non-blocking; only a signal interruption is retried, so false means the lock is held in a
// conflicting mode elsewhere, or flock failed.
bool tryLock(int fd, int how)
{
    while (::flock(fd, how | LOCK_NB) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

} // namespace

bool holdSharedLock(const QString& appFolder, QString* error)
{
    const QString folder = settings::normaliseAppFolder(appFolder);
    if (!QDir(folder).exists())
        return true;
    const QString path = lockPath(folder);
    std::lock_guard<std::mutex> guard(g_lock);
    // An entry that is already there, shared or exclusive, answers true without opening a second
    // descriptor.
    if (g_held.count(path))
        return true;
    const int fd = openLockFile(path);
    // A lock file that cannot be opened records no entry and still answers true.
    if (fd < 0)
        return true;
    if (!tryLock(fd, LOCK_SH)) {
        ::close(fd);
        if (error)
            *error = texts::gloRs(QStringLiteral("RestoreRunning"));
        return false;
    }
    // The descriptor stays open until releaseSharedLock or the end of the process.
    g_held[path] = Held{fd, false};
    return true;
}

void releaseSharedLock(const QString& appFolder)
{
    const QString path = lockPath(appFolder);
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_held.find(path);
    // An entry turned exclusive by an ExclusiveLock is left for that lock's destructor.
    if (it == g_held.end() || it->second.exclusive)
        return;
    ::close(it->second.fd);
    g_held.erase(it);
}

ExclusiveLock::ExclusiveLock(const QString& appFolder, int waitMs)
    : m_path(lockPath(appFolder))
{
    // The folder is created first so that the lock file can be opened in it.
    QDir().mkpath(settings::normaliseAppFolder(appFolder));
    const QString busy = texts::gloRs(QStringLiteral("DatabaseInUse"));
    QElapsedTimer waited;
    waited.start();
    // Polls every 100 ms: with waitMs 250, attempts run at about 0, 100, 200 and 300 ms, and the
    // last Busy ends the wait; with 0, one attempt.
    for (;;) {
        const Attempt a = tryAcquire(busy);
        if (a != Attempt::Busy || waited.elapsed() >= waitMs)
            return;
        // Cleared between tries, so only the last refusal's message stays.
        m_error.clear();
        QThread::msleep(100);
    }
}

ExclusiveLock::Attempt ExclusiveLock::tryAcquire(const QString& busy)
{
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_held.find(m_path);
    if (it != g_held.end()) {
        if (it->second.exclusive) {
            // This process restores already: waiting would not help.
            m_error = busy;
            return Attempt::Hopeless;
        }
        // The borrowed descriptor leaves m_ownFd false, so the destructor downgrades it instead of
        // closing it.
        m_fd = it->second.fd;
        // Turning a shared lock into an exclusive one may drop it on the
        // way; when the exclusive one is refused the shared one is taken
        // back.
        if (!tryLock(m_fd, LOCK_EX)) {
            tryLock(m_fd, LOCK_SH);
            m_error = busy;
            m_fd = -1;
            return Attempt::Busy;
        }
        it->second.exclusive = true;
        m_acquired = true;
        return Attempt::Acquired;
    }
    m_fd = openLockFile(m_path);
    if (m_fd < 0) {
        // The message is the path and the system's error text; retrying would not change it.
        m_error = QStringLiteral("%1: %2").arg(m_path, QString::fromLocal8Bit(strerror(errno)));
        m_fd = -1;
        return Attempt::Hopeless;
    }
    m_ownFd = true;
    if (!tryLock(m_fd, LOCK_EX)) {
        ::close(m_fd);
        m_fd = -1;
        m_ownFd = false;
        m_error = busy;
        return Attempt::Busy;
    }
    // Recorded as exclusive, so holdSharedLock in this process answers true and releaseSharedLock
    // skips it.
    g_held[m_path] = Held{m_fd, true};
    m_acquired = true;
    return Attempt::Acquired;
}

ExclusiveLock::~ExclusiveLock()
{
    if (!m_acquired)
        return;
    std::lock_guard<std::mutex> guard(g_lock);
    // An own descriptor: closing it drops the lock, and its entry goes.
    if (m_ownFd) {
        g_held.erase(m_path);
        ::close(m_fd);
        return;
    }
    // A borrowed descriptor goes back to shared, and its entry is a plain shared lock again.
    tryLock(m_fd, LOCK_SH);
    auto it = g_held.find(m_path);
    if (it != g_held.end())
        it->second.exclusive = false;
}

RestoreRequest::RestoreRequest(const QString& appFolder)
    : m_path(settings::normaliseAppFolder(appFolder) + QString::fromLatin1(kRestoreRequestFile))
{
    QFile f(m_path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        f.write(QByteArray::number(QCoreApplication::applicationPid()) + '\n');
        // m_written is set only when the flush succeeded, so the destructor removes only a file it
        // wrote.
        m_written = f.flush();
    }
}

RestoreRequest::~RestoreRequest()
{
    if (m_written)
        QFile::remove(m_path);
}

bool restoreRequested(const QString& appFolder)
{
    QFile f(settings::normaliseAppFolder(appFolder) + QString::fromLatin1(kRestoreRequestFile));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    bool ok = false;
    // The first line is read as a number: "4711\n" gives 4711; text, zero or a negative number
    // counts as no request.
    const qint64 pid = f.readLine(32).trimmed().toLongLong(&ok);
    if (!ok || pid <= 0)
        return false;
    // The restoring process still runs (EPERM: it runs as someone else).
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

} // namespace horalog::maintenance
