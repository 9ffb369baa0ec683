// A fresh root with the prefetch database created (without the maintainer).
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "db_schema.h"
#include "preload/preload.h"
#include "preload_test_root.h"

namespace preload_test {

// Each test gets the member root_ and a database created by SetUp, which fails the test if
// creation does not return 0.
class DbTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(preload::CreateSchema(), 0); }
    std::string DbFile() const { return root_.Path(_dbpath); }

    // Runs the sqlite3 tool on the database and returns its output.
    std::string Sqlite(const std::string& sql) const {
        // The SQL goes inside double quotes on the shell line, and stderr is merged so sqlite
        // errors show up in the returned text. The result is empty if popen fails.
        std::string cmd = "sqlite3 '" + DbFile() + "' \"" + sql + "\" 2>&1";
        std::string out;
        if (FILE* p = popen(cmd.c_str(), "r")) {
            char buf[512];
            while (fgets(buf, sizeof(buf), p) != nullptr) out += buf;
            pclose(p);
        }
        return out;
    }

    PreloadRoot root_;
};

// Zeroes the whole record first, so every field not set here is 0 and mincore_array is null.
inline _file_details Candidate(const std::string& name, int size, int64_t stamp) {
    _file_details rec;
    memset(&rec, 0, sizeof(rec));
    snprintf(rec.file_name, sizeof(rec.file_name), "%s", name.c_str());
    rec.file_size = size;
    rec.file_time_stamp = stamp;
    return rec;
}

// update_file_details takes an array of pointers, so the pointers address the caller's records in
// `rows`.
inline void InsertRows(const char* pkg, std::vector<_file_details>& rows) {
    std::vector<_file_details*> list;
    for (auto& r : rows) list.push_back(&r);
    update_file_details(pkg, list.data(), static_cast<int>(list.size()));
}

}  // namespace preload_test
