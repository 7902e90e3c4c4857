#include "SqliteOutput.h"

#include "RecordLines.h"
#include "RecordRows.h"
#include "SqliteStatement.h"
#include "StagedFile.h"
#include "UniqueFd.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <sqlite3.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <thread>

namespace orvalo {

namespace {

// Another connection's transaction is waited for this long before a write gives up.
constexpr std::chrono::seconds LockPatience{120};
// A wait longer than this is told.
constexpr std::chrono::seconds LockWaitTold{1};

class Database {
public:
    // `waiting` is called once when a wait for another writer's lock has lasted over a second.
    Database(const std::string& path, std::function<void()> waiting,
             const RecordDatabaseHooks& hooks)
        : waiting_(std::move(waiting)) {
        sqlite3* made = nullptr;
        // A link at the name leads to the database, as it leads the text outputs to their file.
        const int rc = sqlite3_open_v2(platform::FollowLinks(path).c_str(), &made,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        db_.reset(made);
        if (rc != SQLITE_OK)
            throw SqliteError(made != nullptr ? sqlite3_errmsg(made) : "cannot open");
        sqlite3_busy_handler(made, &Database::Busy, this);
        Exec("PRAGMA foreign_keys = ON");
        // Room for a file's pages in memory, so that a transaction rarely spills to the journal
        // before it commits.
        Exec("PRAGMA cache_size = -16384");
        Exec("CREATE TABLE IF NOT EXISTS files (id INTEGER PRIMARY KEY, path TEXT, size INTEGER, "
             "mtime INTEGER, blocks INTEGER, converted_at TEXT)");
        std::string records =
            "CREATE TABLE IF NOT EXISTS records (file_id INTEGER REFERENCES files, "
            "block INTEGER, record INTEGER";
        for (std::size_t f = 1; f <= FieldCount; ++f)
            records += ", f" + std::to_string(f) + " TEXT";
        Exec(records + ")");
        Exec("CREATE INDEX IF NOT EXISTS records_by_place ON records (file_id, block, record)");
        if (hooks.opened)
            hooks.opened(made);
    }
    void Exec(const std::string& sql) { Execute(db_.get(), sql); }
    [[nodiscard]] sqlite3* Get() const { return db_.get(); }
    [[nodiscard]] std::int64_t LastId() const { return sqlite3_last_insert_rowid(db_.get()); }

private:
    // SQLite asks whether to try again while another connection holds the lock.
    static int Busy(void* self, int attempts) {
        auto& db = *static_cast<Database*>(self);
        const auto now = std::chrono::steady_clock::now();
        if (attempts == 0)
            db.waitStarted_ = now;
        const auto waited = now - db.waitStarted_;
        if (waited >= LockPatience)
            return 0;
        if (waited >= LockWaitTold && !db.told_) {
            db.told_ = true;
            if (db.waiting_)
                db.waiting_();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(attempts < 10 ? 5 : 50));
        return 1;
    }

    std::unique_ptr<sqlite3, CloseDatabase> db_;
    std::function<void()> waiting_;
    std::chrono::steady_clock::time_point waitStarted_;
    bool told_ = false;
};

// ---- Decoding, one file at a time per worker, handed to the writer in batches ----

// What a file is known by in the table `files`.
struct FileIdentity {
    std::int64_t size = 0;
    std::int64_t mtime = 0;
    bool stream = false; // not a regular file: a pipe, a terminal
};

// A stream is known by what it held, once it is read whole: its length and a digest.
struct StreamContents {
    std::int64_t bytes = 0;
    std::uint64_t digest = 0xcbf29ce484222325ULL; // FNV-1a, 64 bits

