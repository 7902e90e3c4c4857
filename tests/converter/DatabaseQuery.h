#pragma once

// What a database the converter wrote holds, read through SQLite.

#include <sqlite3.h>
#include <string>
#include <vector>

// The answer of one SQL query: its rows, their columns joined by "|".
inline std::vector<std::string> Query(const std::string& database, const std::string& sql) {
    sqlite3* db = nullptr;
    std::vector<std::string> rows;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return {"cannot open"};
    }
    sqlite3_exec(
        db, sql.c_str(),
        [](void* out, int columns, char** values, char**) {
            std::string row;
            for (int c = 0; c < columns; ++c)
                row += (c > 0 ? "|" : "") + std::string(values[c] != nullptr ? values[c] : "NULL");
            static_cast<std::vector<std::string>*>(out)->push_back(row);
            return 0;
        },
        &rows, nullptr);
    sqlite3_close(db);
    return rows;
}
