#include "db_statement.h"

#include <string.h>

#include <string>

#include <log/log.h>
#include <platform/root.h>

#include "preload/preload.h"

namespace preload {
namespace {

constexpr char kSourcePath[] = "frameworks/native/cmds/VMPagewarm/dblayer";
// How long a statement waits for another process's lock on the database file.
constexpr int kBusyWaitMs = 2000;

const char* TagOf(DbLog log) {
    return log == DbLog::kPrefetch ? "ANDR-PAGEWARM_DB" : "VADuvova";
}

// The semaphores exist from library load, so no statement can block on an
// uninitialised semaphore before create_database runs.
struct SemaphoreInit {
    SemaphoreInit() {
        sem_init(&mutex, 0, 1);
        sem_init(&rw_lock, 0, 1);
    }
};
SemaphoreInit g_semaphore_init;

// Caller-given queries may read tables and call functions, nothing else: no
// writes, no PRAGMA, no ATTACH (which would create files).
int AllowOnlyReads(void*, int action, const char*, const char*, const char*, const char*) {
    switch (action) {
        case SQLITE_SELECT:
        case SQLITE_READ:
        case SQLITE_FUNCTION:
        case SQLITE_RECURSIVE:
            return SQLITE_OK;
        default:
            return SQLITE_DENY;
    }
}

bool OnlyBlanks(const char* text) {
    if (text == nullptr) return true;
    for (; *text != '\0'; ++text) {
        if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r') return false;
    }
    return true;
}

void SemWait(sem_t* sem) {
    while (sem_wait(sem) != 0) {
    }
}

// Set on the thread whose DbBegin opened the connection's transaction, until its DbCommit:
// that thread holds `mutex` all along, and its statements run under that hold.
thread_local bool t_holds_transaction = false;

// Takes `mutex` for one statement unless this thread's transaction holds it. True when the
// caller took it and must release it.
bool AcquireConnection() {
    if (t_holds_transaction) return false;
    SemWait(&mutex);
    return true;
}

void ReleaseConnection(bool took) {
    if (took) sem_post(&mutex);
}

// Caller holds `mutex` and the connection is open.
bool ExecLocked(const char* sql, DbLog log, int line) {
    if (sqlite3_exec(db_conn, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    LogDbFailure(log, line);
    return false;
}

}  // namespace

void CopyText(char* dest, size_t size, const char* text) {
    if (size == 0) return;
    if (text == nullptr) text = "";
    size_t n = strnlen(text, size - 1);
    memcpy(dest, text, n);
    dest[n] = '\0';
}

void LogDbFailure(DbLog log, int line) {
    const char* reason = db_conn != nullptr ? sqlite3_errmsg(db_conn) : "database not open";
    __android_log_print(ANDROID_LOG_ERROR, TagOf(log), "\n %s:%d: reason:%s", kSourcePath, line,
                        reason);
    __android_log_print(ANDROID_LOG_ERROR, TagOf(log), " \n in error code \n");
}

bool DbOpenLocked() {
    if (db_conn != nullptr) return true;
    std::string path = platform::RootPath(_dbpath);
    sqlite3* handle = nullptr;
    // No SQLITE_OPEN_CREATE: only create_database makes the file, with mode 0600.
    int rc = sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW,
                             nullptr);
    if (rc != SQLITE_OK || handle == nullptr) {
        __android_log_print(
            ANDROID_LOG_ERROR, "ANDR-PAGEWARM_DB",
            "unable to open database at this path=\"%s\" with sql err_msg=%s sql ret code=%d",
            path.c_str(), handle ? sqlite3_errmsg(handle) : "out of memory", rc);
        sqlite3_close(handle);
        return false;
    }
    // Another process reading the file (a debugging shell, a backup) holds its lock for a
    // moment; without a wait a write that meets it fails at once and its rows are lost.
    sqlite3_busy_timeout(handle, kBusyWaitMs);
    db_conn = handle;
    return true;
}

DbStatement::DbStatement(const char* sql, DbLog log, int line) : log_(log), line_(line) {
    Prepare(sql, false);
}

DbStatement::DbStatement(const char* sql, DbLog log, int line, ReadOnly) : log_(log), line_(line) {
    Prepare(sql, true);
}

void DbStatement::Prepare(const char* sql, bool read_only) {
    took_mutex_ = AcquireConnection();
    if (!DbOpenLocked()) {
        failed_ = true;
        return;
    }
    if (sql == nullptr) {
        failed_ = true;
        return;
    }
    const char* tail = nullptr;
    if (read_only) sqlite3_set_authorizer(db_conn, AllowOnlyReads, nullptr);
    int rc = sqlite3_prepare_v2(db_conn, sql, -1, &stmt_, &tail);
    if (read_only) sqlite3_set_authorizer(db_conn, nullptr, nullptr);
    if (rc != SQLITE_OK || stmt_ == nullptr) {
        LogFailure();
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        failed_ = true;
        return;
    }
    if (read_only &&
        (!OnlyBlanks(tail) || !sqlite3_stmt_readonly(stmt_) || sqlite3_column_count(stmt_) == 0 ||
         sqlite3_bind_parameter_count(stmt_) > 1)) {
        __android_log_print(ANDROID_LOG_ERROR, TagOf(log_),
                            "refused query: one read-only statement expected");
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        failed_ = true;
    }
}

DbStatement::~DbStatement() {
    if (stmt_ != nullptr) {
        sqlite3_reset(stmt_);
        sqlite3_finalize(stmt_);
    }
    ReleaseConnection(took_mutex_);
}

void DbStatement::LogFailure() const {
    LogDbFailure(log_, line_);
}

DbStatement& DbStatement::BindAt(int index, const DbValue& value) {
    if (!ok()) return *this;
    int rc = SQLITE_OK;
    switch (value.kind) {
        case DbValue::Kind::kNull:
            rc = sqlite3_bind_null(stmt_, index);
            break;
        case DbValue::Kind::kInt:
            rc = sqlite3_bind_int64(stmt_, index, value.number);
            break;
        case DbValue::Kind::kText:
            rc = sqlite3_bind_text(stmt_, index, static_cast<const char*>(value.data), -1,
                                   SQLITE_TRANSIENT);
            break;
        case DbValue::Kind::kBlob:
            rc = sqlite3_bind_blob(stmt_, index, value.data, value.size, SQLITE_TRANSIENT);
            break;
    }
    if (rc != SQLITE_OK) {
        LogFailure();
        failed_ = true;
    }
    return *this;
}

DbStatement& DbStatement::Bind(std::initializer_list<DbValue> values) {
    int index = 1;
    for (const DbValue& v : values) BindAt(index++, v);
    return *this;
}

bool DbStatement::NextRow() {
    if (!ok() || done_) return false;
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    done_ = true;
    if (rc != SQLITE_DONE) {
        LogFailure();
        failed_ = true;
    }
    return false;
}

bool DbStatement::Run() {
    if (!ok()) return false;
    int rc = sqlite3_step(stmt_);
    done_ = true;
    if (rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
    LogFailure();
    failed_ = true;
    return false;
}

bool DbRun(const char* sql, std::initializer_list<DbValue> values, DbLog log, int line) {
    DbStatement st(sql, log, line);
    return st.Bind(values).Run();
}

int iop_query_exec(const char* sql, std::initializer_list<DbValue> values, DbLog log, int line) {
    DbRun(sql, values, log, line);
    return 0;
}

bool DbExecPlain(const char* sql, DbLog log, int line) {
    bool took = AcquireConnection();
    bool ran = DbOpenLocked() && ExecLocked(sql, log, line);
    ReleaseConnection(took);
    return ran;
}

bool DbBegin(DbLog log, int line) {
    bool took = AcquireConnection();
    bool began = DbOpenLocked() && ExecLocked("BEGIN TRANSACTION;", log, line);
    if (began && took) {
        t_holds_transaction = true;
        return true;
    }
    // Not opened (or nested in this thread's own transaction, whose hold stays as it is).
    ReleaseConnection(took);
    return false;
}

void DbCommit(bool began, DbLog log, int line) {
    // Inside this thread's own transaction a writer that did not open it leaves it to the one
    // that did.
    const bool held = t_holds_transaction;
    if (held && !began) return;
    bool took = AcquireConnection();  // false while this thread's transaction holds it
    // A commit that fails with SQLITE_BUSY keeps the transaction open: its rows stay unseen by
    // other processes, its locks keep them from writing, and every later statement on this
    // shared connection would run inside it (a later BEGIN fails). The transaction ends here
    // instead; the write is lost until the caller's next round writes the rows again. Only
    // this thread wrote into it: other threads' statements waited for `mutex`. Some failures
    // (a full disk, an I/O error) roll back by themselves: nothing is left to end.
    if (DbOpenLocked() && !ExecLocked("COMMIT TRANSACTION;", log, line) && began &&
        sqlite3_get_autocommit(db_conn) == 0) {
        ExecLocked("ROLLBACK TRANSACTION;", log, line);
    }
    t_holds_transaction = false;
    ReleaseConnection(held || took);
}

}  // namespace preload
