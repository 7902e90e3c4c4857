/*
 * Builds call-record files block by block from one seeded random stream. NextBlock writes a
 * numbered header and fills the slots through Record, whose helpers compose text and pass it to
 * Characters, the one place that chooses between EBCDIC and ASCII. The draws share state_, so
 * adding, removing or reordering a draw changes the bytes generated after it for the same seed.
 * For the same reason the blocks are asked for first and Tail last, as GenerateFile does.
 */
#include "CallRecordGenerator.h"

#include <algorithm>
#include <cstdio>

namespace cdrgen {

namespace {

// These must stay in step: 8 + 34 * 60 = 2048, so header and slots fill a block with no gap, and
// NextBlock relies on that to write every byte.
constexpr int BlockSize = 2048;
constexpr int HeaderSize = 8;
constexpr int RecordSize = 60;
constexpr int RecordsPerBlock = 34;

// The generator writes only digits, upper-case letters and spaces; their EBCDIC codes.
std::uint8_t ToEbcdic(char c) {
    // EBCDIC letters lie in three separate runs, so one offset from 'A' would go wrong after I:
    // 'I' is 0xC9, but 'J' is 0xD1 and 'S' is 0xE2.
    if (c >= '0' && c <= '9')
        return static_cast<std::uint8_t>(0xF0 + (c - '0'));
    if (c >= 'A' && c <= 'I')
        return static_cast<std::uint8_t>(0xC1 + (c - 'A'));
    if (c >= 'J' && c <= 'R')
        return static_cast<std::uint8_t>(0xD1 + (c - 'J'));
    if (c >= 'S' && c <= 'Z')
        return static_cast<std::uint8_t>(0xE2 + (c - 'S'));
    return 0x40; // space
}

} // namespace

CallRecordGenerator::CallRecordGenerator(const GeneratorOptions& options)
    : options_(options)
    , state_(options.seed) {}

// The result is in 0..bound-1; bound must not be 0, since it is the divisor of the final
// remainder.
std::uint32_t CallRecordGenerator::Random(std::uint32_t bound) {
    // splitmix64: the same numbers on every platform and standard library.
    state_ += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    return static_cast<std::uint32_t>(z % bound);
}

// Takes exactly count characters and neither needs nor writes a terminating null.
void CallRecordGenerator::Characters(std::uint8_t* out, const char* text, int count) {
    for (int i = 0; i < count; ++i)
        out[i] = options_.ebcdic ? ToEbcdic(text[i]) : static_cast<std::uint8_t>(text[i]);
}

// The local buffer limits count to 32; each digit costs one draw.
void CallRecordGenerator::Digits(std::uint8_t* out, int count) {
    char text[32];
    for (int i = 0; i < count; ++i)
        text[i] = static_cast<char>('0' + Random(10));
    Characters(out, text, count);
}

// The digits are left-aligned and the rest is filled with the letter F. With width 8 and minDigits
// 4, Random(5) adds 0..4, giving 4 to 8 digits; five digits are followed by "FFF". minDigits must
// not exceed width.
void CallRecordGenerator::PaddedNumber(std::uint8_t* out, int width, int minDigits) {
    const int digits =
        minDigits + static_cast<int>(Random(static_cast<std::uint32_t>(width - minDigits + 1)));
    Digits(out, digits);
    char pad[32];
    std::fill_n(pad, width - digits, 'F');
    Characters(out + digits, pad, width - digits);
}

void CallRecordGenerator::PoolNumber(std::uint8_t* out, int width, int minDigits,
                                     std::uint32_t pool, std::uint64_t salt) {
    if (pool == 0) {
        PaddedNumber(out, width, minDigits);
        return;
    }
    // The subscriber's number from a generator of its own, seeded by who it is.
    const std::uint32_t index = Random(pool);
    // The main stream is put back afterwards, so a pooled number costs it one draw however many
    // digits the number has. The salt keeps the calling and called pools from sharing a sequence.
    const std::uint64_t after = state_;
    state_ = (options_.seed ^ salt) * 0x9E3779B97F4A7C15ULL + index;
    PaddedNumber(out, width, minDigits);
    state_ = after;
}

// value must be in 0..99; the leading zero is kept, so 7 becomes "07".
void CallRecordGenerator::TwoDigits(std::uint8_t* out, int value) {
    const char text[2] = {static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
    Characters(out, text, 2);
}

void CallRecordGenerator::Record(std::uint8_t* r) {
    static constexpr const char* Exchanges[] = {"MSK", "SPB", "NSK", "EKB", "KZN", "ABC"};
    const char type[1] = {static_cast<char>('1' + Random(4))};
    Characters(r + 0, type, 1);
    Characters(r + 1, Exchanges[Random(std::size(Exchanges))], 3);
    PoolNumber(r + 4, 8, 4, options_.callers, 0xCA11E5);  // calling number
    PoolNumber(r + 12, 15, 7, options_.called, 0xCA11ED); // called number
    // Stopping at day 28 makes every day valid in every month.
    TwoDigits(r + 27, 1 + static_cast<int>(Random(28)));  // day
    TwoDigits(r + 29, 1 + static_cast<int>(Random(12)));  // month
    TwoDigits(r + 31, static_cast<int>(Random(24)));      // start time
    TwoDigits(r + 33, static_cast<int>(Random(60)));
    TwoDigits(r + 35, static_cast<int>(Random(60)));
    // Hours, minutes and seconds, so at most 02:59:59.
    TwoDigits(r + 37, static_cast<int>(Random(3))); // duration
    TwoDigits(r + 39, static_cast<int>(Random(60)));
    TwoDigits(r + 41, static_cast<int>(Random(60)));
    Digits(r + 43, 6); // charge units
    Digits(r + 49, 2); // route codes
    Digits(r + 51, 2);
    // A braced list is evaluated left to right, so the three draws have a fixed order on every
    // compiler. The third letter is drawn here but written after the binary field.
    const char flags[3] = {static_cast<char>('A' + Random(26)), static_cast<char>('A' + Random(26)),
                           static_cast<char>('A' + Random(26))};
    Characters(r + 53, flags, 2);
    for (int i = 0; i < 4; ++i) // field 13: binary, any byte value
        r[55 + i] = static_cast<std::uint8_t>(Random(256));
    Characters(r + 59, flags + 2, 1);
}

std::vector<std::uint8_t> CallRecordGenerator::NextBlock() {
    std::vector<std::uint8_t> block(BlockSize);
    char header[16];
    // "S12" and five digits make exactly HeaderSize characters; the remainder keeps it so, the
    // number returning to 00000 at block 100000.
    std::snprintf(header, sizeof header, "S12%05lld", static_cast<long long>(nextBlock_ % 100000));
    Characters(block.data(), header, HeaderSize);
    const bool last = nextBlock_ + 1 == options_.blocks;
    // With 5 empty slots, slots 29 to 33 of the last block are filler; a count above 34 empties
    // the whole block.
    const int empty = last ? std::clamp(options_.emptySlots, 0, RecordsPerBlock) : 0;
    for (int r = 0; r < RecordsPerBlock; ++r) {
        std::uint8_t* record = block.data() + HeaderSize + r * RecordSize;
        if (r >= RecordsPerBlock - empty) {
            char filler[RecordSize];
            std::fill_n(filler, RecordSize, 'F');
            Characters(record, filler, RecordSize);
            std::fill_n(record + 55, 4, std::uint8_t{0}); // field 13 is binary in every slot
        } else {
            Record(record);
        }
    }
    ++nextBlock_;
    return block;
}

std::vector<std::uint8_t> CallRecordGenerator::Tail() {
    // Limited to 2047 bytes, because 2048 would read as one more whole block.
    std::vector<std::uint8_t> tail(
        static_cast<std::size_t>(std::clamp(options_.tailBytes, 0, BlockSize - 1)));
    for (auto& byte : tail)
        byte = static_cast<std::uint8_t>(Random(256));
    return tail;
}

// Same call order as the cdrgen tool, so equal options give equal bytes.
std::vector<std::uint8_t> GenerateFile(const GeneratorOptions& options) {
    CallRecordGenerator generator(options);
    std::vector<std::uint8_t> file;
    for (std::int64_t b = 0; b < options.blocks; ++b) {
        const auto block = generator.NextBlock();
        file.insert(file.end(), block.begin(), block.end());
    }
    const auto tail = generator.Tail();
    file.insert(file.end(), tail.begin(), tail.end());
    return file;
}

} // namespace cdrgen
