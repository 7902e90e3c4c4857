#pragma once

// Synthetic call-record files for trying and measuring the converter: realistic field contents,
// deterministic from a seed.

#include <cstdint>
#include <vector>

namespace cdrgen {

struct GeneratorOptions {
    std::uint64_t seed = 1;
    std::int64_t blocks = 4;
    bool ebcdic = true;
    // Slots at the end of the last block filled with "F" (an empty slot).
    int emptySlots = 5;
    // Bytes after the last whole block (a trailing part shorter than a block).
    int tailBytes = 0;
    // The calling and called numbers drawn from this many subscribers each, as a real
    // exchange's day repeats them; 0: every number drawn afresh.
    std::uint32_t callers = 0;
    std::uint32_t called = 0;
};

// Writes blocks one at a time so that files of any size need only one block of memory.
class CallRecordGenerator {
public:
    explicit CallRecordGenerator(const GeneratorOptions& options);

    // Block `index` of the file, 2048 bytes; blocks must be asked for in order from 0.
    [[nodiscard]] std::vector<std::uint8_t> NextBlock();
    // The trailing part after the last block.
    [[nodiscard]] std::vector<std::uint8_t> Tail();

private:
    std::uint32_t Random(std::uint32_t bound);
    void Characters(std::uint8_t* out, const char* text, int count);
    void Digits(std::uint8_t* out, int count);
    void PaddedNumber(std::uint8_t* out, int width, int minDigits);
    // Subscriber `index` of a pool: the same number whenever it is drawn.
    void PoolNumber(std::uint8_t* out, int width, int minDigits, std::uint32_t pool,
                    std::uint64_t salt);
    void TwoDigits(std::uint8_t* out, int value);
    void Record(std::uint8_t* record);

    GeneratorOptions options_;
    std::uint64_t state_;
    std::int64_t nextBlock_ = 0;
};

// The whole file in memory; for small files.
[[nodiscard]] std::vector<std::uint8_t> GenerateFile(const GeneratorOptions& options);

} // namespace cdrgen
