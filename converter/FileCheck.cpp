#include "FileCheck.h"

#include "RecordChecks.h"
#include "Translate.h"
#include "UniqueFd.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace orvalo {

namespace {

constexpr std::size_t BlocksPerRead = 256;

class Checker {
public:
    Checker(FileReport& report, std::int32_t inputType)
        : report_(report)
        , table_(inputType == AlcatelEbcdic ? &EbcdicToAscii : nullptr) {}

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
                std::span<const std::uint8_t, BlockHeaderSize>(translated, BlockHeaderSize)))
            Note({index + 1, 0, blockStart, 0, std::move(problem->reason)});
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
            CountDate(record);
            std::vector<RecordProblem> problems = CheckRecord(record);
            const std::optional<int> hour =
                problems.empty() ? std::optional<int>((record[31] - '0') * 10 + (record[32] - '0'))
                                 : RecordHour(record);
            if (hour)
                ++report_.hours[static_cast<std::size_t>(*hour)];
            for (RecordProblem& problem : problems)
                Note({index + 1, static_cast<int>(r) + 1,
                      blockStart + static_cast<std::int64_t>(at), problem.field,
                      std::move(problem.reason)});
        }
    }

    // Moves the dates counted by their digits into the report.
    void Flush() {
        for (std::size_t i = 0; i < byDigits_.size(); ++i) {
            if (byDigits_[i] == 0)
                continue;
            const char text[] = {
                static_cast<char>('0' + i / 1000), static_cast<char>('0' + i / 100 % 10), '/',
                static_cast<char>('0' + i / 10 % 10), static_cast<char>('0' + i % 10)};
            report_.dates[std::string(text, sizeof text)] += byDigits_[i];
            byDigits_[i] = 0;
        }
    }

private:
    // A date of four digits is counted in a table indexed by them: a lookup of the map per
    // record would cost more than all the checks.
    void CountDate(RecordBytes record) {
        const std::uint8_t* d = record.data() + RecordFields[4].offset;
        unsigned index = 0;
        bool digits = true;
        for (int i = 0; i < 4; ++i) {
            const unsigned digit = static_cast<std::uint8_t>(d[i] - '0');
            digits &= digit <= 9;
            index = index * 10 + digit;
        }
        if (digits)
            ++byDigits_[index];
        else
            ++report_.dates[RecordDate(record)];
    }

    void Note(CheckProblem problem) {
        ++report_.problemCount;
        if (report_.problems.size() < MaxListedProblems)
            report_.problems.push_back(std::move(problem));
    }

    FileReport& report_;
    const TranslationTable* table_;
    std::vector<std::int64_t> byDigits_ = std::vector<std::int64_t>(10000);
};

} // namespace

FileReport CheckFile(const std::string& path, std::int32_t inputType, int fd) {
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
    Checker checker(report, inputType);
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
    report.blocks = block;
    report.records = block * static_cast<std::int64_t>(RecordsPerBlock);
    report.trailingBytes = static_cast<std::int64_t>(pending);
    return report;
}

} // namespace orvalo
