#include "FileCheck.h"

#include "JobBasics.h"
#include "LargePages.h"
#include "RadixSort.h"
#include "RecordChecks.h"
#include "RecordFile.h"
#include "RecordTable.h"
#include "Translate.h"
#include "UniqueFd.h"
#include "Workers.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <list>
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
    Checker(FileReport& report, const TranslationTable* table, std::size_t listed, bool hashes)
        : report_(report)
        , table_(table)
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
            const std::size_t before = repeated.size();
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
            // Sorted a group at a time, while it is in the cache: the groups follow in order.
            platform::RadixSort(
                repeated.data() + before, repeated.size() - before,
                [](std::uint64_t hash) { return hash; }, std::less<>{}, false, 6);
        }
        return repeated;
    };
    std::vector<std::uint64_t> upper;
    std::thread second([&] { upper = groups(128, 256); });
    std::vector<std::uint64_t> repeated = groups(0, 128);
    second.join();
    repeated.insert(repeated.end(), upper.begin(), upper.end()); // the upper groups sort higher
    return repeated;
}

namespace {

// The inputs, open for reading single records: the last few used stay open.
class OpenInputs {
public:
    explicit OpenInputs(const std::vector<std::string>& paths)
        : paths_(paths) {}

    // The record at `slot` of input `file`, valid until the next call. Throws RecordFileError.
    const std::uint8_t* RecordAt(std::size_t file, std::int64_t slot) {
        auto open = std::find_if(open_.begin(), open_.end(),
                                 [file](const auto& entry) { return entry.first == file; });
        if (open == open_.end()) {
            if (open_.size() == MostOpen)
                open_.pop_back();
            open_.emplace_front(file, std::make_unique<RecordFile>(paths_[file], CachedBlocks));
            open = open_.begin();
        } else if (open != open_.begin()) {
            open_.splice(open_.begin(), open_, open);
            open = open_.begin();
        }
        return open->second->RecordAt(slot);
    }

private:
    static constexpr std::size_t MostOpen = 8;
    static constexpr std::size_t CachedBlocks = 1024; // 2 MiB each

    const std::vector<std::string>& paths_;
    std::list<std::pair<std::size_t, std::unique_ptr<RecordFile>>> open_; // the latest first
};

// Where a record is among the inputs: its input above SlotBits, its slot below.
constexpr int SlotBits = 40;

std::uint64_t Position(std::size_t file, std::int64_t slot) {
    return static_cast<std::uint64_t>(file) << SlotBits | static_cast<std::uint64_t>(slot);
}

std::size_t FileOf(std::uint64_t position) {
    return static_cast<std::size_t>(position >> SlotBits);
}

std::int64_t SlotOf(std::uint64_t position) {
    return static_cast<std::int64_t>(position & ((std::uint64_t{1} << SlotBits) - 1));
}

RepeatedRecord::Place PlaceOf(std::uint64_t position) {
    const std::int64_t slot = SlotOf(position);
    const auto slots = static_cast<std::int64_t>(RecordsPerBlock);
    return {FileOf(position), slot / slots + 1, static_cast<int>(slot % slots) + 1,
            SlotOffset(slot)};
}

// The search for the records whose hash repeats, in two more readings of the inputs. First every
// record is counted: for each hash, the records equal to its first record beside the hash with
// the place of that first record, records of other bytes under the same hash (as rare as two
// records sharing a hash) apart by their bytes. Then the first
// records to be listed are chosen, and only their places are gathered, reading the inputs until
// every place of them is found.
class RepeatSearch {
public:
    RepeatSearch(const std::vector<std::string>& inputs, const CheckControl& control,
                 std::int32_t inputType, const std::vector<std::uint64_t>& repeated,
                 std::size_t listed)
        : paths_(inputs)
        , inputs_(inputs)
        , control_(control)
        , table_(control.TableFor(inputType))
        , capacity_(repeated.size() * 4 / 3 + 1)
        , tallies_(capacity_)
        , listed_(listed) {
        // The repeated hashes come sorted, and a hash's home rises with it: filled in order.
        for (const std::uint64_t hash : repeated) {
            std::size_t at = Home(hash);
            while (tallies_[at].hash != 0)
                at = at + 1 == capacity_ ? 0 : at + 1;
            tallies_[at].hash = hash;
        }
    }

