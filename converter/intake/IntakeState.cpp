/*
 * Keeps the intake's table in SQLite and puts each question or change to it as one SQL statement.
 * A row comes in through Add, usually as "taking", and Finish settles it or Forget deletes it;
 * Begin and Commit bind such changes together with others made on the same connection. Both
 * constructors end with a database handle and a schema name, from which every statement is built.
 * Prepare must have made or updated the table before the rows are touched. Database errors leave
 * as StateError, because the work runs inside Guarded.
 */
#include "IntakeState.h"

#include "IntakeLog.h"
#include "SqliteStatement.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace orvalo {

namespace {

// Indexed by the value of IntakeOutcome, so the order must be that of the enumerators. The words
// are also stored in the rows and written out in the SQL below, the unique index included:
// changing one here would leave existing rows unmatched.
constexpr std::string_view OutcomeNames[] = {"taking", "done", "duplicate", "failed", "abandoned"};

// The reverse of OutcomeName, by a search of the same array. A word it does not know reads as
// Abandoned, which holds no content and is left out of the tallies.
IntakeOutcome OutcomeNamed(const std::string& name) {
    for (std::size_t i = 0; i < std::size(OutcomeNames); ++i) {
        if (OutcomeNames[i] == name)
            return static_cast<IntakeOutcome>(i);
    }
    return IntakeOutcome::Abandoned;
}

std::string Now() {
    return UtcTimeText();
}

// The layout of the state's table, kept in the database's user_version.
constexpr std::int64_t SchemaVersion = 1;

// ReadRows takes these by position, so a column moved or added here must be moved or added there
// too. ctime_ns is left out: Settled compares it inside the SQL, and the rows handed back do not
// carry it.
constexpr const char* Columns = "id, name, size, mtime_ns, device, inode, sha256, outcome, "
                                "records, output, place, reason, finished_at";

std::vector<IntakeRow> ReadRows(Statement& query) {
    std::vector<IntakeRow> rows;
    while (query.Step()) {
        IntakeRow row;
        row.id = query.Column(0);
        row.file.name = query.Text(1);
        // The table has no columns for these two, so they are set alike for every row read.
        row.file.stamp.exists = true;
        row.file.stamp.regular = true;
        row.file.stamp.size = query.Column(2);
        row.file.stamp.modifiedNs = query.Column(3);
        // SQLite integers are signed 64-bit. Identities are cast on the way in and back here, and
        // the round trip keeps every bit: an inode of 2^63 is stored as -2^63 and comes back as
        // 2^63.
        row.file.stamp.device = static_cast<std::uint64_t>(query.Column(4));
        row.file.stamp.inode = static_cast<std::uint64_t>(query.Column(5));
        row.file.sha256 = query.Text(6);
        row.outcome = OutcomeNamed(query.Text(7));
        row.records = query.Column(8);
        row.output = query.Text(9);
        row.place = query.Text(10);
        row.reason = query.Text(11);
        row.finishedAt = query.Text(12);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Runs `work` and gives back its result, if it has one, turning SqliteError into the StateError
// that the header promises. Other exceptions pass through unchanged.
template <typename Work>
auto Guarded(Work work) {
    try {
        return work();
    } catch (const SqliteError& error) {
        throw StateError(error.what());
    }
}

} // namespace

std::string_view OutcomeName(IntakeOutcome outcome) {
    return OutcomeNames[static_cast<std::size_t>(outcome)];
}

// What goes with a connection this class opened itself; for a borrowed connection there is none.
// SQLite keeps a raw pointer to it for Busy, so it must stay at one address while the connection
// is open, hence the allocation of its own.
struct IntakeState::Owned {
    // Waits for another connection's lock up to ten minutes, telling of it after a second.
    static int Busy(void* self, int attempts) {
        auto& owned = *static_cast<Owned*>(self);
        const auto now = std::chrono::steady_clock::now();
        // SQLite counts the earlier calls for the same lock, so 0 marks a new wait: the clock
        // starts afresh and `waiting` may be told once more.
        if (attempts == 0) {
            owned.waitStarted = now;
            owned.told = false;
        }
        const auto waited = now - owned.waitStarted;
        // Returning 0 ends the retries, and the statement that met the lock fails as busy;
        // returning 1 has SQLite try again.
        if (waited >= std::chrono::minutes(10))
            return 0;
        if (waited >= std::chrono::seconds(1) && !owned.told) {
            owned.told = true;
            if (owned.waiting)
                owned.waiting();
        }
        // Short locks are retried quickly: ten sleeps of 5 ms make 50 ms, then come sleeps of 50
        // ms. The one-second notice therefore falls at about the thirtieth call.
        std::this_thread::sleep_for(std::chrono::milliseconds(attempts < 10 ? 5 : 50));
        return 1;
    }

    std::function<void()> waiting;
    std::chrono::steady_clock::time_point waitStarted;
    bool told = false;
    // Declared last so that it is destroyed first: the connection closes while the fields Busy
    // uses still exist.
    std::unique_ptr<sqlite3, CloseDatabase> db;
};

IntakeState::IntakeState(const std::filesystem::path& path, bool readOnly,
                         std::function<void()> waiting)
    : owned_(std::make_unique<Owned>())
    , schema_("main") {
    sqlite3* made = nullptr;
    const int rc = sqlite3_open_v2(
        path.c_str(), &made,
        readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // SQLite usually hands back a handle even when opening fails, and it must be closed all the
    // same. So it is owned before the result is looked at; its message is still readable below.
    owned_->db.reset(made);
    if (rc != SQLITE_OK)
        throw StateError("cannot open \"" + path.string() +
                         "\": " + (made != nullptr ? sqlite3_errmsg(made) : "no memory"));
    db_ = made;
    // Another connection of the intake (the records' writer) may hold the database for the
    // length of a file's transaction.
    owned_->waiting = std::move(waiting);
    // Set before Prepare, whose own statements may already meet another connection's lock.
    sqlite3_busy_handler(db_, &Owned::Busy, owned_.get());
    if (!readOnly)
        Prepare();
}

// Borrows the connection: it is not closed here and must outlive this object. No busy handler is
// installed either, so waiting for locks stays as the caller set it.
IntakeState::IntakeState(sqlite3* db, std::string schema)
    : db_(db)
    , schema_(std::move(schema)) {
    Prepare();
}

// Defined here because Owned is an incomplete type in the header, and unique_ptr needs the whole
// type to delete it.
IntakeState::~IntakeState() = default;

// Runs at every writable opening, so each step must do no harm when repeated.
void IntakeState::Prepare() {
    Guarded([&] {
        Statement version(db_, "PRAGMA " + schema_ + ".user_version");
        // Comes before any change, so a newer layout is left untouched. A new database has
        // user_version 0 and passes.
        if (version.Step() && version.Column(0) > SchemaVersion)
            throw SqliteError("its state was made by a newer orvalo (version " +
                              std::to_string(version.Column(0)) +
                              "): run that one, or give this one another --state");
        Execute(db_, "CREATE TABLE IF NOT EXISTS " + Table() +
                         " (id INTEGER PRIMARY KEY, name TEXT NOT NULL, size INTEGER, "
                         "mtime_ns INTEGER, device INTEGER, inode INTEGER, sha256 TEXT, "
                         "outcome TEXT NOT NULL, records INTEGER, output TEXT, place TEXT, "
                         "reason TEXT, taken_at TEXT, finished_at TEXT)");
        // The heart of exactly once: a content is taken by one row at most.
        Execute(db_, "CREATE UNIQUE INDEX IF NOT EXISTS " + schema_ +
                         ".intake_once ON intake (sha256) WHERE outcome IN ('taking', 'done')");
        // Settled looks rows up by name.
        Execute(db_, "CREATE INDEX IF NOT EXISTS " + schema_ + ".intake_by_name ON intake (name)");
        // Each new output's name is looked for: without an index, once over every row.
        Execute(db_, "CREATE INDEX IF NOT EXISTS " + schema_ +
                         ".intake_by_output ON intake (output) WHERE output != ''");
        // The inode's change time, which every rename sets: a file moved back into the inbox is
        // not the file a committed row left there.
        bool haveChanged = false;
        // SQLite has no "ADD COLUMN IF NOT EXISTS", so the columns are listed first; field 1 of
        // table_info is the column's name. The CREATE TABLE above does not name ctime_ns, so a new
        // table gets it here as well. Rows older than the column hold NULL, which Settled accepts.
        for (Statement columns(db_, "PRAGMA " + schema_ + ".table_info(intake)"); columns.Step();)
            haveChanged = haveChanged || columns.Text(1) == "ctime_ns";
        if (!haveChanged)
            Execute(db_, "ALTER TABLE " + Table() + " ADD COLUMN ctime_ns INTEGER");
        Execute(db_, "PRAGMA " + schema_ + ".user_version = " + std::to_string(SchemaVersion));
    });
}

// Compares no content hash, so the file need not be read first. "taking" and "abandoned" rows do
// not count as settled; of several matches the newest row wins.
std::optional<IntakeRow> IntakeState::Settled(const InboxFile& file) {
    return Guarded([&]() -> std::optional<IntakeRow> {
        Statement query(db_, std::string("SELECT ") + Columns + " FROM " + Table() +
                                 " WHERE name = ? AND inode = ? AND device = ? AND size = ? AND "
                                 "mtime_ns = ? AND (ctime_ns IS NULL OR ctime_ns = ?) AND "
                                 "outcome IN ('done', 'duplicate', 'failed') "
                                 "ORDER BY id DESC LIMIT 1");
        query.Bind(1, file.name)
            .Bind(2, static_cast<std::int64_t>(file.stamp.inode))
            .Bind(3, static_cast<std::int64_t>(file.stamp.device))
            .Bind(4, file.stamp.size)
            .Bind(5, file.stamp.modifiedNs)
            .Bind(6, file.stamp.changedNs);
        std::vector<IntakeRow> rows = ReadRows(query);
        if (rows.empty())
            return std::nullopt;
        return std::move(rows.front());
    });
}

// The unique index allows one such row per content, so no order or limit is needed.
std::optional<IntakeRow> IntakeState::Holder(const std::string& sha256) {
    return Guarded([&]() -> std::optional<IntakeRow> {
        Statement query(db_, std::string("SELECT ") + Columns + " FROM " + Table() +
                                 " WHERE sha256 = ? AND outcome IN ('taking', 'done')");
        query.Bind(1, sha256);
        std::vector<IntakeRow> rows = ReadRows(query);
        if (rows.empty())
            return std::nullopt;
        return std::move(rows.front());
    });
}

// Oldest first: rows added as "taking" that neither Finish nor Forget has dealt with.
std::vector<IntakeRow> IntakeState::Taking() {
    return Guarded([&] {
        Statement query(db_, std::string("SELECT ") + Columns + " FROM " + Table() +
                                 " WHERE outcome = 'taking' ORDER BY id");
        return ReadRows(query);
    });
}

// The test for a non-empty output repeats the condition of the index intake_by_output: SQLite uses
// a partial index only when the query implies its condition. It also makes an empty name count as
// free.
bool IntakeState::OutputFree(const std::string& output) {
    return Guarded([&] {
        Statement query(db_, "SELECT 1 FROM " + Table() +
                                 " WHERE output = ? AND output != '' AND outcome IN ('taking', "
                                 "'done') LIMIT 1");
        query.Bind(1, output);
        return !query.Step();
    });
}

// The row's id, finishedAt and recovered are ignored: SQLite gives the id, and the times are set
// here.
std::int64_t IntakeState::Add(const IntakeRow& row) {
    return Guarded([&] {
        const std::string now = Now();
        Statement insert(db_, "INSERT INTO " + Table() +
                                  " (name, size, mtime_ns, device, inode, sha256, outcome, "
                                  "records, output, place, reason, taken_at, finished_at, "
                                  "ctime_ns) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        const std::string outcome(OutcomeName(row.outcome));
        // A row added already settled, such as a duplicate, finishes at the moment it is taken; a
        // "taking" row gets its time from Finish.
        const std::string finished = row.outcome == IntakeOutcome::Taking ? std::string() : now;
        insert.Bind(1, row.file.name)
            .Bind(2, row.file.stamp.size)
            .Bind(3, row.file.stamp.modifiedNs)
            .Bind(4, static_cast<std::int64_t>(row.file.stamp.device))
            .Bind(5, static_cast<std::int64_t>(row.file.stamp.inode))
            .Bind(6, row.file.sha256)
            .Bind(7, outcome)
            .Bind(8, row.records)
            .Bind(9, row.output)
            .Bind(10, row.place)
            .Bind(11, row.reason)
            .Bind(12, now)
            .Bind(13, finished)
            .Bind(14, row.file.stamp.changedNs);
        insert.Step();
        // The last row id belongs to the connection, so it is read before anything else can insert
        // on it.
        return static_cast<std::int64_t>(sqlite3_last_insert_rowid(db_));
    });
}

// IMMEDIATE takes the write lock at once, so a wait for another writer happens here. A plain BEGIN
// would ask for it at the first write, where SQLite may refuse as busy after work has been done.
void IntakeState::Begin() {
    Guarded([&] { Execute(db_, "BEGIN IMMEDIATE"); });
}

void IntakeState::Commit() {
    Guarded([&] {
        try {
            Execute(db_, "COMMIT");
        } catch (const SqliteError&) {
            // A failed COMMIT can leave the transaction open, and the next Begin would then fail.
            // The rollback's own result is ignored, since the commit's error is the one to report.
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    });
}

// Any outcome but "taking" and "done" takes the row out of the unique index, so the same content
// can be taken again, and its output name becomes free. An id without a row changes nothing.
void IntakeState::Finish(std::int64_t id, IntakeOutcome outcome, std::int64_t records,
                         const std::string& place, const std::string& reason) {
    Guarded([&] {
        const std::string name(OutcomeName(outcome));
        const std::string now = Now();
        Statement update(db_, "UPDATE " + Table() +
                                  " SET outcome = ?, records = ?, place = ?, reason = ?, "
                                  "finished_at = ? WHERE id = ?");
        update.Bind(1, name)
            .Bind(2, records)
            .Bind(3, place)
            .Bind(4, reason)
            .Bind(5, now)
            .Bind(6, id);
        update.Step();
    });
}

void IntakeState::SetPlace(std::int64_t id, const std::string& place) {
    Guarded([&] {
        Statement update(db_, "UPDATE " + Table() + " SET place = ? WHERE id = ?");
        update.Bind(1, place).Bind(2, id).Step();
    });
}

// The test of the outcome protects history: a settled row stays even if its id is passed.
void IntakeState::Forget(std::int64_t id) {
    Guarded([&] {
        Statement remove(db_, "DELETE FROM " + Table() + " WHERE id = ? AND outcome = 'taking'");
        remove.Bind(1, id).Step();
    });
}

// One result row comes per outcome present; outcomes without rows keep the zeros of IntakeCounts.
// total() gives 0 where sum() would give NULL.
IntakeCounts IntakeState::Counts() {
    return Guarded([&] {
        IntakeCounts counts;
        Statement query(db_, "SELECT outcome, count(*), total(records), total(size), "
                             "max(finished_at) FROM " +
                                 Table() + " GROUP BY outcome");
        while (query.Step()) {
            const IntakeOutcome outcome = OutcomeNamed(query.Text(0));
            const std::int64_t count = query.Column(1);
            // Times are compared as text, so their format must sort in order of time. Abandoned
            // rows count here, though they have no tally of their own.
            if (outcome != IntakeOutcome::Taking && query.Text(4) > counts.lastFinishedAt)
                counts.lastFinishedAt = query.Text(4);
            // Records and bytes come from this group alone: with files of 100 and 200 bytes done
            // and a 200-byte duplicate, bytes is 300 and duplicates is 1.
            if (outcome == IntakeOutcome::Done) {
                counts.done = count;
                counts.records = query.Column(2);
                counts.bytes = query.Column(3);
            } else if (outcome == IntakeOutcome::Duplicate) {
                counts.duplicates = count;
            } else if (outcome == IntakeOutcome::Failed) {
                counts.failed = count;
            } else if (outcome == IntakeOutcome::Taking) {
                counts.taking = count;
            }
        }
        return counts;
    });
}

// Newest first. A count of 0 gives none, while SQLite takes a negative LIMIT as no limit.
std::vector<IntakeRow> IntakeState::LastFailures(int count) {
    return Guarded([&] {
        Statement query(db_, std::string("SELECT ") + Columns + " FROM " + Table() +
                                 " WHERE outcome = 'failed' ORDER BY id DESC LIMIT ?");
        query.Bind(1, static_cast<std::int64_t>(count));
        std::vector<IntakeRow> rows = ReadRows(query);
        for (IntakeRow& row : rows) {
            // Only a later row recovers a failure: for a failed row 4, the same content done in
            // row 9 counts, but done in row 2 does not.
            Statement later(db_, "SELECT 1 FROM " + Table() +
                                     " WHERE sha256 = ? AND outcome = 'done' AND id > ?");
            later.Bind(1, row.file.sha256).Bind(2, row.id);
            row.recovered = later.Step();
        }
        return rows;
    });
}

// Call it outside Begin and Commit: SQLite does not change either setting within a transaction.
// The WAL mode stays with the database file, while synchronous holds for this connection only.
void IntakeState::UseWriteAheadLog() {
    Guarded([&] {
        Statement mode(db_, "PRAGMA " + schema_ + ".journal_mode = WAL");
        mode.Step();
        Execute(db_, "PRAGMA " + schema_ + ".synchronous = FULL");
    });
}

std::string IntakeState::JournalMode() {
    return Guarded([&] {
        Statement query(db_, "PRAGMA " + schema_ + ".journal_mode");
        return query.Step() ? query.Text(0) : std::string();
    });
}

} // namespace orvalo