    void Add(const std::uint8_t* data, std::size_t size) {
        bytes += static_cast<std::int64_t>(size);
        for (std::size_t i = 0; i < size; ++i)
            digest = (digest ^ data[i]) * 0x100000001b3ULL;
    }
};

struct Row {
    std::int64_t block;
    int record;
    FormattedRow fields;
};
using Batch = std::vector<Row>;
constexpr std::size_t RowsPerBatch = 4096;
constexpr std::size_t BatchesAhead = 4; // per file: what memory may hold before the writer

class DecodedFile {
public:
    // The worker's side. False once the writer has given up on the file.
    bool Push(Batch batch) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock,
                      [&] { return !bounded_ || batches_.size() < BatchesAhead || abandoned_; });
        if (abandoned_)
            return false;
        batches_.push_back(std::move(batch));
        changed_.notify_all();
        return true;
    }
    void Finish(std::string failure, std::int64_t blocks, StreamContents contents = {}) {
        const std::lock_guard lock(mutex_);
        failure_ = std::move(failure);
        blocks_ = blocks;
        contents_ = contents;
        finished_ = true;
        changed_.notify_all();
    }
    // The writer's side: the next batch, or nothing when the file is done.
    std::optional<Batch> Pop() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !batches_.empty() || finished_; });
        if (batches_.empty())
            return std::nullopt;
        Batch batch = std::move(batches_.front());
        batches_.pop_front();
        changed_.notify_all();
        return batch;
    }
    // Takes the whole file without waiting for the writer (when no thread decodes beside it).
    void Unbound() { bounded_ = false; }
    void Abandon() {
        const std::lock_guard lock(mutex_);
        abandoned_ = true;
        batches_.clear();
        changed_.notify_all();
    }
    enum class Progress { NotBegun, Decoding, WaitingForWriter, Decoded };
    [[nodiscard]] Progress State() {
        const std::lock_guard lock(mutex_);
        if (finished_ || abandoned_)
            return Progress::Decoded;
        if (!identified_)
            return Progress::NotBegun;
        return bounded_ && batches_.size() >= BatchesAhead ? Progress::WaitingForWriter
                                                           : Progress::Decoding;
    }

    // Once Pop returned nothing.
    [[nodiscard]] const std::string& Failure() const { return failure_; }
    [[nodiscard]] std::int64_t Blocks() const { return blocks_; }
    [[nodiscard]] const StreamContents& Contents() const { return contents_; }

    // The file's identity as the worker found it, known before its first batch.
    void SetIdentity(FileIdentity identity) {
        const std::lock_guard lock(mutex_);
        identity_ = identity;
        identified_ = true;
        changed_.notify_all();
    }
    FileIdentity Identity() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return identified_ || finished_; });
        return identity_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Batch> batches_;
    bool finished_ = false;
    bool abandoned_ = false;
    bool bounded_ = true;
    bool identified_ = false;
    std::string failure_;
    std::int64_t blocks_ = 0;
    FileIdentity identity_;
    StreamContents contents_;
};

void Decode(const SqliteInput& input, std::int32_t inputType, const NumberPrivacy& privacy,
            DecodedFile& file) {
    NumberHider hider(privacy);
    platform::UniqueFd own;
    int fd = input.fd;
    if (fd < 0) {
        std::string failure;
        own = platform::OpenRegularFile(input.path, failure);
        if (!own.IsOpen()) {
            file.Finish(failure, 0);
            return;
        }
        fd = own.Get();
    }
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    // Standard input is a stream even when a file was put there: it has no name to know it by.
    const bool stream = (input.fd >= 0 && !input.fdIsTheFile) || !regular;
    file.SetIdentity(stream ? FileIdentity{0, 0, true}
                            : FileIdentity{info.st_size, info.st_mtime, false});
    StreamContents contents;
    const ConversionMode mode = MakeMode(inputType, BinaryOutput); // the table of the input
    constexpr std::size_t BlocksPerRead = 64;
    std::vector<std::uint8_t> buffer(BlocksPerRead * BlockSize);
    Batch batch;
    batch.reserve(RowsPerBatch);
    std::int64_t block = 0;
    for (;;) {
        const long long got = platform::ReadFully(fd, buffer.data(), buffer.size());
        if (got < 0) {
            file.Finish("cannot read input \"" + input.path + "\": " + std::strerror(errno), block);
            return;
        }
        if (stream)
            contents.Add(buffer.data(), static_cast<std::size_t>(got));
        const std::size_t whole = static_cast<std::size_t>(got) / BlockSize;
        for (std::size_t b = 0; b < whole; ++b, ++block) {
            const CallRecordBlock view{
                std::span<std::uint8_t, BlockSize>(buffer.data() + b * BlockSize, BlockSize)};
            if (inputType == AlcatelEbcdic)
                TranslateBlock(view, mode);
            hider.ApplyToBlocks(view.bytes.data(), 1);
            for (std::size_t r = 0; r < RecordsPerBlock; ++r) {
                auto fields = FormattedFields(view.Record(r));
                if (!fields)
                    continue;
                for (std::string& field : *fields)
                    field = Utf8FromCp1251(field);
                batch.push_back({block + 1, static_cast<int>(r) + 1, std::move(*fields)});
                if (batch.size() == RowsPerBatch) {
                    if (!file.Push(std::move(batch)))
                        return;
                    batch = {};
                    batch.reserve(RowsPerBatch);
                }
            }
        }
        if (static_cast<std::size_t>(got) < buffer.size())
            break;
    }
    if (!batch.empty() && !file.Push(std::move(batch)))
        return;
    file.Finish({}, block, contents);
}

