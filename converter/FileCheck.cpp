#include "FileCheck.h"

#include "LargePages.h"
#include "RecordChecks.h"
#include "Translate.h"
#include "UniqueFd.h"
#include "Workers.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace orvalo {

namespace {

constexpr std::size_t BlocksPerRead = 256;

// Sorts `keys` by their bytes, lowest first: a radix sort, byte by byte from the lowest, in
// linear time.
void SortKeys(std::vector<std::uint32_t>& keys, std::vector<std::uint32_t>& scratch) {
    scratch.resize(keys.size());
    for (int shift = 0; shift < 32; shift += 8) {
        std::array<std::size_t, 257> starts{};
        for (const std::uint32_t key : keys)
            ++starts[((key >> shift) & 0xFF) + 1];
        for (std::size_t b = 1; b < starts.size(); ++b)
            starts[b] += starts[b - 1];
        for (const std::uint32_t key : keys)
            scratch[starts[(key >> shift) & 0xFF]++] = key;
        keys.swap(scratch);
    }
}

// Groups the hashes by their top byte, in place: one counting pass, one pass of swaps into the
// 256 groups (each written at its own place, which the cache follows well).
void GroupHashes(RecordHashes& grouped) {
    std::vector<std::uint64_t>& hashes = grouped.hashes;
    std::array<std::size_t, 256> counts{};
    for (const std::uint64_t hash : hashes)
        ++counts[hash >> 56];
    std::array<std::size_t, 256> next{};
    for (std::size_t g = 0; g < 256; ++g) {
        grouped.starts[g + 1] = grouped.starts[g] + counts[g];
        next[g] = grouped.starts[g];
    }
    for (std::size_t g = 0; g < 256; ++g) {
        while (next[g] < grouped.starts[g + 1]) {
            std::uint64_t moving = hashes[next[g]];
            std::size_t home = moving >> 56;
            while (home != g) {
                std::swap(moving, hashes[next[home]++]);
                home = moving >> 56;
            }
            hashes[next[g]++] = moving;
        }
    }
}

class Checker {
public:
    Checker(FileReport& report, std::int32_t inputType, std::size_t listed, bool hashes)
        : report_(report)
        , table_(inputType == AlcatelEbcdic ? &EbcdicToAscii : nullptr)
        , listed_(listed)
        , hashes_(hashes) {}

    void Block(const std::uint8_t* raw, std::int64_t index) {
        // Every byte through the table, field 13 too: the checks never read it.
        std::uint8_t copy[BlockSize];
        const std::uint8_t* translated = raw;
        if (table_ != nullptr) {
            std::memcpy(copy, raw, BlockSize);
            TranslateBytes(copy, BlockSize, *table_);
            translated = copy;
        }
        const std::int64_t blockStart = index * static_cast<std::int64_t>(BlockSize);
        if (auto problem = CheckHeader(
                std::span<const std::uint8_t, BlockHeaderSize>(translated, BlockHeaderSize))) {
            ++report_.problemCount;
            Reserve();
            if (report_.problems.size() < listed_)
                report_.problems.push_back(
                    {index + 1, 0, blockStart, 0, std::move(problem->reason)});
        }
        for (std::size_t r = 0; r < RecordsPerBlock; ++r) {
            const std::size_t at = BlockHeaderSize + r * RecordSize;
            const RecordBytes rawRecord(raw + at, RecordSize);
            const RecordBytes record(translated + at, RecordSize);
            switch (ClassifySlot(rawRecord, record)) {
            case SlotKind::Empty:
                ++report_.empty;
                continue;
            case SlotKind::LeftOut:
                ++report_.leftOut;
                continue;
            case SlotKind::Record:
                break;
            }
            if (hashes_)
                report_.recordHashes.hashes.push_back(RecordHash(rawRecord.data()));
            CountDate(record);
            RecordProblemCodes found;
            const std::size_t count = FindRecordProblems(record, found);
            // Field 6 without a problem is a sound time: its first two digits are the hour.
            if (std::none_of(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(count),
                             [](const ProblemCode& problem) { return problem.field == 6; }))
                ++report_.hours[static_cast<std::size_t>((record[31] - '0') * 10 +
                                                         (record[32] - '0'))];
            report_.problemCount += static_cast<std::int64_t>(count);
            if (count > 0)
                Reserve();
            // Texts only for the problems listed: a damaged file has one or more in every
            // record.
            for (std::size_t i = 0; i < count && report_.problems.size() < listed_; ++i)
                report_.problems.push_back({index + 1, static_cast<int>(r) + 1,
                                            blockStart + static_cast<std::int64_t>(at),
                                            found[i].field, found[i].Reason()});
        }
    }

