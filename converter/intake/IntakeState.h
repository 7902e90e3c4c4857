#pragma once

// What the intake has taken, kept in SQLite: a row for every file it took, named by its name,
// size, modification time, identity and the SHA-256 of its content, with its outcome. Content
// is taken once: at most one row of a content is "taking" or "done" (a unique index says so).
// The table lives in the records' own database when the records go to SQLite, so that a file's
// records and its row commit in one transaction.

#include "FileStamp.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace orvalo {

enum class IntakeOutcome { Taking, Done, Duplicate, Failed, Abandoned };

[[nodiscard]] std::string_view OutcomeName(IntakeOutcome outcome);

// A file as the intake found it in the inbox.
struct InboxFile {
    std::string name;
    platform::FileStamp stamp;
    std::string sha256; // hexadecimal; empty until read

    // Still the same file, unchanged: same identity, size and modification time.
    [[nodiscard]] bool SameAs(const platform::FileStamp& now) const {
        return now.exists && now.device == stamp.device && now.inode == stamp.inode &&
               now.size == stamp.size && now.modifiedNs == stamp.modifiedNs;
    }
};

struct IntakeRow {
    std::int64_t id = 0;
    InboxFile file;
    IntakeOutcome outcome = IntakeOutcome::Taking;
    std::int64_t records = 0;
    std::string output; // the file output's name, in the output folder
    std::string place;  // where the file goes: "done/NAME", "failed/NAME", ...; empty: removed
    std::string reason; // why it failed
    std::string finishedAt;
    bool recovered = false; // a failure whose content was done later (LastFailures)
};

struct IntakeCounts {
    std::int64_t done = 0;
    std::int64_t records = 0;
    std::int64_t bytes = 0;     // of the files done
    std::string lastFinishedAt; // of any file settled; empty for none
    std::int64_t duplicates = 0;
    std::int64_t failed = 0;
    std::int64_t taking = 0;
};

class StateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class IntakeState {
public:
    // The state in the database `path`, on a connection of its own; made when missing unless
    // `readOnly`. `waiting` is told once a wait for another connection's lock has lasted a
    // second. Throws StateError.
    explicit IntakeState(const std::filesystem::path& path, bool readOnly = false,
                         std::function<void()> waiting = {});
    // The state in `schema` ("main", or a database attached under that name) of a connection
    // the caller owns, made there when missing.
    IntakeState(sqlite3* db, std::string schema);
    ~IntakeState();
    IntakeState(const IntakeState&) = delete;
    IntakeState& operator=(const IntakeState&) = delete;

    // The row of this very file (same name, identity, size and time) whose outcome is settled,
    // when the file is still in the inbox: it was committed but not moved yet.
    [[nodiscard]] std::optional<IntakeRow> Settled(const InboxFile& file);
    // The row that took this content ("taking" or "done").
    [[nodiscard]] std::optional<IntakeRow> Holder(const std::string& sha256);
    [[nodiscard]] std::vector<IntakeRow> Taking();
    // True when no taking or done row names `output`.
    [[nodiscard]] bool OutputFree(const std::string& output);

    // A new row; its id. Throws StateError, also when a taking or done row holds the content.
    std::int64_t Add(const IntakeRow& row);
    void Finish(std::int64_t id, IntakeOutcome outcome, std::int64_t records,
                const std::string& place, const std::string& reason);
    void SetPlace(std::int64_t id, const std::string& place);
    // A transaction around the changes between them: they commit as one.
    void Begin();
    void Commit();
    // Forgets a taking row: the file is taken again from the start.
    void Forget(std::int64_t id);

    [[nodiscard]] IntakeCounts Counts();
    [[nodiscard]] std::vector<IntakeRow> LastFailures(int count);
    // The journal mode of the state's database ("wal", "delete", ...).
    [[nodiscard]] std::string JournalMode();
    // Keeps the state in write-ahead logging, each commit synced: as durable as the rollback
    // journal, at one flush a commit rather than several. For a state of its own database only
    // (attached to another, commits across both need the rollback journal).
    void UseWriteAheadLog();

private:
    void Prepare();
    // The table's name with its schema: "main.intake".
    [[nodiscard]] std::string Table() const { return schema_ + ".intake"; }

    struct Owned;
    std::unique_ptr<Owned> owned_;
    sqlite3* db_ = nullptr;
    std::string schema_;
};

} // namespace orvalo