    RepeatedRecords Run() {
        CountAll();
        ChooseListed();
        if (!chosen_.empty())
            GatherPlaces();
        RepeatedRecords report;
        const auto add = [&report](std::int64_t places) {
            if (places < 2)
                return;
            ++report.records;
            report.places += places;
        };
        for (const Tally& tally : tallies_)
            add(tally.count);
        for (const auto& [bytes, other] : others_)
            add(other.count);
        report.listed.reserve(chosen_.size());
        for (Chosen& chosen : chosen_)
            report.listed.push_back(std::move(chosen.record));
        return report;
    }

private:
    static constexpr std::int64_t BatchBlocks = 1024; // 2 MiB of records a batch
    static constexpr std::size_t LookAhead = 16;

    // A record under a repeated hash and how many are equal to it.
    struct Tally {
        std::uint64_t hash = 0;  // 0: a free place
        std::uint64_t first = 0; // the position of the first record, plus one; 0: none yet
        std::int64_t count = 0;
    };

    // A record to be listed: its bytes as read, and as reported with its places.
    struct Chosen {
        std::uint64_t hash;
        std::array<std::uint8_t, RecordSize> raw;
        RepeatedRecord record;
        std::int64_t count;
    };

    [[nodiscard]] std::size_t Home(std::uint64_t hash) const {
        return static_cast<std::size_t>((static_cast<unsigned __int128>(hash) * capacity_) >> 64);
    }

    // The tally of `hash`, or null when it does not repeat.
    Tally* Find(std::uint64_t hash) {
        for (std::size_t at = Home(hash);; at = at + 1 == capacity_ ? 0 : at + 1) {
            if (tallies_[at].hash == hash)
                return &tallies_[at];
            if (tallies_[at].hash == 0)
                return nullptr;
        }
    }

    void CountAll() {
        const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(BatchBlocks * BlockSize);
        batch_ = buffer.get();
        std::vector<std::uint64_t> hashes;
        for (std::size_t file = 0; file < paths_.size(); ++file) {
            RecordFile input(paths_[file], 0);
            batchFile_ = file;
            for (batchFirst_ = 0; batchFirst_ < input.Blocks(); batchFirst_ += BatchBlocks) {
                if (control_.Stopped())
                    throw CheckStopped();
                batchCount_ = std::min(BatchBlocks, input.Blocks() - batchFirst_);
                input.ReadBlocks(batchFirst_, batchCount_, batch_);
                const auto slots = static_cast<std::uint32_t>(batchCount_) * RecordsPerBlock;
                hashes.resize(slots);
                for (std::uint32_t i = 0; i < slots; ++i)
                    hashes[i] = RecordHash(BatchRecord(i));
                const std::int64_t firstSlot =
                    batchFirst_ * static_cast<std::int64_t>(RecordsPerBlock);
                for (std::uint32_t i = 0; i < slots; ++i) {
                    // The table fetched a little ahead: its look-ups wait for memory side by
                    // side rather than one after another.
                    if (i + LookAhead < slots)
                        __builtin_prefetch(&tallies_[Home(hashes[i + LookAhead])]);
                    Tally* const tally = Find(hashes[i]);
                    const std::uint8_t* raw = BatchRecord(i);
                    if (tally != nullptr && HoldsRecord(raw, table_))
                        Count(*tally, raw, Position(file, firstSlot + i));
                }
            }
        }
        batch_ = nullptr;
    }

    const std::uint8_t* BatchRecord(std::uint32_t index) const {
        return batch_ + index / RecordsPerBlock * BlockSize + BlockHeaderSize +
               index % RecordsPerBlock * RecordSize;
    }

