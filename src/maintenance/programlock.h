#pragma once
// The program lock of a home folder: a restore replaces the database under
// every program that uses it, so it needs the database to itself.
//
// Every Horalog program (the desktop program, horalog-cli with the collector
// and the batch jobs) holds a shared lock on the home folder's lock file for
// as long as it runs; a restore turns its own into an exclusive one, which it
// only gets when no other program holds the lock, and which keeps new
// programs from starting until the restore is over. The locks are flock()
// locks: the system drops them when a process ends, also when it is killed,
// so a lock is never left behind.

#include <QString>

namespace horalog::maintenance {

// The lock file in the home folder.
inline constexpr char kProgramLockFile[] = "horalog.lock";

// Takes this process's shared lock on the home folder (once per folder; a
// second call answers true at once). False with a reason while a restore
// holds the folder. A folder that does not exist yet holds no database and
// needs no lock (true); so does one where the lock file cannot be created.
bool holdSharedLock(const QString& appFolder, QString* error = nullptr);

// Drops this process's shared lock on the folder (tests; programs keep it
// until they end).
void releaseSharedLock(const QString& appFolder);

// The exclusive lock for the length of a restore. Made from this process's
// shared lock when it holds one (given back when the guard ends), otherwise
// taken on its own. Waits at most waitMs (0: not at all): acquired() is false
// when another process still holds the lock in any way after that.
class ExclusiveLock {
public:
    explicit ExclusiveLock(const QString& appFolder, int waitMs = 0);
    ~ExclusiveLock();
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;

    bool acquired() const { return m_acquired; }
    QString error() const { return m_error; }

private:
    enum class Attempt { Acquired, Busy, Hopeless };
    Attempt tryAcquire(const QString& busy);

    QString m_path;
    int m_fd = -1;
    bool m_ownFd = false;
    bool m_acquired = false;
    QString m_error;
};

// A program that can step aside for a restore (the collector) looks for the
// restore's request: a file in the home folder naming the restoring process,
// there while the restore waits for its exclusive lock and works. Seeing it,
// such a program stores what it holds, closes its connections, gives up its
// shared lock, and takes it back once the request is gone. A request whose
// process has ended (a killed restore) counts as none.
inline constexpr char kRestoreRequestFile[] = "horalog.restore";

class RestoreRequest {
public:
    explicit RestoreRequest(const QString& appFolder);
    ~RestoreRequest();
    RestoreRequest(const RestoreRequest&) = delete;
    RestoreRequest& operator=(const RestoreRequest&) = delete;

private:
    QString m_path;
    bool m_written = false;
};

bool restoreRequested(const QString& appFolder);

} // namespace horalog::maintenance