std::string TimeText(std::time_t now) {
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// A stream's name of its own: "-", the time of the run and the digest of what it held, so that
// it never matches another input.
std::string StreamName(const std::string& runTime, const StreamContents& contents) {
    char digest[17];
    std::snprintf(digest, sizeof digest, "%016llx",
                  static_cast<unsigned long long>(contents.digest));
    return "-@" + runTime + "#" + digest;
}

std::string StoredPath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

// The input's own failure (reading it), as opposed to the database's.
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes one decoded file in one transaction; the number of records, or a failure.
SqliteOutcome WriteFile(Database& db, const std::string& database, const SqliteInput& input,
                        std::size_t index, DecodedFile& file, bool replace,
                        const RecordDatabaseHooks& hooks) {
    SqliteOutcome outcome;
    outcome.input = input.path;
    outcome.index = index;
    bool open = false;
    try {
        const FileIdentity identity = file.Identity();
        const std::time_t now = std::time(nullptr);
        const std::string runTime = TimeText(now);
        db.Exec("BEGIN IMMEDIATE");
        open = true;
        // A stream is never the same input as one before it: only a file is looked for.
        const std::string path = identity.stream ? "-" : StoredPath(input.path);
        std::vector<std::int64_t> ids;
        if (!identity.stream && !hooks.pathsMayRepeat) {
            Statement existing(db.Get(),
                               "SELECT id FROM files WHERE path = ? AND size = ? AND mtime = ?");
            existing.Bind(1, path).Bind(2, identity.size).Bind(3, identity.mtime);
            while (existing.Step())
                ids.push_back(existing.Column(0));
        }
        if (!ids.empty() && !replace) {
            db.Exec("ROLLBACK");
            file.Abandon();
            outcome.refused = true;
            outcome.failure =
                "the database already holds \"" + input.path + "\" (give --replace to replace it)";
            return outcome;
        }
        for (const std::int64_t id : ids) {
            Statement records(db.Get(), "DELETE FROM records WHERE file_id = ?");
            records.Bind(1, id).Step();
            Statement files(db.Get(), "DELETE FROM files WHERE id = ?");
            files.Bind(1, id).Step();
        }
        Statement addFile(db.Get(), "INSERT INTO files (path, size, mtime, blocks, converted_at) "
                                    "VALUES (?, ?, ?, 0, ?)");
        addFile.Bind(1, path)
            .Bind(2, identity.size)
            .Bind(3, identity.stream ? static_cast<std::int64_t>(now) : identity.mtime)
            .Bind(4, runTime)
            .Step();
        const std::int64_t id = db.LastId();
        std::string sql = "INSERT INTO records VALUES (?, ?, ?";
        for (std::size_t f = 0; f < FieldCount; ++f)
            sql += ", ?";
        Statement addRecord(db.Get(), sql + ")");
        while (std::optional<Batch> batch = file.Pop()) {
            for (const Row& row : *batch) {
                addRecord.Bind(1, id).Bind(2, row.block).Bind(3, row.record);
                for (std::size_t f = 0; f < FieldCount; ++f)
                    addRecord.Bind(static_cast<int>(f) + 4, row.fields[f]);
                addRecord.Step();
                addRecord.Reset();
                ++outcome.records;
            }
        }
        if (!file.Failure().empty())
            throw InputError(file.Failure());
        Statement blocks(db.Get(), "UPDATE files SET blocks = ? WHERE id = ?");
        blocks.Bind(1, file.Blocks()).Bind(2, id).Step();
        if (identity.stream) {
            const std::string name = StreamName(runTime, file.Contents());
            Statement named(db.Get(), "UPDATE files SET path = ?, size = ? WHERE id = ?");
            named.Bind(1, name).Bind(2, file.Contents().bytes).Bind(3, id).Step();
        }
        if (hooks.beforeCommit) {
            if (std::string refusal = hooks.beforeCommit(db.Get(), index, outcome);
                !refusal.empty()) {
                db.Exec("ROLLBACK");
                outcome.refused = true;
                outcome.failure = std::move(refusal);
                outcome.records = 0;
                return outcome;
            }
        }
        db.Exec("COMMIT");
        outcome.succeeded = true;
    } catch (const std::runtime_error& error) {
        file.Abandon();
        if (open)
            sqlite3_exec(db.Get(), "ROLLBACK", nullptr, nullptr, nullptr);
        outcome.failure = dynamic_cast<const InputError*>(&error) != nullptr
                              ? std::string(error.what())
                              : "cannot write database \"" + database + "\": " + error.what();
        outcome.records = 0;
    }
    return outcome;
}

} // namespace

