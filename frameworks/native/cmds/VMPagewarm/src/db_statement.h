// The one way libpreload talks to SQLite: a statement that holds the
// connection semaphore `mutex` for its whole life (or runs inside its own
// thread's transaction, which holds it), opens the shared connection on first
// use, and takes every outside value as a bound parameter. Failures are logged
// with the source line of the operation and turn into "no rows" or "nothing
// changed"; callers carry on.
#pragma once

#include <sqlite3.h>
#include <stddef.h>
#include <stdint.h>

#include <initializer_list>

namespace preload {

// Picks the log tag: the prefetch tables or the app-usage tables.
enum class DbLog { kPrefetch, kUsage };

// One bound value: NULL, an integer, a text or a blob (copied by SQLite).
struct DbValue {
    enum class Kind { kNull, kInt, kText, kBlob } kind;
    int64_t number = 0;
    const void* data = nullptr;
    int size = 0;

    DbValue() : kind(Kind::kNull) {}
    DbValue(int v) : kind(Kind::kInt), number(v) {}
    DbValue(int64_t v) : kind(Kind::kInt), number(v) {}
    // A NULL text binds SQL NULL.
    DbValue(const char* text) : kind(text ? Kind::kText : Kind::kNull), data(text) {}
    static DbValue Blob(const void* bytes, int len) {
        DbValue v;
        if (bytes != nullptr && len > 0) {
            v.kind = Kind::kBlob;
            v.data = bytes;
            v.size = len;
        }
        return v;
    }
};

class DbStatement {
  public:
    // Takes `mutex` (unless this thread's transaction holds it), opens the connection if
    // needed and prepares `sql`.
    // `line` names the calling operation in failure logs.
    DbStatement(const char* sql, DbLog log, int line);
    // The same for a caller-given query: refused (logged, no rows) unless it is
    // exactly one statement that only reads, with at most one parameter.
    enum class ReadOnly { kYes };
    DbStatement(const char* sql, DbLog log, int line, ReadOnly);
    // Finalizes and releases `mutex` if it took it.
    ~DbStatement();
    DbStatement(const DbStatement&) = delete;
    DbStatement& operator=(const DbStatement&) = delete;

    bool ok() const { return stmt_ != nullptr && !failed_; }
    // Binds values to parameters 1..n in order.
    DbStatement& Bind(std::initializer_list<DbValue> values);
    DbStatement& BindAt(int index, const DbValue& value);
    // Steps once: true while a row is available.
    bool NextRow();
    // Steps an update once: true when it completed.
    bool Run();

    int Int(int column) const { return sqlite3_column_int(stmt_, column); }
    int64_t Int64(int column) const { return sqlite3_column_int64(stmt_, column); }
    bool IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
    // NULL when the column is NULL.
    const char* Text(int column) const {
        return reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    }
    const void* Blob(int column) const { return sqlite3_column_blob(stmt_, column); }
    int Bytes(int column) const { return sqlite3_column_bytes(stmt_, column); }
    sqlite3_stmt* raw() const { return stmt_; }

    // Logs a failure of this statement in the source-location format.
    void LogFailure() const;

  private:
    void Prepare(const char* sql, bool read_only);

    sqlite3_stmt* stmt_ = nullptr;
    DbLog log_;
    int line_;
    bool failed_ = false;
    bool done_ = false;
    bool took_mutex_ = false;
};

// Runs one statement once with bound values (updates and deletes). A failure
// is logged; true when the statement completed.
bool DbRun(const char* sql, std::initializer_list<DbValue> values, DbLog log, int line);
// The same, for callers that carry on whatever happened: always 0.
int iop_query_exec(const char* sql, std::initializer_list<DbValue> values, DbLog log, int line);

// Runs a statement text without parameters under `mutex`. A failure is logged;
// true when the statement ran.
bool DbExecPlain(const char* sql, DbLog log, int line);

// Runs "BEGIN TRANSACTION;" and, when it opened the transaction (true), keeps
// `mutex` held by this thread until its DbCommit: the connection is shared, so
// a statement of another thread would otherwise run inside this transaction and
// be committed or rolled back with it. This thread's own statements meanwhile
// run under that hold. False (logged) when it did not open one; nothing is held.
bool DbBegin(DbLog log, int line);

// Runs "COMMIT TRANSACTION;". A failed commit (another process's lock held
// past the busy wait, a full disk) is logged and, when `began` says the
// caller's DbBegin opened the transaction and it is still open, rolled back:
// the transaction's writes, which are this thread's alone, are dropped and the
// connection is out of it. Then `mutex` is released. A transaction the caller
// did not open is left to the caller that did.
void DbCommit(bool began, DbLog log, int line);

// Opens db_conn if it is closed. Caller holds `mutex`. False when it cannot.
bool DbOpenLocked();

// Logs "\n <source>:<line>: reason:<message>" and " \n in error code \n".
void LogDbFailure(DbLog log, int line);

// Copies at most size - 1 bytes of `text` (NULL: empty) and terminates.
void CopyText(char* dest, size_t size, const char* text);

}  // namespace preload
