#include "Intake.h"

#include "CheckJob.h"
#include "ContentDigest.h"
#include "Conversion.h"
#include "DataFiles.h"
#include "DirectoryWatch.h"
#include "FileLock.h"
#include "FileStamp.h"
#include "FormRules.h"
#include "InboxFolders.h"
#include "IntakeState.h"
#include "JobBasics.h"
#include "OpenWriters.h"
#include "PlainTranslation.h"
#include "RecordChecks.h"
#include "ServiceManager.h"
#include "SqliteOutput.h"
#include "SqliteStatement.h"
#include "StagedFile.h"
#include "Translate.h"
#include "UniqueFd.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <ostream>
#include <poll.h>
#include <pwd.h>
#include <set>
#include <sstream>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace orvalo {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::Format;
using platform::Tr;

namespace {

// A file that came without a sign of being complete waits this long after its last change.
constexpr auto QuietTime = 1s;
// The same when some process could not be asked whether it writes the file.
constexpr auto UnsureQuietTime = 2s;
// Outputs made durable together, at most.
constexpr std::size_t MostInAGroup = 64;
// How often waiting files are looked at again.
constexpr auto LookAgain = 200ms;

// Names of files being written or set aside by their writers.
bool Ignored(const std::string& name) {
    // These names are dropped wherever they are noted, at the start as well as on events. Nothing
    // about them is remembered, so a file renamed from "a.part" to "a" is judged afresh by its new
    // name.
    return name.empty() || name.front() == '.' || name.ends_with(".part") ||
           name.ends_with(".tmp") || name.ends_with('~');
}

// The regular file `name` in the open folder `inbox` as it stands, without following a link.
std::optional<InboxFile> Look(int inbox, const std::string& name) {
    const platform::FileStamp stamp = platform::FileStamp::OfNameIn(inbox, name);
    if (!stamp.exists || !stamp.regular)
        return std::nullopt;
    return InboxFile{name, stamp, {}};
}

// What a process may read of a file it holds open, whatever becomes of the file's name.
std::string HeldPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// The system clock, because the value is compared with modification times of files, which a steady
// clock could not be.
std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The same file, or (for one not made yet) the same path once absolute and normal.
bool SameFile(const fs::path& a, const fs::path& b) {
    // equivalent() reports an error when a path does not exist, and the comparison of names then
    // decides: "/srv/in/../in/x" and "/srv/in/x" are equal once normal.
    std::error_code error;
    return fs::equivalent(a, b, error) ||
           fs::absolute(a, error).lexically_normal() == fs::absolute(b, error).lexically_normal();
}

// What became of a file in a worker's hands.
enum class Verdict {
    Done,      // converted, moved or removed
    Duplicate, // its content was taken before
    Failed,    // moved to failed/ with its reason
    Settled,   // taken before a restart; only its move was left to do
    // Collect puts such a file back among the waiting ones, without its sign of being complete.
    Later,     // changed while it was read, or its content is in hand: looked at again
    Gone,      // not a regular file in the inbox any longer: left alone
    Left,      // not begun before the stop: stays for the next start
    Handed,    // passed to the database's writer, which tells its verdict
};

// Each thread's last sign of progress, so that the service manager's watchdog is fed only
// while the threads that have work make progress: a stalled one is reported by going quiet.
class Heartbeats {
public:
    explicit Heartbeats(std::size_t threads)
        : beats_(threads) {}

    void Beat(std::size_t thread) { beats_[thread] = Now(); }
    // Waiting for work, which is no stall however long it lasts.
    void Idle(std::size_t thread) { beats_[thread] = 0; }

    // The longest a thread with work has gone without a sign of progress.
    [[nodiscard]] std::chrono::nanoseconds Stalled() const {
        const std::int64_t now = Now();
        std::int64_t longest = 0;
        for (const std::atomic<std::int64_t>& beat : beats_) {
            const std::int64_t last = beat.load();
            if (last != 0)
                longest = std::max(longest, now - last);
        }
        return std::chrono::nanoseconds(longest);
    }

private:
    static std::int64_t Now() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    std::vector<std::atomic<std::int64_t>> beats_; // 0: idle
};

// A file output written, not yet on disk.
struct Converted {
    InboxFile file;
    platform::StagedFile staged; // complete, not yet named
    std::int64_t records = 0;
    std::int64_t id = 0;  // its row, once claimed
    std::string output{}; // its name, once chosen
};

// A file claimed for the database's writer, held open until its records are in.
struct ClaimedFile {
    InboxFile file;
    platform::UniqueFd fd;
};

// Travels from a worker or the writer to the main thread, which uses the name to release the file
// from `inFlight_`.
struct FileResult {
    std::string name;
    Verdict verdict = Verdict::Gone;
};

class Intake {
public:
    Intake(const IntakeOptions& options, IntakeLog& log, const platform::ServiceNotifier& notifier)
        : options_(options)
        , log_(log)
        , notifier_(notifier)
        , statePath_(StatePath(options))
        , database_(options.output == IntakeOutput::Sqlite)
        , separateState_(database_ && !SameFile(statePath_, options.database))
        // The files to come are not known: as many jobs as asked for, as the descriptors allow.
        , jobs_(JobCount(options.jobs, 1024, ConversionDescriptors, ConversionMemory))
        , beats_(jobs_ + 1) {}

    int Run(int stopFd) {
        if (const int status = Prepare(); status != ExitSuccess)
            return status;
        platform::DirectoryWatch watch(options_.inbox); // before the scan: nothing slips between
        Recover();
        Scan(true);
        StartThreads();
        notifier_.Ready(StatusText());
        WriteMetrics();
        log_.Write(LogPriority::Info,
                   Format(Tr("Intake", "приём из %1 (файлов там: %2)"),
                          {Quoted(options_.inbox.string()), std::to_string(waiting_.size())}));
        Loop(watch, stopFd);
        StopThreads();
        notifier_.Stopping(StatusText());
        log_.Write(fatal_ ? LogPriority::Error : LogPriority::Info,
                   fatal_ ? Format(Tr("Intake", "остановлен: %1"), {fatalReason_})
                          : Tr("Intake", "остановлен"));
        return fatal_ ? ExitFailure : ExitSuccess;
    }

private:
    // ---- Before the start ----