void WriteRecordDatabase(const std::string& database, const std::vector<SqliteInput>& inputs,
                         std::int32_t inputType, bool replace, unsigned jobs,
                         const std::function<void(const SqliteOutcome&)>& done,
                         const std::function<void()>& waiting, const NumberPrivacy& privacy,
                         const RecordDatabaseHooks& hooks) {
    std::optional<Database> db;
    try {
        db.emplace(database, waiting, hooks);
    } catch (const std::runtime_error& error) {
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            SqliteOutcome failed{inputs[i].path, false, false,
                                 "cannot open database \"" + database + "\": " + error.what()};
            failed.index = i;
            done(failed);
        }
        return;
    }
    std::vector<DecodedFile> files(inputs.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i; (i = next++) < inputs.size();)
            Decode(inputs[i], inputType, privacy, files[i]);
    };
    std::vector<std::jthread> workers;
    try {
        while (workers.size() < std::max(1u, jobs) && workers.size() < inputs.size())
            workers.emplace_back(work);
    } catch (const std::system_error&) {
    }
    if (workers.empty()) {
        // No thread could be started: decode each file whole before it is written.
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            files[i].Unbound();
            Decode(inputs[i], inputType, privacy, files[i]);
            done(WriteFile(*db, database, inputs[i], i, files[i], replace, hooks));
        }
        return;
    }
    const auto stopped = [&] {
        return hooks.running != nullptr && !hooks.running->load(std::memory_order_acquire);
    };
    std::vector<std::size_t> left(inputs.size());
    for (std::size_t i = 0; i < left.size(); ++i)
        left[i] = i;
    // The next file to write: in input order, or, with writeAsDecoded, once every file being
    // decoded has ended or waits for the writer, the first decoded whole.
    const auto takeNext = [&] {
        std::size_t at = 0;
        if (hooks.writeAsDecoded) {
            for (;;) {
                bool decoding = false;
                std::optional<std::size_t> decoded;
                std::optional<std::size_t> waiting;
                // Files a worker has, or that a free worker is about to take.
                const std::size_t taken = std::min(next.load(), inputs.size());
                std::size_t busy = 0;
                for (std::size_t j = 0; j < taken; ++j)
                    busy += files[j].State() != DecodedFile::Progress::Decoded ? 1 : 0;
                const std::size_t soon =
                    taken + (workers.size() > busy ? workers.size() - busy : 0);
                for (std::size_t k = 0; k < left.size(); ++k) {
                    switch (files[left[k]].State()) {
                    case DecodedFile::Progress::Decoded:
                        decoded = decoded.value_or(k);
                        break;
                    case DecodedFile::Progress::WaitingForWriter:
                        waiting = waiting.value_or(k);
                        break;
                    case DecodedFile::Progress::Decoding:
                        decoding = true;
                        break;
                    case DecodedFile::Progress::NotBegun:
                        // Taken by a worker that has not begun to read it yet.
                        decoding = decoding || left[k] < soon;
                        break;
                    }
                }
                if (decoded || !decoding) {
                    at = decoded.value_or(waiting.value_or(0));
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        const std::size_t i = left[at];
        left.erase(left.begin() + static_cast<std::ptrdiff_t>(at));
        return i;
    };
    while (!left.empty()) {
        if (stopped()) {
            for (const std::size_t j : left)
                files[j].Abandon();
            for (const std::size_t j : left) {
                SqliteOutcome abandoned{inputs[j].path, false, false, "stopped", 0, true};
                abandoned.index = j;
                done(abandoned);
            }
            return;
        }
        const std::size_t i = takeNext();
        SqliteOutcome outcome = WriteFile(*db, database, inputs[i], i, files[i], replace, hooks);
        if (!outcome.succeeded && !outcome.refused) {
            // After an I/O error the transaction's journal may still be waiting: a fresh
            // connection rolls it back at once, so that the file holds what it held before.
            db.reset();
            try {
                db.emplace(database, waiting, hooks);
            } catch (const std::runtime_error& error) {
                outcome.failure += "; reopening the database: " + std::string(error.what());
            }
        }
        done(outcome);
        if (!db) {
            for (const std::size_t j : left) {
                files[j].Abandon();
                SqliteOutcome failed{inputs[j].path, false, false,
                                     "the database \"" + database + "\" cannot be used"};
                failed.index = j;
                done(failed);
            }
            return;
        }
    }
}

} // namespace orvalo
