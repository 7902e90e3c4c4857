#pragma once

// The SQLite output of the command line: every record that the formatted layout writes, with its
// fields as that layout shows them, in a table `records` beside a table `files` that names each
// converted file. Each file goes in in one transaction: a failure leaves the database as it was
// before that file, and a file the database already holds (same path, size and modification
// time) is refused unless it is to be replaced. A stream (standard input) is stored as
// "-@TIME#DIGEST", the time of the run and a digest of what it held, and never matches another
// input. Files are decoded in parallel; one writer.

#include "CallRecords.h"
#include "NumberPrivacy.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

struct sqlite3;

namespace orvalo {

struct SqliteInput {
    std::string path; // "-": standard input
    int fd = -1;      // an open stream to read instead of the path
    // `fd` is the regular file `path` names, held open by the caller (read from its start):
    // known by its path, size and time as a file is, not as a stream.
    bool fdIsTheFile = false;
};

struct SqliteOutcome {
    std::string input;
    bool succeeded = false;
    bool refused = false; // the database holds the file already, or the caller refused it
    std::string failure;  // why not, with the reason
    std::int64_t records = 0;
    bool abandoned = false; // given up before it was begun (RecordDatabaseHooks::running)
    std::size_t index = 0;  // of the input
};

// What a caller adds to the writing of its files, inside the database's own transactions.
struct RecordDatabaseHooks {
    // Called once the database is open (and again whenever it is reopened), to attach or make
    // what the caller keeps beside the records; throws std::runtime_error to refuse.
    std::function<void(sqlite3*)> opened;
    // Called in each file's transaction once its records are in, before it commits, with the
    // file's index in the inputs: an empty text lets it commit; any other refuses the file with
    // that reason, and nothing of it is kept.
    std::function<std::string(sqlite3*, std::size_t input, const SqliteOutcome&)> beforeCommit;
    // The caller knows its files by their content: one the database holds already under the
    // same path, size and time is not refused.
    bool pathsMayRepeat = false;
    // Looked at before each file is begun: once false, the files not yet begun are abandoned.
    const std::atomic<bool>* running = nullptr;
    // Files are written as their decoding ends, those decoded whole first, rather than in the
    // order of the inputs: a large file holds back no small one decoded beside it. `done` then
    // comes in that order (SqliteOutcome::index tells the input).
    bool writeAsDecoded = false;
};

// Converts `inputs` (of `inputType`) into the database `database`, numbers shown as `privacy`
// asks, made when missing (a link at
// its name is followed), with up to `jobs` files decoded at once. `done` is called once per
// finished file, in input order (unless `hooks.writeAsDecoded`). A database another program is
// writing is waited for, up to two minutes per transaction; `waiting` is called when such a wait
// has lasted over a second.
void WriteRecordDatabase(const std::string& database, const std::vector<SqliteInput>& inputs,
                         std::int32_t inputType, bool replace, unsigned jobs,
                         const std::function<void(const SqliteOutcome&)>& done,
                         const std::function<void()>& waiting = {},
                         const NumberPrivacy& privacy = {}, const RecordDatabaseHooks& hooks = {});

} // namespace orvalo