    // Puts the dates counted into the report, in the order of their bytes.
    void Flush() {
        Fold();
        std::vector<DateCount> counted = std::move(others_);
        const std::size_t others = counted.size();
        for (std::uint32_t i = 0; i < byDigits_.size(); ++i) {
            if (byDigits_[i] != 0)
                counted.push_back({DigitsKey(i), byDigits_[i]});
        }
        // Two sorted runs, of different keys.
        std::inplace_merge(
            counted.begin(), counted.begin() + static_cast<std::ptrdiff_t>(others), counted.end(),
            [](const DateCount& a, const DateCount& b) { return a.bytes < b.bytes; });
        report_.dates = std::move(counted);
    }

private:
    // Room for every problem that will be listed, taken at the first.
    void Reserve() {
        if (report_.problems.capacity() == 0)
            report_.problems.reserve(std::min(listed_, MaxListedProblems));
    }

    // Field 5's four bytes, the first highest, so that keys sort as the bytes do.
    static std::uint32_t DigitsKey(std::uint32_t number) {
        return static_cast<std::uint32_t>('0' + number / 1000) << 24 |
               static_cast<std::uint32_t>('0' + number / 100 % 10) << 16 |
               static_cast<std::uint32_t>('0' + number / 10 % 10) << 8 |
               static_cast<std::uint32_t>('0' + number % 10);
    }

    // A date of four digits is counted in a table indexed by them: a lookup per record would
    // cost more than all the checks.
    void CountDate(RecordBytes record) {
        const std::uint8_t* d = record.data() + RecordFields[4].offset;
        unsigned index = 0;
        bool digits = true;
        for (int i = 0; i < 4; ++i) {
            const unsigned digit = static_cast<std::uint8_t>(d[i] - '0');
            digits &= digit <= 9;
            index = index * 10 + digit;
        }
        if (digits) {
            ++byDigits_[index];
            return;
        }
        if (pending_.capacity() == 0)
            pending_.reserve(PendingDates);
        pending_.push_back(static_cast<std::uint32_t>(d[0]) << 24 |
                           static_cast<std::uint32_t>(d[1]) << 16 |
                           static_cast<std::uint32_t>(d[2]) << 8 | d[3]);
        if (pending_.size() == PendingDates)
            Fold();
    }

    // Counts the pending dates into the sorted counts of the others.
    void Fold() {
        SortKeys(pending_, scratch_);
        std::vector<DateCount>& merged = merged_;
        merged.clear();
        // With room for the dates of digits too, which Flush adds.
        merged.reserve(others_.size() + pending_.size() + byDigits_.size());
        auto known = others_.begin();
        for (auto at = pending_.begin(); at != pending_.end();) {
            const auto end =
                std::find_if(at, pending_.end(), [&](std::uint32_t key) { return key != *at; });
            for (; known != others_.end() && known->bytes < *at; ++known)
                merged.push_back(*known);
            std::int64_t count = end - at;
            if (known != others_.end() && known->bytes == *at)
                count += (known++)->records;
            merged.push_back({*at, count});
            at = end;
        }
        merged.insert(merged.end(), known, others_.end());
        std::swap(others_, merged);
        pending_.clear();
    }

    FileReport& report_;
    const TranslationTable* table_;
    const std::size_t listed_;
    const bool hashes_;
    std::vector<std::int64_t> byDigits_ = std::vector<std::int64_t>(10000);
    // Dates not of four digits: a damaged file may have a different one in every record, so
    // they are gathered and counted in sorted runs.
    static constexpr std::size_t PendingDates = std::size_t{1} << 20;
    std::vector<std::uint32_t> pending_;
    std::vector<std::uint32_t> scratch_;
    std::vector<DateCount> others_; // sorted
    std::vector<DateCount> merged_; // the next others_
};

} // namespace