    // The bytes of the record at `position`: from the batch in hand when it is there.
    const std::uint8_t* BytesAt(std::uint64_t position) {
        const std::int64_t slot = SlotOf(position);
        const std::int64_t first = batchFirst_ * static_cast<std::int64_t>(RecordsPerBlock);
        if (batch_ != nullptr && FileOf(position) == batchFile_ && slot >= first &&
            slot < first + batchCount_ * static_cast<std::int64_t>(RecordsPerBlock))
            return BatchRecord(static_cast<std::uint32_t>(slot - first));
        return inputs_.RecordAt(FileOf(position), slot);
    }

    void Count(Tally& tally, const std::uint8_t* raw, std::uint64_t position) {
        if (tally.first == 0) {
            tally.first = position + 1;
            tally.count = 1;
            return;
        }
        if (std::memcmp(BytesAt(tally.first - 1), raw, RecordSize) == 0) {
            ++tally.count;
            return;
        }
        auto [other, isNew] =
            others_.try_emplace(std::string(reinterpret_cast<const char*>(raw), RecordSize));
        if (isNew)
            other->second = {tally.hash, position + 1, 0};
        ++other->second.count;
    }

    // The first `listed_` records that repeat, by the place they were first found.
    void ChooseListed() {
        // The latest of those chosen so far on top.
        std::vector<std::pair<std::uint64_t, const Tally*>> heap;
        const auto consider = [&](const Tally& tally) {
            if (tally.count < 2 || listed_ == 0)
                return;
            if (heap.size() == listed_) {
                if (tally.first >= heap.front().first)
                    return;
                std::pop_heap(heap.begin(), heap.end());
                heap.pop_back();
            }
            heap.emplace_back(tally.first, &tally);
            std::push_heap(heap.begin(), heap.end());
        };
        for (const Tally& tally : tallies_)
            consider(tally);
        for (const auto& [bytes, other] : others_)
            consider(other);
        std::sort_heap(heap.begin(), heap.end());
        chosen_.reserve(heap.size());
        for (const auto& [first, tally] : heap) {
            Chosen chosen{tally->hash, {}, {}, tally->count};
            std::copy_n(inputs_.RecordAt(FileOf(first - 1), SlotOf(first - 1)), RecordSize,
                        chosen.raw.begin());
            chosen.record.bytes.assign(reinterpret_cast<const char*>(chosen.raw.data()),
                                       RecordSize);
            if (table_ != nullptr)
                TranslateBytes(reinterpret_cast<std::uint8_t*>(chosen.record.bytes.data()),
                               RecordSize, *table_);
            chosen_.push_back(std::move(chosen));
        }
    }

    // Reads the inputs again for the places of the records chosen, until all are found.
    void GatherPlaces() {
        // The chosen by hash: open addressing over their indexes, a hash's entries side by side.
        std::size_t size = 16;
        while (size < 2 * chosen_.size())
            size *= 2;
        std::vector<std::uint32_t> byHash(size, NoChosen);
        const std::size_t mask = size - 1;
        std::int64_t missing = 0;
        for (std::uint32_t i = 0; i < chosen_.size(); ++i) {
            std::size_t at = chosen_[i].hash & mask;
            while (byHash[at] != NoChosen)
                at = (at + 1) & mask;
            byHash[at] = i;
            missing += chosen_[i].count;
        }
        for (std::size_t file = 0; file < paths_.size() && missing > 0; ++file) {
            RecordFile input(paths_[file], 0);
            for (std::int64_t first = 0; first < input.Blocks() && missing > 0;
                 first += RecordFile::RunBlocks) {
                if (control_.Stopped())
                    throw CheckStopped();
                const std::int64_t count = std::min(RecordFile::RunBlocks, input.Blocks() - first);
                const std::uint8_t* blocks = input.Read(first, count);
                for (std::int64_t s = 0; s < count * static_cast<std::int64_t>(RecordsPerBlock);
                     ++s) {
                    const std::uint8_t* raw = blocks + s / RecordsPerBlock * BlockSize +
                                              BlockHeaderSize + s % RecordsPerBlock * RecordSize;
                    const std::uint64_t hash = RecordHash(raw);
                    for (std::size_t at = hash & mask; byHash[at] != NoChosen;
                         at = (at + 1) & mask) {
                        Chosen& chosen = chosen_[byHash[at]];
                        if (chosen.hash != hash ||
                            std::memcmp(chosen.raw.data(), raw, RecordSize) != 0 ||
                            !HoldsRecord(raw, table_))
                            continue;
                        chosen.record.places.push_back(PlaceOf(Position(
                            file, first * static_cast<std::int64_t>(RecordsPerBlock) + s)));
                        --missing;
                        break;
                    }
                }
            }
        }
    }

