/*
 * Wraps SQLite's raw handles so that they are released when their owner goes, and turns failures
 * to prepare, bind, step or execute into SqliteError carrying SQLite's own message. A Statement is
 * prepared on construction, bound, stepped while Step returns true with the columns read between
 * steps, and Reset before it is bound again. It borrows its connection and must be destroyed
 * before that is closed.
 */
#pragma once

// Small owners of SQLite's handles, shared by the jobs that keep data in SQLite.

#include <cstdint>
#include <memory>
#include <sqlite3.h>
#include <stdexcept>
#include <string>

namespace orvalo {

class SqliteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CloseDatabase {
    // sqlite3_close does not close a connection that still has unfinalized statements, so an owner
    // using this is declared before its statements and thus destroyed after them.
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct FinalizeStatement {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

class Statement {
public:
    Statement(sqlite3* db, const std::string& sql)
        : db_(db) {
        sqlite3_stmt* made = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &made, nullptr) != SQLITE_OK)
            throw SqliteError(sqlite3_errmsg(db));
        statement_.reset(made);
    }
    // Parameters count from 1, while the columns of Column and Text count from 0. Binding after a
    // Step without a Reset in between throws.
    Statement& Bind(int index, std::int64_t value) {
        Check(sqlite3_bind_int64(statement_.get(), index, value));
        return *this;
    }
    // The text is not copied: it must stay as it is until the statement has run.
    Statement& Bind(int index, const std::string& text) {
        Check(sqlite3_bind_text(statement_.get(), index, text.data(), static_cast<int>(text.size()),
                                SQLITE_STATIC));
        return *this;
    }
    // Runs the statement; true while it yields rows.
    bool Step() {
        const int rc = sqlite3_step(statement_.get());
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            throw SqliteError(sqlite3_errmsg(db_));
        return false;
    }
    void Reset() {
        // The result only repeats the error of the last step, which Step has already thrown.
        sqlite3_reset(statement_.get());
        sqlite3_clear_bindings(statement_.get());
    }
    [[nodiscard]] std::int64_t Column(int index) const {
        return sqlite3_column_int64(statement_.get(), index);
    }
    [[nodiscard]] std::string Text(int index) const {
        const auto* text = sqlite3_column_text(statement_.get(), index);
        // An SQL NULL reads as an empty string. The length is asked for after the text, so it
        // counts the UTF-8 bytes, embedded zeros included.
        return text == nullptr ? std::string()
                               : std::string(reinterpret_cast<const char*>(text),
                                             static_cast<std::size_t>(
                                                 sqlite3_column_bytes(statement_.get(), index)));
    }

private:
    void Check(int rc) const {
        if (rc != SQLITE_OK)
            throw SqliteError(sqlite3_errmsg(db_));
    }
    sqlite3* db_;
    std::unique_ptr<sqlite3_stmt, FinalizeStatement> statement_;
};

// Runs SQL that yields no rows; throws SqliteError.
inline void Execute(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        // Copied before the message is freed, since the exception needs it afterwards.
        const std::string text = message != nullptr ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        throw SqliteError(text);
    }
}

} // namespace orvalo