std::uint64_t RecordHash(const std::uint8_t* record) {
    // Two lanes of multiply and rotate, every other word each, so that neither waits for the
    // other; their sum mixed at the end, so that each bit of the record moves the whole hash.
    const auto word = [record](std::size_t at) {
        std::uint64_t w;
        std::memcpy(&w, record + at, sizeof w);
        return w;
    };
    const auto step = [](std::uint64_t h, std::uint64_t w, std::uint64_t k) {
        h = (h ^ w) * k;
        return (h << 27) | (h >> 37);
    };
    constexpr std::uint64_t K1 = 0x9E3779B97F4A7C15ULL;
    constexpr std::uint64_t K2 = 0xC2B2AE3D27D4EB4FULL;
    std::uint32_t tail;
    std::memcpy(&tail, record + 56, sizeof tail);
    std::uint64_t a = 0x243F6A8885A308D3ULL;
    std::uint64_t b = 0x13198A2E03707344ULL;
    a = step(a, word(0), K1);
    b = step(b, word(8), K2);
    a = step(a, word(16), K1);
    b = step(b, word(24), K2);
    a = step(a, word(32), K1);
    b = step(b, word(40), K2);
    a = step(a, word(48), K1);
    b = step(b, tail, K2);
    std::uint64_t h = a ^ (b * 0xFF51AFD7ED558CCDULL);
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ULL;
    h ^= h >> 33;
    return h == 0 ? 1 : h; // 0 marks a free place where hashes are counted
}

std::vector<std::uint64_t> RepeatedHashes(const std::vector<RecordHashes>& files) {
    // A group at a time, of every file: a table of it fits the cache, and a hash met again in it
    // repeats. Two threads take half the groups each.
    const auto groups = [&files](std::size_t first, std::size_t last) {
        std::vector<std::uint64_t> repeated;
        std::vector<std::uint64_t> table;
        std::vector<std::uint8_t> seen; // 1: met once, 2: said to repeat
        for (std::size_t g = first; g < last; ++g) {
            std::size_t total = 0;
            for (const RecordHashes& file : files)
                total += file.starts[g + 1] - file.starts[g];
            std::size_t size = 16;
            while (size < 2 * total)
                size *= 2;
            table.assign(size, 0);
            seen.assign(size, 0);
            const std::size_t mask = size - 1;
            for (const RecordHashes& file : files) {
                for (std::size_t i = file.starts[g]; i < file.starts[g + 1]; ++i) {
                    const std::uint64_t hash = file.hashes[i];
                    std::size_t at = hash & mask; // the top byte is the group's, the rest random
                    while (table[at] != 0 && table[at] != hash)
                        at = (at + 1) & mask;
                    if (table[at] == 0) {
                        table[at] = hash;
                        seen[at] = 1;
                    } else if (seen[at] == 1) {
                        repeated.push_back(hash);
                        seen[at] = 2;
                    }
                }
            }
        }
        return repeated;
    };
    std::vector<std::uint64_t> upper;
    std::thread second([&] { upper = groups(128, 256); });
    std::vector<std::uint64_t> repeated = groups(0, 128);
    second.join();
    repeated.insert(repeated.end(), upper.begin(), upper.end()); // the upper groups sort higher
    std::sort(repeated.begin(), repeated.end());
    return repeated;
}

RepeatedRecords FindRepeatedRecords(const std::vector<std::string>& inputs, std::int32_t inputType,
                                    const std::vector<std::uint64_t>& repeated,
                                    std::size_t listed) {
    // The records of each repeated hash by their bytes: two different records that share a
    // hash are told apart, and one seen once is no repeat.
    std::vector<RepeatedRecord> found;
    std::vector<std::string> foundRaw; // the bytes as read of each found record
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> byHash;
    const TranslationTable* table = inputType == AlcatelEbcdic ? &EbcdicToAscii : nullptr;
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(BlocksPerRead * BlockSize);
    for (std::size_t file = 0; file < inputs.size(); ++file) {
        std::string failure;
        const platform::UniqueFd fd = platform::OpenRegularFile(inputs[file], failure);
        if (!fd.IsOpen())
            throw std::runtime_error(failure);
        for (std::int64_t first = 0;; first += static_cast<std::int64_t>(BlocksPerRead)) {
            const long long got =
                platform::ReadFully(fd.Get(), buffer.get(), BlocksPerRead * BlockSize);
            if (got < 0)
                throw std::runtime_error("cannot read \"" + inputs[file] +
                                         "\": " + std::strerror(errno));
            const auto blocks =
                static_cast<std::int64_t>(static_cast<std::size_t>(got) / BlockSize);
            for (std::int64_t b = 0; b < blocks; ++b) {
                for (std::size_t r = 0; r < RecordsPerBlock; ++r) {
                    const std::size_t at =
                        static_cast<std::size_t>(b) * BlockSize + BlockHeaderSize + r * RecordSize;
                    const std::uint8_t* raw = buffer.get() + at;
                    const std::uint64_t hash = RecordHash(raw);
                    if (!std::binary_search(repeated.begin(), repeated.end(), hash))
                        continue;
                    std::array<std::uint8_t, RecordSize> translated;
                    std::copy_n(raw, RecordSize, translated.begin());
                    if (table != nullptr)
                        TranslateBytes(translated.data(), RecordSize, *table);
                    if (ClassifySlot(RecordBytes(raw, RecordSize), translated) != SlotKind::Record)
                        continue;
                    const std::string bytes(reinterpret_cast<const char*>(raw), RecordSize);
                    std::vector<std::size_t>& same = byHash[hash];
                    auto known = std::find_if(same.begin(), same.end(),
                                              [&](std::size_t i) { return foundRaw[i] == bytes; });
                    if (known == same.end()) {
                        same.push_back(found.size());
                        foundRaw.push_back(bytes);
                        found.push_back(
                            {std::string(reinterpret_cast<const char*>(translated.data()),
                                         RecordSize),
                             {}});
                        known = same.end() - 1;
                    }
                    const std::int64_t block = first + b;
                    found[*known].places.push_back(
                        {file, block + 1, static_cast<int>(r) + 1,
                         block * static_cast<std::int64_t>(BlockSize) +
                             static_cast<std::int64_t>(BlockHeaderSize + r * RecordSize)});
                }
            }
            if (static_cast<std::size_t>(got) < BlocksPerRead * BlockSize)
                break;
        }
    }
    RepeatedRecords report;
    for (RepeatedRecord& record : found) {
        if (record.places.size() < 2)
            continue;
        ++report.records;
        report.places += static_cast<std::int64_t>(record.places.size());
        if (report.listed.size() < listed)
            report.listed.push_back(std::move(record));
    }
    return report;
}