    static constexpr std::uint32_t NoChosen = ~std::uint32_t{0};

    const std::vector<std::string>& paths_;
    OpenInputs inputs_;
    const CheckControl& control_;
    const TranslationTable* table_;
    std::size_t capacity_;
    std::vector<Tally> tallies_;                    // open addressing by hash
    std::unordered_map<std::string, Tally> others_; // by the record's bytes
    std::size_t listed_;
    std::vector<Chosen> chosen_; // in the order first found
    // The batch in hand while counting.
    std::uint8_t* batch_ = nullptr;
    std::size_t batchFile_ = 0;
    std::int64_t batchFirst_ = 0;
    std::int64_t batchCount_ = 0;
};

} // namespace

RepeatedRecords FindRepeatedRecords(const std::vector<std::string>& inputs, std::int32_t inputType,
                                    const std::vector<std::uint64_t>& repeated, std::size_t listed,
                                    const CheckControl& control) {
    return RepeatSearch(inputs, control, inputType, repeated, listed).Run();
}

const TranslationTable* CheckControl::TableFor(std::int32_t inputType) const {
    if (inputType != AlcatelEbcdic)
        return nullptr;
    return ebcdicTable != nullptr ? ebcdicTable : &EbcdicToAscii;
}

FileReport CheckFile(const std::string& path, std::int32_t inputType, int fd, std::size_t listed,
                     bool hashes, const CheckControl& control) {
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
    Checker checker(report, control.TableFor(inputType), listed, hashes);
    std::int64_t block = 0;
    std::size_t pending = 0; // bytes in the buffer not yet a whole block
    for (;;) {
        if (control.Stopped()) {
            report = FileReport{};
            report.path = path;
            report.error = StoppedError;
            return report;
        }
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

std::size_t CheckMemory(const std::vector<std::string>& inputs, std::size_t listed, bool hashes) {
    // Every distinct date of a file's bytes, and the texts a listed problem may carry.
    constexpr std::size_t MostDates = std::size_t{1} << 16;
    constexpr std::size_t ProblemText = 128;
    std::size_t bytes = BlocksPerRead * BlockSize + MostDates * sizeof(DateCount) +
                        listed * (sizeof(CheckProblem) + ProblemText);
    if (hashes) {
        std::int64_t largest = 0;
        for (const std::string& input : inputs) {
            if (struct stat info{}; ::stat(input.c_str(), &info) == 0 && S_ISREG(info.st_mode))
                largest = std::max<std::int64_t>(largest, info.st_size);
        }
        bytes +=
            static_cast<std::size_t>(largest) / BlockSize * RecordsPerBlock * sizeof(std::uint64_t);
    }
    return bytes;
}

void CheckFilesInOrder(const std::vector<std::string>& inputs, std::int32_t inputType,
                       std::size_t listed, unsigned jobs,
                       const std::function<void(FileReport&)>& take, bool hashes,
                       const CheckControl& control) {
    std::mutex turn;
    std::condition_variable turnChanged;
    std::size_t taken = 0;
    std::exception_ptr failure;
    std::atomic<std::size_t> next{0};
    RetryAloneWhenOutOfMemory gate;
    RunOnThreads(jobs, [&] {
        for (std::size_t i; (i = next++) < inputs.size();) {
            const std::string& input = inputs[i];
            FileReport file;
            try {
                file = gate.Run([&] {
                    return CheckFile(input, inputType,
                                     input == "-" && control.dashIsStandardInput ? STDIN_FILENO
                                                                                 : -1,
                                     listed, hashes, control);
                });
            } catch (const std::bad_alloc&) {
                file = FileReport{};
                file.path = input;
                file.error = OutOfMemoryText();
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
