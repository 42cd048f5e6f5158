// The SQLite database file as a whole, straight on SQLite's C API.
#include "sqlitefile.h"

#include "data/dberror.h"

#include <sqlite3.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <unistd.h>

namespace horalog::data {

namespace {

// A handle that closes itself.
class Handle {
public:
    Handle(const std::string& path, int flags)
    {
        // The connection is opened with the caller's flags; on failure the message is taken first,
        // then the handle is closed and cleared, so the destructor does not close it a second
        // time.
        if (sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr) != SQLITE_OK) {
            // When the open cannot even allocate a handle, m_db stays null and has no message to
            // give.
            const std::string msg = m_db ? sqlite3_errmsg(m_db) : "out of memory";
            sqlite3_close_v2(m_db);
            m_db = nullptr;
            throw DbError(msg + ": " + path);
        }
        // Waits up to 10 000 ms for a locked database before a call reports busy.
        sqlite3_busy_timeout(m_db, 10000);
    }
    ~Handle() { sqlite3_close_v2(m_db); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    sqlite3* get() const { return m_db; }

    void exec(const char* sql)
    {
        char* err = nullptr;
        // The message from sqlite3_exec's buffer is copied before the buffer is freed; if no
        // buffer was set, the connection's message is used.
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            const std::string msg = err ? err : sqlite3_errmsg(m_db);
            sqlite3_free(err);
            throw DbError(msg, sql);
        }
    }

    // The rows of a query, first column only, as texts.
    std::vector<std::string> column(const char* sql, size_t limit = 1000)
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr) != SQLITE_OK) {
            const std::string msg = sqlite3_errmsg(m_db);
            sqlite3_finalize(st);
            throw DbError(msg, sql);
        }
        std::vector<std::string> out;
        int rc;
        // Reaching the limit leaves rc at SQLITE_ROW, which counts as success. With limit 1 and
        // five rows, one text is returned and the statement is finalized.
        while ((rc = sqlite3_step(st)) == SQLITE_ROW && out.size() < limit) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            // A NULL column gives an empty text.
            out.emplace_back(t ? t : "");
        }
        const bool failed = rc != SQLITE_ROW && rc != SQLITE_DONE;
        // The message is read before finalizing, while it still describes this step.
        const std::string msg = failed ? sqlite3_errmsg(m_db) : "";
        sqlite3_finalize(st);
        if (failed)
            throw DbError(msg, sql);
        return out;
    }

private:
    sqlite3* m_db = nullptr;
};