    int Prepare() {
        if (options_.user) {
            const passwd* account = ::getpwuid(::geteuid());
            const std::string running = account != nullptr ? account->pw_name : "?";
            if (running != *options_.user) {
                // "billing.conf: user = orvalo, but it runs as billing: ..."
                const std::string where =
                    options_.configFile.empty()
                        ? std::string("--user ")
                        : fs::path(options_.configFile).filename().string() + ": user = ";
                log_.Write(LogPriority::Error,
                           where + *options_.user +
                               Format(Tr("Intake", ", но работает от имени %1: измените `user` "
                                                   "или запустите от имени %2"),
                                      {running, *options_.user}));
                return ExitUsage;
            }
        }
        std::error_code error;
        if (std::string failure; !folders_.Open(options_.inbox, failure))
            return Refuse(failure);
        // One intake an inbox and a state: a second would take the first one's files in hand
        // for a crash's.
        if (!platform::LockExclusively(folders_.Inbox()))
            return Refuse(HeldBy(
                Format(Tr("Intake", "входная папка %1"), {Quoted(options_.inbox.string())}),
                folders_.Inbox(), Tr("Intake", "дайте другому экземпляру другую входную папку")));
        std::vector<std::pair<fs::path, std::string>> folders;
        if (!database_)
            folders.emplace_back(options_.outputDir, Tr("Intake", "папка выходных файлов"));
        if (options_.check)
            folders.emplace_back(options_.reportDir, Tr("Intake", "папка отчётов"));
        for (const auto& [folder, what] : folders) {
            fs::create_directories(folder, error);
            if (!fs::is_directory(folder, error))
                return Refuse(Format(Tr("Intake", "не удаётся создать: %1 %2"),
                                     {what, Quoted(folder.string())}));
            if (SameFile(folder, options_.inbox))
                return Refuse(Format(
                    Tr("Intake", "%1 - это входная папка: её файлы были бы взяты как входные"),
                    {what}));
        }
        if (!options_.metrics.empty() &&
            SameFile(fs::absolute(options_.metrics).parent_path(), options_.inbox))
            return Refuse(Format(Tr("Intake", "счётчики %1 во входной папке: их взяли бы как "
                                              "входной файл"),
                                 {Quoted(options_.metrics.string())}));
        for (const fs::path& file : {options_.database, statePath_}) {
            if (!file.empty() && SameFile(fs::absolute(file).parent_path(), options_.inbox))
                return Refuse(Format(Tr("Intake", "база данных %1 во входной папке: её взяли бы "
                                                  "как входной файл"),
                                     {Quoted(file.string())}));
            if (!file.empty())
                folders.emplace_back(fs::absolute(file).parent_path(),
                                     Tr("Intake", "папка базы данных"));
        }
        // Whoever else may write where the outputs and the state are could plant files beside
        // them (a journal that rolls the state back) or swap them.
        for (const auto& [folder, what] : folders) {
            struct stat info {};
            if (::stat(folder.c_str(), &info) == 0 && (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
                return Refuse(Format(Tr("Intake", "%1 %2 доступна для записи другим: выполните "
                                                  "chmod go-w или выберите другую"),
                                     {what, Quoted(folder.string())}));
        }
        try {
            if (options_.keyFile)
                privacy_ = NumberPrivacy::Tokenize(ReadKeyFile(*options_.keyFile));
            else if (options_.maskDigits)
                privacy_ = NumberPrivacy::Mask(*options_.maskDigits);
            const ConversionMode mode = Mode();
            if (TableForMode(mode) != nullptr || options_.check)
                LoadTranslationTables(
                    !options_.tablesFolder.empty()
                        ? fs::path(options_.tablesFolder)
                        : FindDataFolder(DataFolders(ProgramFolder()), EbcdicToAsciiFileName));
            stateHold_ =
                platform::UniqueFd(::open(statePath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
            if (!stateHold_.IsOpen())
                return Refuse(Format(Tr("Intake", "не удаётся открыть состояние %1: %2"),
                                     {Quoted(statePath_.string()), std::strerror(errno)}));
            if (!platform::LockExclusively(stateHold_.Get()))
                return Refuse(HeldBy(
                    Format(Tr("Intake", "состояние %1"), {Quoted(statePath_.string())}),
                    stateHold_.Get(), Tr("Intake", "дайте этому экземпляру другое --state")));
            state_ = OpenState([this] {
                log_.Write(LogPriority::Notice,
                           Format(Tr("Intake", "ожидание состояния %1, которое держит другая "
                                               "программа"),
                                  {Quoted(statePath_.string())}));
            });
            if (!database_)
                state_->UseWriteAheadLog();
        } catch (const std::exception& failure) {
            return Refuse(failure.what());
        }
        return ExitSuccess;
    }

    // "the inbox "X" is in use by another intake (process 1234 (orvalo --watch ...)): stop it,
    // or ..."
    static std::string HeldBy(const std::string& what, int fd, const std::string& otherwise) {
        const std::optional<std::string> holder = platform::LockHolder(fd);
        return holder ? Format(Tr("Intake", "%1 - уже у другого приёма (процесс %2): "
                                            "остановите его или %3"),
                               {what, *holder, otherwise})
                      : Format(Tr("Intake", "%1 - уже у другого приёма: остановите его или %2"),
                               {what, otherwise});
    }

    // The state, a database that cannot be used named by its file.
    std::unique_ptr<IntakeState> OpenState(std::function<void()> waiting) {
        try {
            return std::make_unique<IntakeState>(statePath_, false, std::move(waiting));
        } catch (const StateError& error) {
            const std::string what = error.what();
            if (what.find(statePath_.string()) != std::string::npos)
                throw;
            throw StateError(
                Format(Tr("Intake", "состояние %1: %2"), {Quoted(statePath_.string()), what}));
        }
    }

    int Refuse(const std::string& reason) {
        log_.Write(LogPriority::Error, reason);
        return ExitFailure;
    }

    // CSV, JSON Lines and SQLite all count as text output here; only Binary has a mode of its own.
    [[nodiscard]] ConversionMode Mode() const {
        return MakeMode(options_.inputType,
                        options_.output == IntakeOutput::Binary ? BinaryOutput : TextOutput);
    }

    // A crash may have left files taken but not done. Their outputs, complete or not, are
    // discarded first (a file taken again may get another name, or turn out a duplicate); then
    // one still in the inbox as it was is taken again from the start, and one gone meanwhile is
    // noted as abandoned.
    void Recover() {
        const std::lock_guard lock(stateMutex_);
        for (const IntakeRow& row : state_->Taking()) {
            DiscardOutput(row.output);
            if (row.file.SameAs(platform::FileStamp::OfNameIn(folders_.Inbox(), row.file.name))) {
                state_->Forget(row.id);
                log_.Write(LogPriority::Notice,
                           Format(Tr("Intake", "%1 берётся заново: его приём был прерван"),
                                  {Quoted(row.file.name)}));
            } else {
                state_->Finish(row.id, IntakeOutcome::Abandoned, 0, {},
                               Tr("Intake", "ушёл из входной папки или изменился до конца приёма"));
                log_.Write(LogPriority::Warning,
                           Format(Tr("Intake", "%1 оставлен: он ушёл из входной папки до конца "
                                               "приёма"),
                                  {Quoted(row.file.name)}));
            }
        }
        counts_ = state_->Counts();
    }

    // Removes the output of a take that did not finish; no done or taking row names it.
    void DiscardOutput(const std::string& output) const {
        if (output.empty() || database_)
            return;
        const fs::path path = options_.outputDir / output;
        if (::unlink(path.c_str()) == 0)
            log_.Write(LogPriority::Notice, Format(Tr("Intake", "удалён незаконченный выход %1"),
                                                   {Quoted(path.string())}));
        else if (errno != ENOENT)
            log_.Write(LogPriority::Warning,
                       Format(Tr("Intake", "не удаётся удалить незаконченный выход %1: %2"),
                              {Quoted(path.string()), std::strerror(errno)}));
    }

    // Every file in the inbox, as if it had just come; `complete` when nothing else is known of
    // them (the start) rather than events having been lost.
    void Scan(bool complete) {
        std::error_code error;
        for (fs::directory_iterator entry(options_.inbox, error), end; !error && entry != end;
             entry.increment(error)) {
            // The entry's own type is asked, so a link to a regular file is not noted.
            if (entry->symlink_status(error).type() == fs::file_type::regular)
                Note(entry->path().filename().string(), complete);
        }
    }

    void Note(const std::string& name, bool complete) {
        if (Ignored(name))
            return;
        if (!waiting_.contains(name)) {
            lastArrival_ = std::chrono::steady_clock::now();
            toldSilence_ = false;
        }
        if (inFlight_.contains(name)) {
            // Delivered again while the file before it is in hand: looked at once that one is
            // settled.
            again_[name] = again_[name] || complete;
            return;
        }
        Candidate& candidate = waiting_[name];
        candidate.complete = candidate.complete || complete;
    }

    // ---- The main thread: events, waiting files, results ----

    void Loop(platform::DirectoryWatch& watch, int stopFd) {
        auto lastPing = std::chrono::steady_clock::now();
        while (!fatal_) {
            const auto ping = notifier_.WatchdogInterval();
            int timeout = waiting_.empty() ? -1 : static_cast<int>(LookAgain.count());
            if (options_.quietAlarmMinutes > 0)
                timeout = timeout < 0 ? 10'000 : std::min(timeout, 10'000);
            if (ping.count() > 0)
                timeout = timeout < 0 ? static_cast<int>(ping.count())
                                      : std::min(timeout, static_cast<int>(ping.count()));
            pollfd ready[] = {
                {watch.Descriptor(), POLLIN, 0}, {stopFd, POLLIN, 0}, {wake_.Get(), POLLIN, 0}};
            if (::poll(ready, std::size(ready), timeout) < 0 && errno != EINTR) {
                Fatal(std::string("poll: ") + std::strerror(errno));
                break;
            }
            if ((ready[1].revents & POLLIN) != 0)
                break;
            if ((ready[0].revents & POLLIN) != 0) {
                try {
                    for (const platform::FolderEvent& event : watch.Wait(0ms))
                        Note(event.name, event.complete);
                } catch (const std::system_error&) {
                    // Events were lost: every file is looked at, as one without a sign.
                    log_.Write(LogPriority::Warning,
                               Tr("Intake", "события потеряны; просматриваются все файлы"));
                    Scan(false);
                }
            }
            if ((ready[2].revents & POLLIN) != 0) {
                std::uint64_t count = 0;
                [[maybe_unused]] const auto got = ::read(wake_.Get(), &count, sizeof count);
                Collect();
            }
            Dispatch();
            LookForSilence();
            if (const auto now = std::chrono::steady_clock::now();
                ping.count() > 0 && now - lastPing >= ping) {
                // Twice the ping is the watchdog's own time: a thread quiet that long is stuck.
                const auto stalled = beats_.Stalled();
                if (stalled < 2 * ping) {
                    notifier_.Alive();
                    toldStall_ = false;
                } else if (!toldStall_) {
                    toldStall_ = true;
                    log_.Write(
                        LogPriority::Error,
                        Format(Tr("Intake", "поток не продвигается уже %1 с; сторожевому таймеру "
                                            "больше не сообщается, что служба жива"),
                               {std::to_string(
                                   std::chrono::duration_cast<std::chrono::seconds>(stalled)
                                       .count())}));
                }
                lastPing = now;
            }
        }
    }

    // Hands every waiting file that is complete to the workers.
    void Dispatch() {
        const std::int64_t now = NowNs();
        std::vector<std::string> ready;
        for (auto it = waiting_.begin(); it != waiting_.end();) {
            const fs::path path = options_.inbox / it->first;
            const std::optional<InboxFile> file = Look(folders_.Inbox(), it->first);
            if (!file) {
                it = waiting_.erase(it); // gone, or not a file: nothing to take
                continue;
            }
            // Quiet since its modification time, or, for a time in the future (a link to a file
            // of another clock), since it was last seen to change.
            Candidate& candidate = it->second;
            const auto seenNow = std::chrono::steady_clock::now();
            if (!(file->stamp == candidate.seen)) {
                candidate.seen = file->stamp;
                candidate.unchangedSince = seenNow;
            }
            const auto quiet = file->stamp.modifiedNs <= now
                                   ? std::chrono::nanoseconds(now - file->stamp.modifiedNs)
                                   : std::chrono::duration_cast<std::chrono::nanoseconds>(
                                         seenNow - candidate.unchangedSince);
            // Whoever writes is asked only of a file that could be taken otherwise.
            const bool mayTake = it->second.complete || quiet >= QuietTime;
            const platform::WriteHold hold =
                mayTake ? platform::AskWriteHold(path) : platform::WriteHold::Held;
            const bool take = hold == platform::WriteHold::Free ||
                              (hold == platform::WriteHold::Unsure && quiet >= UnsureQuietTime);
            if (!take) {
                ++it;
                continue;
            }
            ready.push_back(it->first);
            inFlight_.insert(it->first);
            it = waiting_.erase(it);
        }
        if (ready.empty())
            return;
        {
            const std::lock_guard lock(queueMutex_);
            queue_.insert(queue_.end(), ready.begin(), ready.end());
        }
        queueChanged_.notify_all();
    }

    void Collect() {
        std::deque<FileResult> results;
        {
            const std::lock_guard lock(resultMutex_);
            results.swap(results_);
        }
        for (const FileResult& result : results) {
            inFlight_.erase(result.name);
            if (const auto again = again_.find(result.name); again != again_.end()) {
                const bool complete = again->second;
                again_.erase(again);
                Note(result.name, complete);
            }
            if (result.verdict == Verdict::Later)
                Note(result.name, false);
        }
        notifier_.Status(StatusText());
        WriteMetrics();
    }

    // The counts in Prometheus' text format, for node_exporter's textfile collector: written
    // beside the file under a hidden name, then renamed over it, so that a reader never sees
    // half of it.
    void WriteMetrics() {
        if (options_.metrics.empty())
            return;
        IntakeCounts counts;
        {
            const std::lock_guard lock(countsMutex_);
            counts = counts_;
        }
        std::ostringstream text;
        const auto metric = [&](const char* name, const char* type, const char* help,
                                std::int64_t value) {
            text << "# HELP orvalo_intake_" << name << ' ' << help << "\n# TYPE orvalo_intake_"
                 << name << ' ' << type << "\norvalo_intake_" << name << ' ' << value << '\n';
        };
        metric("files_done_total", "counter", "Files converted and done.", counts.done);
        metric("files_duplicate_total", "counter", "Files whose content was taken before.",
               counts.duplicates);
        metric("files_failed_total", "counter", "Files that failed.", counts.failed);
        metric("files_waiting", "gauge", "Files in the inbox not yet complete.",
               static_cast<std::int64_t>(waiting_.size()));
        metric("files_in_progress", "gauge", "Files being taken.",
               static_cast<std::int64_t>(inFlight_.size()));
        metric("records_total", "counter", "Records of the files done.", counts.records);
        metric("bytes_total", "counter", "Bytes of the files done.", counts.bytes);
        metric("last_file_timestamp_seconds", "gauge", "When the last file was settled.",
               lastSettled_);
        const fs::path target = options_.metrics;
        const fs::path staged = target.parent_path() / ("." + target.filename().string() + ".new");
        {
            std::ofstream out(staged, std::ios::trunc);
            out << text.str();
            if (!out.flush()) {
                log_.Write(LogPriority::Warning,
                           Format(Tr("Intake", "не удаётся записать счётчики %1: %2"),
                                  {Quoted(staged.string()), std::strerror(errno)}));
                return;
            }
        }
        if (::rename(staged.c_str(), target.c_str()) != 0)
            log_.Write(LogPriority::Warning,
                       Format(Tr("Intake", "не удаётся записать счётчики %1: %2"),
                              {Quoted(target.string()), std::strerror(errno)}));
    }

    // A source fallen silent: said once when no file has come for --quiet-alarm minutes.
    void LookForSilence() {
        if (options_.quietAlarmMinutes == 0 || toldSilence_)
            return;
        const auto silent = std::chrono::steady_clock::now() - lastArrival_;
        if (silent >= std::chrono::minutes(options_.quietAlarmMinutes)) {
            toldSilence_ = true;
            const long long minutes = options_.quietAlarmMinutes;
            log_.Write(LogPriority::Warning,
                       Tr("Intake", "%n мин не пришло ни одного файла: станция ещё передаёт?",
                          nullptr, minutes));
        }
    }

    std::string StatusText() {
        const std::lock_guard lock(countsMutex_);
        return Format(Tr("Intake", "принято %1 (записей: %2), повторов %3, неудач %4; ждут %5, "
                                   "в работе %6"),
                      {std::to_string(counts_.done), std::to_string(counts_.records),
                       std::to_string(counts_.duplicates), std::to_string(counts_.failed),
                       std::to_string(waiting_.size()), std::to_string(inFlight_.size())});
    }

    // Can be called from any of the threads. The reason is stored before the flag is raised, and a
    // call after that leaves it as it is.
    void Fatal(const std::string& reason) {
        {
            const std::lock_guard lock(resultMutex_);
            if (!fatal_)
                fatalReason_ = reason;
        }
        fatal_ = true;
        // The main thread may be sleeping without a timeout and would not see the flag otherwise.
        Wake();
    }

    // An eventfd takes exactly eight bytes and adds them to its counter. One wake may stand for
    // several results, which is enough because Collect empties the whole queue.
    void Wake() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wake_.Get(), &one, sizeof one);
    }

    // The result is queued before the wake; the other way round, the main thread could wake, find
    // nothing and go back to sleep.
    void Report(FileResult result) {
        {
            const std::lock_guard lock(resultMutex_);
            results_.push_back(std::move(result));
        }
        Wake();
    }

    // ---- The workers ----

    void StartThreads() {
        for (unsigned i = 0; i < jobs_; ++i)
            workers_.emplace_back([this, i] { Work(i); });
        writer_ = std::jthread([this] { database_ ? WriteRecords() : FinishOutputs(); });
    }

    // Files not begun stay in the inbox; those in hand are finished.
    void StopThreads() {
        // The database writer watches this flag through its hooks and can give up work not yet
        // committed.
        running_ = false;
        {
            const std::lock_guard lock(queueMutex_);
            queue_.clear();
            stopping_ = true;
        }
        queueChanged_.notify_all();
        workers_.clear(); // joins
        {
            // Both mutexes are taken because WriteRecords reads `handedClosed_` under one and
            // FinishOutputs under the other. A change made without the reader's mutex could fall
            // between its test and its sleep, and the notification would be missed.
            const std::scoped_lock lock(handedMutex_, convertedMutex_);
            handedClosed_ = true;
        }
        handedChanged_.notify_all();
        convertedChanged_.notify_all();
        if (writer_.joinable())
            writer_.join();
    }

    void Work(std::size_t thread) {
        worker_ = thread;
        for (;;) {
            std::string name;
            {
                beats_.Idle(thread);
                std::unique_lock lock(queueMutex_);
                queueChanged_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
                if (queue_.empty())
                    return;
                name = std::move(queue_.front());
                queue_.pop_front();
                beats_.Beat(thread);
            }
            FileResult result{name, Verdict::Gone};
            try {
                result.verdict = Take(name);
            } catch (const StateError& error) {
                Fatal(Format(Tr("Intake", "сбой базы состояния: %1"), {error.what()}));
                result.verdict = Verdict::Left;
            }
            if (result.verdict != Verdict::Handed)
                Report(std::move(result));
        }
    }

    // The file is claimed by opening it once: whatever is done to its name from then on, the
    // hash, the check, the conversion and the records are of the file opened, and only that
    // file is moved. A FIFO or device put in its place is never waited for.
    Verdict Take(const std::string& name) {
        platform::UniqueFd fd(::openat(folders_.Inbox(), name.c_str(),
                                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!fd.IsOpen() && errno != ENOENT && errno != ELOOP) {
            // There, but not ours to read (its permissions): it fails, and says why.
            const std::string reason = std::string("cannot open: ") + std::strerror(errno);
            if (const std::optional<InboxFile> file = Look(folders_.Inbox(), name))
                return Fail(*file, reason);
        }
        const platform::FileStamp stamp = platform::FileStamp::Of(fd.Get());
        if (!stamp.exists || !stamp.regular)
            return Verdict::Gone;
        // Reads from here on wait for the disk, as reads of a regular file do.
        ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
        InboxFile file{name, stamp, {}};
        {
            const std::lock_guard lock(stateMutex_);
            if (const std::optional<IntakeRow> row = state_->Settled(file)) {
                Settle(*row);
                return Verdict::Settled;
            }
        }
        std::string failure;
        file.sha256 = Sha256OfFile(fd.Get(), failure, [this] { beats_.Beat(worker_); });
        if (!failure.empty())
            return Fail(file, failure);
        if (!file.SameAs(platform::FileStamp::Of(fd.Get())))
            return Verdict::Later; // written to while it was read
        {
            const std::lock_guard lock(stateMutex_);
            if (const std::optional<IntakeRow> holder = state_->Holder(file.sha256)) {
                if (holder->outcome == IntakeOutcome::Taking)
                    return Verdict::Later; // the same content is in hand: it decides
                return Duplicate(file, *holder);
            }
            // A file output's row is written once its output is complete: until then the
            // content is claimed here, so that a twin waits for it to decide.
            if (!database_ && !contentInHand_.insert(file.sha256).second)
                return Verdict::Later;
        }
        log_.Write(
            LogPriority::Info,
            Format(Tr("Intake", "взят %1 (%2, SHA-256 %3)"),
                   {Quoted(name), Tr("Intake", "%n байт", nullptr, file.stamp.size), file.sha256}));
        WarnIfNoCallRecords(fd.Get(), file);
        if (options_.check)
            WriteCheckReport(fd.Get(), file);
        if (database_) {
            {
                const std::lock_guard lock(handedMutex_);
                handed_.push_back({std::move(file), std::move(fd)});
            }
            handedChanged_.notify_all();
            return Verdict::Handed;
        }
        return ConvertToFile(fd.Get(), std::move(file));
    }

    // The file outputs: each is converted into a file without a name, handed to the finisher,
    // which names the outputs of a group of files, syncs them and says them done together.
    Verdict ConvertToFile(int fd, InboxFile file) {
        const auto release = [&] {
            const std::lock_guard lock(stateMutex_);
            contentInHand_.erase(file.sha256);
        };
        ConversionSettings settings;
        settings.inputPath = (options_.inbox / file.name).string();
        settings.inputFd = fd;
        ::lseek(fd, 0, SEEK_SET);
        settings.outputPath = (options_.outputDir / ".orvalo-output").string();
        settings.mode = Mode();
        settings.stageOutput = true;
        settings.keepStagedOutput = true;
        settings.overlapWrites = false;
        settings.blockCount = file.stamp.size / static_cast<std::int64_t>(BlockSize);
        SetTextOutput(settings,
                      options_.output == IntakeOutput::Csv         ? RecordFormat::Csv
                      : options_.output == IntakeOutput::JsonLines ? RecordFormat::JsonLines
                                                                   : RecordFormat::Lines,
                      options_.separator, options_.formatted, privacy_);
        ConversionHooks hooks;
        hooks.advanced = [this](std::int64_t) {
            beats_.Beat(worker_);
        };
        ConversionResult result = RunConversion(settings, hooks);
        if (!file.SameAs(platform::FileStamp::Of(fd))) {
            release();
            return Verdict::Later; // written to while it was converted: taken again
        }
        if (!result.succeeded || !result.staged.IsOpen()) {
            release();
            return Fail(file, result.succeeded ? std::strerror(EIO) : result.failure);
        }
        // So many outputs wait at most, each an open file.
        {
            std::unique_lock lock(convertedMutex_);
            convertedChanged_.wait(
                lock, [&] { return converted_.size() < MostInAGroup || handedClosed_; });
            converted_.push_back({std::move(file), std::move(result.staged), result.records});
        }
        convertedChanged_.notify_all();
        return Verdict::Handed;
    }

    // Converted files' outputs are named, synced, then their rows say done and the files move
    // on, a group at a time (what has finished meanwhile): its rows are claimed in one
    // transaction before the outputs take their names, so that a crash leaves rows "taking"
    // whose outputs the next start discards; one flush of the file system brings the outputs
    // to the disk, and one more transaction says them done.
    void FinishOutputs() {
        for (;;) {
            std::vector<Converted> group;
            {
                beats_.Idle(jobs_);
                std::unique_lock lock(convertedMutex_);
                convertedChanged_.wait(lock, [&] { return handedClosed_ || !converted_.empty(); });
                if (converted_.empty())
                    return;
                while (!converted_.empty() && group.size() < MostInAGroup) {
                    group.push_back(std::move(converted_.front()));
                    converted_.pop_front();
                }
                beats_.Beat(jobs_);
            }
            convertedChanged_.notify_all();
            std::vector<int> errors(group.size(), 0);
            std::vector<bool> named(group.size(), false);
            try {
                {
                    const std::lock_guard lock(stateMutex_);
                    std::set<std::string> chosen;
                    state_->Begin();
                    for (Converted& converted : group) {
                        converted.output = FreeOutputName(converted.file.name, chosen);
                        chosen.insert(converted.output);
                        IntakeRow row;
                        row.file = converted.file;
                        row.output = converted.output;
                        converted.id = state_->Add(row);
                    }
                    state_->Commit();
                }
                for (std::size_t i = 0; i < group.size(); ++i) {
                    named[i] = group[i].staged.CommitAs(OutputPath(group[i]), false);
                    if (!named[i])
                        errors[i] = errno != 0 ? errno : EIO;
                }
                const std::vector<int> synced = SyncOutputs(group);
                for (std::size_t i = 0; i < group.size(); ++i)
                    errors[i] = errors[i] != 0 ? errors[i] : synced[i];
                std::unique_lock lock(stateMutex_);
                std::vector<IntakeRow> rows(group.size());
                state_->Begin();
                for (std::size_t i = 0; i < group.size(); ++i) {
                    IntakeRow& row = rows[i];
                    row.id = group[i].id;
                    row.file = group[i].file;
                    if (errors[i] != 0) {
                        row.outcome = IntakeOutcome::Failed;
                        row.place = folders_.Plan(InboxFolder::Failed, row.file.name);
                        row.reason = Format(Tr("Intake", "не удаётся записать выход \"%1\": %2"),
                                            {OutputPath(group[i]), std::strerror(errors[i])});
                        if (named[i])
                            DiscardOutput(group[i].output); // never another's of that name
                    } else {
                        row.outcome = IntakeOutcome::Done;
                        row.records = group[i].records;
                        row.place = options_.removeDone
                                        ? std::string()
                                        : folders_.Plan(InboxFolder::Done, row.file.name);
                    }
                    state_->Finish(row.id, row.outcome, row.records, row.place, row.reason);
                }
                state_->Commit();
                for (const Converted& converted : group)
                    contentInHand_.erase(converted.file.sha256);
                // The files move while the workers go on with the state.
                lock.unlock();
                for (std::size_t i = 0; i < group.size(); ++i)
                    Settle(rows[i], OutputPath(group[i]), true);
            } catch (const StateError& error) {
                Fatal(Format(Tr("Intake", "сбой базы состояния: %1"), {error.what()}));
                for (const Converted& converted : group)
                    Report({converted.file.name, Verdict::Left});
                continue;
            }
            for (std::size_t i = 0; i < group.size(); ++i)
                Report({group[i].file.name, errors[i] != 0 ? Verdict::Failed : Verdict::Done});
        }
    }

    [[nodiscard]] std::string OutputPath(const Converted& converted) const {
        return (options_.outputDir / converted.output).string();
    }

    // Brings the outputs to the disk: the file system flushed once for a group, then each file
    // asked, which costs nothing more once flushed and tells each file's own failure. The
    // error of each, 0 for none.
    std::vector<int> SyncOutputs(const std::vector<Converted>& group) const {
        std::vector<platform::UniqueFd> files;
        for (const Converted& converted : group)
            files.emplace_back(::open(OutputPath(converted).c_str(), O_RDONLY | O_CLOEXEC));
        if (group.size() > 1) {
            const platform::UniqueFd folder(
                ::open(options_.outputDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (folder.IsOpen())
                ::syncfs(folder.Get());
        }
        std::vector<int> errors;
        for (const platform::UniqueFd& fd : files) {
            if (!fd.IsOpen())
                errors.push_back(errno != 0 ? errno : EIO);
            else
                errors.push_back(::fdatasync(fd.Get()) == 0 || errno == EINVAL ? 0 : errno);
        }
        return errors;
    }

    // An output name no taken file has: the window's name for the file, then "-2", "-3"...
    // before its extension.
    std::string FreeOutputName(const std::string& input, const std::set<std::string>& chosen = {}) {
        std::string name = DeriveBatchOutputName(input, Mode()).value_or(input + ".out");
        static constexpr std::pair<IntakeOutput, const char*> Extensions[] = {
            {IntakeOutput::Csv, ".csv"}, {IntakeOutput::JsonLines, ".jsonl"}};
        for (const auto& [format, extension] : Extensions) {
            if (options_.output == format && name.ends_with(".txt"))
                name = name.substr(0, name.size() - 4) + extension;
        }
        const auto dot = name.rfind('.');
        const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
        const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
        // Free in the state and in the folder: a file the intake did not make is never replaced.
        // A name the folder cannot tell of (too long, say) is taken, for the conversion to fail
        // with the reason.
        const auto free = [&](const std::string& candidate) {
            struct stat info {};
            if (chosen.contains(candidate) || !state_->OutputFree(candidate))
                return false;
            return ::lstat((options_.outputDir / candidate).c_str(), &info) != 0;
        };
        std::string candidate = name;
        for (int n = 2; !free(candidate) && n < 100000; ++n)
            candidate = stem + "-" + std::to_string(n) + extension;
        return candidate;
    }

    Verdict Duplicate(const InboxFile& file, const IntakeRow& holder) {
        IntakeRow row;
        row.file = file;
        row.outcome = IntakeOutcome::Duplicate;
        row.place = folders_.Plan(InboxFolder::Duplicates, file.name);
        row.reason = Format(Tr("Intake", "содержимое %1, принятого %2"),
                            {Quoted(holder.file.name), holder.finishedAt});
        row.id = state_->Add(row);
        Settle(row);
        return Verdict::Duplicate;
    }

    // A file that cannot be read: failed.
    Verdict Fail(InboxFile file, const std::string& reason) {
        const std::lock_guard lock(stateMutex_);
        IntakeRow row;
        row.file = std::move(file);
        row.outcome = IntakeOutcome::Failed;
        row.place = folders_.Plan(InboxFolder::Failed, row.file.name);
        row.reason = reason;
        row.id = state_->Add(row);
        Settle(row);
        return Verdict::Failed;
    }

    // ---- Moving files out of the inbox once their row is committed ----

    // Carries out what a committed row says of its file, and tells it.
    // The caller holds stateMutex_, unless `stateUnlocked`: then it is taken only to note a
    // place that changed.
    void Settle(const IntakeRow& row, const std::string& output = {}, bool stateUnlocked = false) {
        const std::string& name = row.file.name;
        std::string went;
        const InboxFolder folder = row.outcome == IntakeOutcome::Done ? InboxFolder::Done
                                   : row.outcome == IntakeOutcome::Duplicate
                                       ? InboxFolder::Duplicates
                                       : InboxFolder::Failed;
        switch (folders_.Move(name, row.file.stamp, folder, row.place, went)) {
        case MoveResult::Moved:
            if (went != row.place) {
                std::unique_lock<std::mutex> lock(stateMutex_, std::defer_lock);
                if (stateUnlocked)
                    lock.lock();
                state_->SetPlace(row.id, went);
            }
            break;
        case MoveResult::Replaced:
            // Its name was given to another file meanwhile: that one stays, to be taken.
            log_.Write(LogPriority::Warning,
                       Format(Tr("Intake", "%1 заменён во входной папке, пока был в работе; новый "
                                           "файл остаётся там и будет взят"),
                              {Quoted(name)}));
            Report({name, Verdict::Later});
            break;
        case MoveResult::Gone:
            break;
        case MoveResult::Failed:
            log_.Write(LogPriority::Error,
                       row.place.empty()
                           ? Format(Tr("Intake", "не удаётся удалить %1: %2"),
                                    {Quoted(name), std::strerror(errno)})
                           : Format(Tr("Intake", "не удаётся переместить %1 в %2: %3"),
                                    {Quoted(name), Quoted(row.place), std::strerror(errno)}));
            break;
        }
        if (row.outcome == IntakeOutcome::Failed && !went.empty() &&
            !folders_.WriteWhy(went, row.reason))
            log_.Write(LogPriority::Error, Format(Tr("Intake", "не удаётся записать %1: %2"),
                                                  {Quoted(went + ".why"), std::strerror(errno)}));
        const std::string where =
            went.empty() ? (row.place.empty() ? Tr("Intake", "; удалён") : std::string())
                         : Format(Tr("Intake", "; перемещён в %1"), {Quoted(went)});
        const std::lock_guard lock(countsMutex_);
        lastSettled_ = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
        switch (row.outcome) {
        case IntakeOutcome::Done:
            ++counts_.done;
            counts_.records += row.records;
            counts_.bytes += row.file.stamp.size;
            log_.Write(
                LogPriority::Info,
                Format(Tr("Intake", "принят %1: %2 в %3%4"),
                       {Quoted(name), Tr("Intake", "%n записей", nullptr, row.records),
                        Quoted(output.empty() ? options_.database.string() : output), where}));
            break;
        case IntakeOutcome::Duplicate:
            ++counts_.duplicates;
            log_.Write(LogPriority::Notice,
                       Format(Tr("Intake", "повтор %1: %2%3"), {Quoted(name), row.reason, where}));
            break;
        case IntakeOutcome::Failed:
            ++counts_.failed;
            log_.Write(LogPriority::Error, Format(Tr("Intake", "не принят %1: %2%3"),
                                                  {Quoted(name), row.reason, where}));
            break;
        default:
            break;
        }
    }

    // What a mediation collector would warn of: a file with no whole block, one cut short in a
    // block (a transfer that broke off), one whose first header is no call-record header.
    void WarnIfNoCallRecords(int fd, const InboxFile& file) {
        const auto warn = [&](const std::string& what) {
            log_.Write(LogPriority::Warning, Quoted(file.name) + ": " + what);
        };
        const auto block = static_cast<std::int64_t>(BlockSize);
        if (file.stamp.size < block) {
            warn(Format(Tr("Intake", "нет ни одного целого блока по %1 байт: это не файл записей "
                                     "или он оборван"),
                        {std::to_string(BlockSize)}));
            return;
        }
        if (const std::int64_t tail = file.stamp.size % block; tail != 0)
            warn(Format(Tr("Intake", "%1 после последнего целого блока: передача оборвалась?"),
                        {Tr("Intake", "%n байт", nullptr, tail)}));
        // The first blocks, read once for the header and the records.
        constexpr std::int64_t SampleBlocks = 64;
        const auto sampleSize =
            static_cast<std::size_t>(std::min(file.stamp.size / block, SampleBlocks)) * BlockSize;
        const auto sample = std::make_unique_for_overwrite<std::uint8_t[]>(sampleSize);
        const ssize_t got = ::pread(fd, sample.get(), sampleSize, 0);
        const std::size_t blocks = got > 0 ? static_cast<std::size_t>(got) / BlockSize : 0;
        // "S12" in the file's own characters.
        static constexpr std::uint8_t Ascii[] = {'S', '1', '2'};
        static constexpr std::uint8_t Ebcdic[] = {0xE2, 0xF1, 0xF2};
        const std::uint8_t* expected = options_.inputType == AlcatelEbcdic ? Ebcdic : Ascii;
        if (blocks > 0 && std::memcmp(sample.get(), expected, sizeof Ascii) != 0)
            warn(Format(Tr("Intake", "заголовок первого блока - не заголовок файла записей "
                                     "(\"S12\" в %1): это файл записей такого типа?"),
                        {options_.inputType == AlcatelEbcdic ? "EBCDIC" : "ASCII"}));
        // More than half the records damaged: random bytes, or another kind of file that
        // happens to start like one.
        const TranslationTable* const table =
            options_.inputType == AlcatelEbcdic ? &EbcdicToAscii : nullptr;
        std::int64_t records = 0;
        std::int64_t damaged = 0;
        for (std::size_t b = 0; b < blocks; ++b) {
            for (std::size_t r = 0; r < RecordsPerBlock; ++r) {
                const std::uint8_t* raw =
                    sample.get() + b * BlockSize + BlockHeaderSize + r * RecordSize;
                std::array<std::uint8_t, RecordSize> translated;
                std::copy_n(raw, RecordSize, translated.begin());
                if (table != nullptr)
                    TranslateBytes(translated.data(), RecordSize, *table);
                if (ClassifySlot(RecordBytes(raw, RecordSize), translated) != SlotKind::Record)
                    continue;
                ++records;
                RecordProblemCodes found;
                damaged += FindRecordProblems(translated, found) > 0 ? 1 : 0;
            }
        }
        if (records > 0 && 2 * damaged > records)
            warn(Format(Tr("Intake", "в первых блоках повреждено больше половины записей (%1 из "
                                     "%2): это файл записей такого типа?"),
                        {std::to_string(damaged), std::to_string(records)}));
    }

    // The check's report of a file, "NAME.check.txt" (".json", ".html") in the report folder.
    void WriteCheckReport(int fd, const InboxFile& file) {
        CheckJob job;
        job.inputs = {HeldPath(fd)};
        job.shownNames = {(options_.inbox / file.name).string()};
        job.inputType = options_.inputType;
        job.report = options_.report;
        job.privacy = privacy_;
        job.jobs = 1;
        std::ostringstream report;
        std::ostringstream errors;
        CheckControl control;
        control.dashIsStandardInput = false;
        RunCheckJob(job, report, errors, control);
        const char* extension = options_.report == ReportFormat::Json   ? ".check.json"
                                : options_.report == ReportFormat::Html ? ".check.html"
                                                                        : ".check.txt";
        const std::string text = report.str();
        for (int n = 0; n < 1000; ++n) {
            const fs::path path =
                options_.reportDir /
                (file.name + (n == 0 ? std::string() : "." + std::to_string(n)) + extension);
            const platform::UniqueFd fd(
                ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
            if (!fd.IsOpen() && errno == EEXIST)
                continue;
            if (!fd.IsOpen() ||
                ::write(fd.Get(), text.data(), text.size()) != static_cast<ssize_t>(text.size()))
                log_.Write(LogPriority::Warning,
                           Format(Tr("Intake", "не удаётся записать отчёт %1: %2"),
                                  {Quoted(path.string()), std::strerror(errno)}));
            return;
        }
    }

    // ---- The SQLite output: one writer, each file's records and its row in one transaction ----

    void WriteRecords() {
        for (;;) {
            std::vector<ClaimedFile> files;
            {
                beats_.Idle(jobs_);
                std::unique_lock lock(handedMutex_);
                handedChanged_.wait(lock, [&] { return handedClosed_ || !handed_.empty(); });
                if (handed_.empty())
                    return;
                beats_.Beat(jobs_);
                files.assign(std::make_move_iterator(handed_.begin()),
                             std::make_move_iterator(handed_.end()));
                handed_.clear();
            }
            try {
                WriteBatch(files);
            } catch (const StateError& error) {
                Fatal(Format(Tr("Intake", "сбой базы состояния: %1"), {error.what()}));
            }
        }
    }

    void WriteBatch(const std::vector<ClaimedFile>& handed) {
        std::vector<SqliteInput> inputs;
        std::vector<InboxFile> files;
        for (const ClaimedFile& one : handed) {
            ::lseek(one.fd.Get(), 0, SEEK_SET);
            inputs.push_back({(options_.inbox / one.file.name).string(), one.fd.Get(), true});
            files.push_back(one.file);
        }
        enum class Said { Nothing, Duplicate, Changed };
        std::vector<Said> said(files.size(), Said::Nothing);
        std::vector<IntakeRow> rows(files.size());
        std::unique_ptr<IntakeState> inTransaction;
        bool opened = false;
        RecordDatabaseHooks hooks;
        hooks.pathsMayRepeat = true;
        hooks.writeAsDecoded = true;
        hooks.running = &running_;
        hooks.opened = [&](sqlite3* db) {
            // The records' statements tell of their progress now and then.
            sqlite3_progress_handler(
                db, 100000,
                [](void* self) {
                    auto& intake = *static_cast<Intake*>(self);
                    intake.beats_.Beat(intake.jobs_);
                    return 0;
                },
                this);
            inTransaction.reset();
            std::string schema = "main";
            if (separateState_) {
                Statement attach(db, "ATTACH DATABASE ? AS intake_state");
                const std::string path = statePath_.string();
                attach.Bind(1, path).Step();
                schema = "intake_state";
            }
            inTransaction = std::make_unique<IntakeState>(db, schema);
            // Across two databases a commit is one only with rollback journals.
            Statement mode(db, "PRAGMA main.journal_mode");
            if (separateState_ &&
                ((mode.Step() && mode.Text(0) == "wal") || inTransaction->JournalMode() == "wal"))
                throw SqliteError("the records' database or the state is in WAL mode: keep the "
                                  "state in the records' database (leave out --state)");
            opened = true;
        };
        hooks.beforeCommit = [&](sqlite3* db, std::size_t i, const SqliteOutcome& outcome) {
            const InboxFile& file = files[i];
            if (!file.SameAs(platform::FileStamp::Of(handed[i].fd.Get()))) {
                said[i] = Said::Changed;
                return Tr("Intake", "изменился, пока читался");
            }
            if (const std::optional<IntakeRow> holder = inTransaction->Holder(file.sha256)) {
                said[i] = Said::Duplicate;
                rows[i] = *holder;
                return Tr("Intake", "повтор");
            }
            IntakeRow& row = rows[i];
            row.file = file;
            row.outcome = IntakeOutcome::Done;
            row.records = outcome.records;
            row.place =
                options_.removeDone ? std::string() : folders_.Plan(InboxFolder::Done, file.name);
            row.id = inTransaction->Add(row);
            if (!row.place.empty()) {
                // The records name the file where it goes, not the inbox it leaves; the file's
                // row is the last this transaction made.
                Statement named(db, "UPDATE files SET path = ? WHERE id = (SELECT max(id) FROM "
                                    "main.files)");
                named
                    .Bind(1, (fs::absolute(options_.inbox) / row.place).lexically_normal().string())
                    .Step();
            }
            return std::string();
        };
        const auto done = [&](const SqliteOutcome& outcome) {
            const std::size_t i = outcome.index;
            const InboxFile& file = files[i];
            Verdict verdict = Verdict::Left;
            {
                const std::lock_guard lock(stateMutex_);
                if (outcome.succeeded) {
                    Settle(rows[i]);
                    verdict = Verdict::Done;
                } else if (outcome.abandoned) {
                    verdict = Verdict::Left;
                } else if (said[i] == Said::Duplicate) {
                    verdict = Duplicate(file, rows[i]);
                } else if (said[i] == Said::Changed) {
                    verdict = Verdict::Later;
                } else if (!opened) {
                    Fatal(outcome.failure);
                } else {
                    IntakeRow row;
                    row.file = file;
                    row.outcome = IntakeOutcome::Failed;
                    row.place = folders_.Plan(InboxFolder::Failed, file.name);
                    row.reason = outcome.failure;
                    row.id = state_->Add(row);
                    Settle(row);
                    verdict = Verdict::Failed;
                }
            }
            Report({file.name, verdict});
        };
        const auto waiting = [this] {
            log_.Write(LogPriority::Notice, Format(Tr("Intake", "ожидание базы данных %1"),
                                                   {Quoted(options_.database.string())}));
        };
        WriteRecordDatabase(options_.database.string(), inputs, options_.inputType, false,
                            std::min<std::size_t>(jobs_, inputs.size()), done, waiting, privacy_,
                            hooks);
    }

    struct Candidate {
        bool complete = false; // closed after writing, moved in, or there at the start
        platform::FileStamp seen;
        std::chrono::steady_clock::time_point unchangedSince;
    };

    const IntakeOptions& options_;
    IntakeLog& log_;
    const platform::ServiceNotifier& notifier_;
    InboxFolders folders_;
    const fs::path statePath_;
    const bool database_;
    const bool separateState_;
    const unsigned jobs_;
    // Set in Prepare, before the threads start, and only read afterwards.
    NumberPrivacy privacy_;

    std::mutex stateMutex_;
    platform::UniqueFd stateHold_; // its lock, for as long as the intake runs
    std::unique_ptr<IntakeState> state_;
    std::mutex countsMutex_;
    IntakeCounts counts_;

    // The main thread's own.
    std::map<std::string, Candidate> waiting_;
    std::set<std::string> inFlight_;
    std::set<std::string> contentInHand_; // file outputs' contents claimed (stateMutex_)
    std::map<std::string, bool> again_;   // names delivered again while in flight: complete
    platform::UniqueFd wake_{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};

    std::mutex queueMutex_;
    std::condition_variable queueChanged_;
    std::deque<std::string> queue_;
    // Changed and read under `queueMutex_`, together with the queue.
    bool stopping_ = false;

    std::mutex handedMutex_;
    std::condition_variable handedChanged_;
    std::deque<ClaimedFile> handed_;
    bool handedClosed_ = false; // no more files come to the writer
    std::mutex convertedMutex_;
    std::condition_variable convertedChanged_;
    std::deque<Converted> converted_;

    std::mutex resultMutex_;
    std::deque<FileResult> results_;
    std::atomic<bool> fatal_{false};
    // Written under `resultMutex_`; Run reads it once all threads have been joined.
    std::string fatalReason_;
    std::atomic<bool> running_{true};

    Heartbeats beats_;
    bool toldStall_ = false;
    std::chrono::steady_clock::time_point lastArrival_ = std::chrono::steady_clock::now();
    bool toldSilence_ = false;
    std::int64_t lastSettled_ = 0;           // seconds since the epoch
    static thread_local std::size_t worker_; // the worker thread's own number

    // Declared last, so the threads are destroyed before the queues and locks they use.
    std::vector<std::jthread> workers_;
    std::jthread writer_;
};

thread_local std::size_t Intake::worker_ = 0;

} // namespace

int RunIntake(const IntakeOptions& options, IntakeLog& log,
              const platform::ServiceNotifier& notifier, int stopFd) {
    // What is thrown outside the workers' own handlers ends here as a logged failure, such as a
    // state error during Recover or a system error from setting up the watch.
    try {
        return Intake(options, log, notifier).Run(stopFd);
    } catch (const std::system_error& error) {
        log.Write(LogPriority::Error, error.what());
    } catch (const StateError& error) {
        log.Write(LogPriority::Error, "the state database failed: " + std::string(error.what()));
    }
    return ExitFailure;
}

int ShowIntakeStatus(const std::filesystem::path& path, std::ostream& out, std::ostream& err) {
    try {
        IntakeState state(path, true, [&err, &path] {
            err << "orvalo: "
                << Format(Tr("Intake", "ожидание %1, которое держит другая программа…"),
                          {Quoted(path.string())})
                << std::endl;
        });
        const IntakeCounts counts = state.Counts();
        out << Format(Tr("Intake", "принято:     %1, %2"),
                      {Tr("Intake", "%n файлов", nullptr, counts.done),
                       Tr("Intake", "%n записей", nullptr, counts.records)})
            << '\n'
            << Format(Tr("Intake", "повторов:    %1"), {std::to_string(counts.duplicates)}) << '\n'
            << Format(Tr("Intake", "неудач:      %1"), {std::to_string(counts.failed)}) << '\n'
            << Format(Tr("Intake", "в работе:    %1"), {std::to_string(counts.taking)}) << '\n';
        const std::vector<IntakeRow> failures = state.LastFailures(10);
        if (!failures.empty())
            out << Tr("Intake", "последние неудачи:") << '\n';
        for (const IntakeRow& row : failures)
            out << "  " << row.finishedAt << "  " << Quoted(row.file.name) << "  "
                << ControlsEscaped(row.reason)
                << (row.recovered ? Tr("Intake", "  (его содержимое потом принято)") : "") << '\n';
        return ExitSuccess;
    } catch (const StateError& error) {
        err << "orvalo: " << path.string() << ": " << error.what() << '\n';
        return ExitFailure;
    }
}

} // namespace orvalo
