// The sqlite3 tool on a database file, fed statements one at a time: another process that
// takes and holds the file's locks (a shell user's BEGIN IMMEDIATE, a reader's open
// transaction) for as long as a test says.
#pragma once

#include <sys/types.h>

#include <string>

namespace preload_test {

class SqliteShell {
  public:
    explicit SqliteShell(const std::string& db_file);
    // Ends the tool's input (which ends an open transaction with it) and waits for it to exit.
    ~SqliteShell();
    SqliteShell(const SqliteShell&) = delete;
    SqliteShell& operator=(const SqliteShell&) = delete;

    // Runs `sql` and waits (up to kWaitLimit) until the tool has run it: returns what it
    // printed, errors included ("Error: ..."), or "<no answer>" when it did not finish in time.
    std::string Run(const std::string& sql);

  private:
    pid_t pid_ = -1;
    int to_tool_ = -1;
    int from_tool_ = -1;
    int rounds_ = 0;
};

}  // namespace preload_test