FileReport CheckFile(const std::string& path, std::int32_t inputType, int fd, std::size_t listed,
                     bool hashes) {
    FileReport report;
    report.path = path;
    platform::UniqueFd own;
    if (fd < 0) {
        std::string failure;
        own = platform::OpenRegularFile(path, failure);
        if (!own.IsOpen()) {
            report.error = failure;
            return report;
        }
        fd = own.Get();
    }
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(BlocksPerRead * BlockSize);
    if (struct stat info{}; hashes && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        const std::size_t most =
            static_cast<std::size_t>(info.st_size) / BlockSize * RecordsPerBlock;
        report.recordHashes.hashes.reserve(most);
        platform::PreferLargePages(report.recordHashes.hashes.data(), most * sizeof(std::uint64_t));
    }
    Checker checker(report, inputType, listed, hashes);
    std::int64_t block = 0;
    std::size_t pending = 0; // bytes in the buffer not yet a whole block
    for (;;) {
        const long long got =
            platform::ReadFully(fd, buffer.get() + pending, BlocksPerRead * BlockSize - pending);
        if (got < 0) {
            report = FileReport{};
            report.path = path;
            report.error = "cannot read \"" + path + "\": " + std::strerror(errno);
            return report;
        }
        report.size += got;
        const std::size_t have = pending + static_cast<std::size_t>(got);
        const std::size_t whole = have / BlockSize;
        for (std::size_t b = 0; b < whole; ++b)
            checker.Block(buffer.get() + b * BlockSize, block++);
        pending = have - whole * BlockSize;
        if (pending > 0 && whole > 0)
            std::memmove(buffer.get(), buffer.get() + whole * BlockSize, pending);
        if (got == 0 || have < BlocksPerRead * BlockSize)
            break;
    }
    checker.Flush();
    if (hashes)
        GroupHashes(report.recordHashes);
    report.blocks = block;
    report.records = block * static_cast<std::int64_t>(RecordsPerBlock);
    report.trailingBytes = static_cast<std::int64_t>(pending);
    return report;
}

void CheckFilesInOrder(const std::vector<std::string>& inputs, std::int32_t inputType,
                       std::size_t listed, unsigned jobs,
                       const std::function<void(FileReport&)>& take, bool hashes) {
    std::mutex turn;
    std::condition_variable turnChanged;
    std::size_t taken = 0;
    std::exception_ptr failure;
    std::atomic<std::size_t> next{0};
    RunOnThreads(jobs, [&] {
        for (std::size_t i; (i = next++) < inputs.size();) {
            const std::string& input = inputs[i];
            FileReport file;
            try {
                file =
                    CheckFile(input, inputType, input == "-" ? STDIN_FILENO : -1, listed, hashes);
            } catch (const std::bad_alloc&) {
                file = FileReport{};
                file.path = input;
                file.error = "out of memory";
            }
            std::unique_lock lock(turn);
            turnChanged.wait(lock, [&] { return taken == i; });
            try {
                if (!failure)
                    take(file);
            } catch (...) {
                failure = std::current_exception();
            }
            ++taken;
            turnChanged.notify_all();
        }
    });
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace orvalo