std::string upper(std::string s)
{
    // Each character is passed as unsigned char, because a negative char passed to toupper is
    // undefined.
    for (auto& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string trimmed(const std::string& s)
{
    // A text that is all blanks gives an empty text; " 3.1 \r\n" gives "3.1".
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

void syncFile(const std::string& path)
{
    // Reopens the finished file and fsyncs it, so its contents are on disk before the caller goes
    // on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw DbError("cannot open " + path + " to write it to disk");
    const int rc = ::fsync(fd);
    ::close(fd);
    if (rc != 0)
        throw DbError("cannot write " + path + " to disk");
}

void removeWithSideFiles(const std::string& path)
{
    // Failures are collected in ec and ignored; a file that is not there is simply skipped.
    std::error_code ec;
    std::filesystem::remove(path, ec);
    for (const auto& side : sqliteSideFiles(path))
        std::filesystem::remove(side, ec);
}

// The tables without which a file is not an attendance database.
const char* const kAttendanceTables[]
    = {"sql", "USERS", "DEPT", "EMPLOYEE", "CLASS", "RULE", "ONETIM", "MULTIM", "DAYREP"};

} // namespace

std::vector<std::string> sqliteSideFiles(const std::string& path)
{
    return {path + "-wal", path + "-shm", path + "-journal"};
}

void sqliteCopyDatabase(const std::string& source, const std::string& target)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // Both checks run before the try, so the catch below never removes a target that existed
    // beforehand.
    if (!fs::exists(source, ec))
        throw DbError("the database file does not exist: " + source);
    if (fs::exists(target, ec))
        throw DbError("the file exists already: " + target);
    try {
        Handle src(source, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
        {
            Handle dst(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
            sqlite3_backup* b = sqlite3_backup_init(dst.get(), "main", src.get(), "main");
            if (!b)
                throw DbError(sqlite3_errmsg(dst.get()));
            // One step copies every page under one read transaction: the copy
            // is one state of the database whatever other connections write
            // meanwhile. A busy source (a writer checkpointing) is waited for.
            int rc;
            int tries = 0;
            // Retries a busy or locked step up to 400 times, 25 ms apart, which is about 10 s.
            // After that rc is still busy and the copy fails.
            while ((rc = sqlite3_backup_step(b, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED) {
                if (++tries > 400)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
            }
            sqlite3_backup_finish(b);
            if (rc != SQLITE_DONE)
                throw DbError(std::string("backup failed: ") + sqlite3_errstr(rc));
            // A step can end in SQLITE_DONE while the destination still reports an error, so the
            // destination's error code is checked as well.
            if (sqlite3_errcode(dst.get()) != SQLITE_OK)
                throw DbError(sqlite3_errmsg(dst.get()));
            // The copy carries the source's log setting; it is to stand alone.
            dst.exec("PRAGMA journal_mode=DELETE");
            // The quick check passes only when it returns exactly one row, "ok".
            const auto check = dst.column("PRAGMA quick_check");
            if (check.size() != 1 || check.front() != "ok")
                throw DbError("the copy does not read back: " + (check.empty() ? std::string() : check.front()));
        }
        // Runs after the inner scope, where dst has been closed and SQLite has finished writing
        // the file.
        syncFile(target);
    } catch (...) {
        // Removes the partial copy and any -wal, -shm or -journal beside it, then rethrows.
        removeWithSideFiles(target);
        throw;
    }
}

SqliteFileCheck sqliteCheckFile(const std::string& path)
{
    SqliteFileCheck r;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        r.error = "not a file: " + path;
        return r;
    }
    {
        std::ifstream in(path, std::ios::binary);
        char head[16] = {};
        in.read(head, sizeof head);
        // The literal's 15 characters plus its terminating zero make the 16 bytes compared; a
        // shorter file gives false.
        r.sqliteHeader = in.gcount() == 16 && std::memcmp(head, "SQLite format 3", 16) == 0;
    }
    try {
        Handle h(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
        std::set<std::string> tables;
        // Names are uppercased, so that "Dept" counts as DEPT.
        for (const auto& t : h.column("SELECT name FROM sqlite_master WHERE type='table'", 100000))
            tables.insert(upper(t));
        // Set only after the table list was read; an error from a later step leaves readable true
        // and is reported in error.
        r.readable = true;
        // Up to ten messages are joined with "; "; a sound file gives just "ok".
        const auto problems = h.column("PRAGMA integrity_check(10)", 10);
        for (size_t i = 0; i < problems.size(); ++i)
            r.integrity += (i ? "; " : "") + problems[i];
        r.hasVersionTable = tables.count("VERRECORD") > 0;
        for (const char* t : kAttendanceTables)
            if (!tables.count(upper(t)))
                r.missingTables.emplace_back(t);
        if (r.hasVersionTable) {
            // Only the first row is read.
            const auto v = h.column("SELECT Ver FROM VerRecord", 1);
            if (!v.empty())
                r.version = trimmed(v.front());
        }
    } catch (const DbError& e) {
        r.error = e.message();
        if (!r.readable)
            r.integrity.clear();
    }
    return r;
}

void sqliteFoldLog(const std::string& path)
{
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        throw DbError("the database file does not exist: " + path);
    {
        Handle h(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
        h.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        const auto mode = h.column("PRAGMA journal_mode=DELETE");
        if (mode.empty() || upper(mode.front()) != "DELETE")
            throw DbError("the database is still open elsewhere: " + path);
    }
    // A log left empty by the checkpoint holds nothing; one with content
    // means another connection still writes.
    const auto wal = path + "-wal";
    // Checked after the handle has closed. A -wal file that is still there must be empty before it
    // is removed.
    if (std::filesystem::exists(wal, ec)) {
        if (std::filesystem::file_size(wal, ec) != 0)
            throw DbError("the database is still open elsewhere: " + path);
        std::filesystem::remove(wal, ec);
    }
    // The -shm file is removed as well, and a missing one is ignored.
    std::filesystem::remove(path + "-shm", ec);
}

} // namespace horalog::data
