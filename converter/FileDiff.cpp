#include "FileDiff.h"

#include "RecordTable.h"
#include "Translate.h"
#include "UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unordered_map>

namespace orvalo {

namespace {

constexpr auto Block = static_cast<std::int64_t>(BlockSize);
constexpr std::int64_t BlocksPerRead = 256;
constexpr auto Slots = static_cast<int>(RecordsPerBlock);

// How often each record hash occurs: open addressing over 8-byte hashes with a byte of count
// beside each, counts past 254 kept apart. About 12 bytes a record.
class RecordCounts {
public:
    explicit RecordCounts(std::int64_t records)
        : capacity_(static_cast<std::size_t>(std::max<std::int64_t>(records, 1)) * 4 / 3 + 1)
        , hashes_(capacity_)
        , counts_(capacity_) {}

    void Add(std::uint64_t hash) {
        const std::size_t at = Find(hash);
        hashes_[at] = hash;
        if (counts_[at] < Saturated)
            ++counts_[at];
        else
            ++beyond_[hash];
        ++remaining_;
    }

    // Takes one occurrence of `hash`; false when none is left.
    bool Take(std::uint64_t hash) {
        const std::size_t at = Find(hash);
        if (hashes_[at] != hash || counts_[at] == 0)
            return false;
        if (counts_[at] == Saturated) {
            if (const auto more = beyond_.find(hash); more != beyond_.end()) {
                if (--more->second == 0)
                    beyond_.erase(more);
                --remaining_;
                return true;
            }
        }
        --counts_[at];
        --remaining_;
        return true;
    }

    [[nodiscard]] std::int64_t Remaining() const { return remaining_; }

private:
    static constexpr std::uint8_t Saturated = 255;

    // The place of `hash`, or the free place where it would go.
    std::size_t Find(std::uint64_t hash) const {
        auto at =
            static_cast<std::size_t>((static_cast<unsigned __int128>(hash) * capacity_) >> 64);
        while (hashes_[at] != 0 && hashes_[at] != hash)
            at = at + 1 == capacity_ ? 0 : at + 1;
        return at;
    }

    std::size_t capacity_;
    std::vector<std::uint64_t> hashes_;
    std::vector<std::uint8_t> counts_;
    std::unordered_map<std::uint64_t, std::int64_t> beyond_;
    std::int64_t remaining_ = 0;
};

// A file read a run of whole blocks at a time.
class BlockFile {
public:
    explicit BlockFile(const std::string& path)
        : path_(path) {}

    // False, with `error` naming the file and why, when it cannot be read.
    bool Open(DiffSide& side, std::string& error) {
        std::string failure;
        fd_ = platform::OpenRegularFile(path_, failure);
        struct stat info {};
        if (!fd_.IsOpen() || ::fstat(fd_.Get(), &info) != 0) {
            error =
                fd_.IsOpen() ? "cannot read \"" + path_ + "\": " + std::strerror(errno) : failure;
            return false;
        }
        side.path = path_;
        side.size = info.st_size;
        side.blocks = info.st_size / Block;
        side.trailingBytes = info.st_size % Block;
        blocks_ = side.blocks;
        buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(BlocksPerRead * BlockSize);
        return true;
    }

    [[nodiscard]] std::int64_t Blocks() const { return blocks_; }

    // Blocks `first` to `first + count` (inside the file); null, with `error` set, on failure.
    const std::uint8_t* Read(std::int64_t first, std::int64_t count, std::string& error) {
        const auto bytes = static_cast<std::size_t>(count * Block);
        const long long got = platform::ReadFullyAt(fd_.Get(), buffer_.get(), bytes, first * Block);
        if (got != static_cast<long long>(bytes)) {
            error = "cannot read \"" + path_ + "\": " +
                    (got >= 0 ? std::string("the file got shorter") : std::strerror(errno));
            return nullptr;
        }
        return buffer_.get();
    }

private:
    std::string path_;
    platform::UniqueFd fd_;
    std::int64_t blocks_ = 0;
    std::unique_ptr<std::uint8_t[]> buffer_;
};

class Differ {
    // A record kept for matching by content.
    struct Keyed {
        std::uint64_t hash;
        std::int64_t slot;
    };

public:
    Differ(const std::string& a, const std::string& b, std::int32_t inputType, std::size_t listed,
           std::size_t mostKept)
        : a_(a)
        , b_(b)
        , table_(inputType == AlcatelEbcdic ? &EbcdicToAscii : nullptr)
        , listed_(listed)
        , mostKept_(mostKept) {}

    DiffReport Run() {
        std::string error;
        if (!a_.Open(report_.a, error) || !b_.Open(report_.b, error)) {
            report_ = DiffReport{};
            report_.error = error;
            return std::move(report_);
        }
        // Records equal at the same place pair off by content too: only the others are matched,
        // when they are few enough to hold; else the files are matched through counts.
        if (!ByPosition())
            return Failed();
        if (unequalA_.size() + unequalB_.size() <= mostKept_) {
            MatchUnequal();
            return std::move(report_);
        }
        unequalA_ = {};
        unequalB_ = {};
        if (!ByCounts())
            return Failed();
        return std::move(report_);
    }

private:
    static SlotPlace Place(std::int64_t slot) {
        return {slot / Slots + 1, static_cast<int>(slot % Slots) + 1, SlotOffset(slot)};
    }

    void Note(std::int64_t& count, std::vector<SlotPlace>& places, const SlotPlace& place) const {
        ++count;
        if (places.size() < listed_)
            places.push_back(place);
    }

    // Field 1 "F": the formatted layout leaves the record out, and so does the comparison.
    bool LeftOut(const std::uint8_t* record) const {
        return (table_ != nullptr ? (*table_)[record[0]] : record[0]) == 'F';
    }

    // Hands every record not left out to `each`, with its slot.
    template <typename Each>
    bool EachRecord(BlockFile& file, Each&& each) {
        for (std::int64_t first = 0; first < file.Blocks(); first += BlocksPerRead) {
            const std::int64_t count = std::min(BlocksPerRead, file.Blocks() - first);
            const std::uint8_t* blocks = file.Read(first, count, error_);
            if (blocks == nullptr)
                return false;
            for (std::int64_t b = 0; b < count; ++b) {
                for (int r = 0; r < Slots; ++r) {
                    const std::uint8_t* record = blocks + b * Block + BlockHeaderSize +
                                                 static_cast<std::size_t>(r) * RecordSize;
                    if (!LeftOut(record))
                        each((first + b) * Slots + r, record);
                }
            }
        }
        return true;
    }

    // Both files side by side: slots and headers compared, the records of slots that differ
    // (or that one file has beyond the other) kept for the content, while they are few.
    bool ByPosition() {
        const std::int64_t common = std::min(a_.Blocks(), b_.Blocks());
        const std::int64_t longest = std::max(a_.Blocks(), b_.Blocks());
        report_.changedPerBlock.assign(static_cast<std::size_t>(common), 0);
        for (std::int64_t first = 0; first < longest; first += BlocksPerRead) {
            const std::int64_t inA =
                std::clamp<std::int64_t>(a_.Blocks() - first, 0, BlocksPerRead);
            const std::int64_t inB =
                std::clamp<std::int64_t>(b_.Blocks() - first, 0, BlocksPerRead);
            const std::uint8_t* blocksA = inA > 0 ? a_.Read(first, inA, error_) : nullptr;
            if (inA > 0 && blocksA == nullptr)
                return false;
            const std::uint8_t* blocksB = inB > 0 ? b_.Read(first, inB, error_) : nullptr;
            if (inB > 0 && blocksB == nullptr)
                return false;
            for (std::int64_t b = 0; b < std::max(inA, inB); ++b) {
                const std::int64_t block = first + b;
                const std::uint8_t* inBlockA = b < inA ? blocksA + b * Block : nullptr;
                const std::uint8_t* inBlockB = b < inB ? blocksB + b * Block : nullptr;
                if (inBlockA != nullptr && inBlockB != nullptr)
                    CompareBlock(block, inBlockA, inBlockB);
                else
                    Beyond(block, inBlockA != nullptr ? inBlockA : inBlockB, inBlockA != nullptr);
            }
        }
        return true;
    }

    // A record at a slot that differs: counted, and kept for matching while there is room.
    void Unequal(std::vector<Keyed>& kept, DiffSide& side, std::int64_t slot,
                 const std::uint8_t* record) {
        if (LeftOut(record))
            return;
        ++side.records;
        if (unequalA_.size() + unequalB_.size() <= mostKept_)
            kept.push_back({RecordHash(record), slot});
    }

    // The kept records of both files as multisets: equal hashes pair off, the lowest slots
    // first; what is left is only in its file.
    void MatchUnequal() {
        const auto byHash = [](const Keyed& x, const Keyed& y) {
            return x.hash != y.hash ? x.hash < y.hash : x.slot < y.slot;
        };
        std::sort(unequalA_.begin(), unequalA_.end(), byHash);
        std::sort(unequalB_.begin(), unequalB_.end(), byHash);
        std::vector<std::int64_t> leftA;
        std::vector<std::int64_t> leftB;
        auto x = unequalA_.begin();
        auto y = unequalB_.begin();
        while (x != unequalA_.end() || y != unequalB_.end()) {
            if (y == unequalB_.end() || (x != unequalA_.end() && x->hash < y->hash))
                leftA.push_back((x++)->slot);
            else if (x == unequalA_.end() || y->hash < x->hash)
                leftB.push_back((y++)->slot);
            else {
                ++x;
                ++y;
            }
        }
        for (auto& [left, count, places] :
             {std::tuple{&leftA, &report_.onlyInACount, &report_.onlyInA},
              std::tuple{&leftB, &report_.onlyInBCount, &report_.onlyInB}}) {
            std::sort(left->begin(), left->end());
            for (const std::int64_t slot : *left)
                Note(*count, *places, Place(slot));
        }
    }

    // Too many records differ to keep: the smaller file's records counted by hash, the larger's
    // taken from the counts, what is left of the smaller's found again.
    bool ByCounts() {
        report_.a.records = 0;
        report_.b.records = 0;
        const bool aSmaller = a_.Blocks() < b_.Blocks();
        BlockFile& smaller = aSmaller ? a_ : b_;
        BlockFile& larger = aSmaller ? b_ : a_;
        DiffSide& smallerSide = aSmaller ? report_.a : report_.b;
        DiffSide& largerSide = aSmaller ? report_.b : report_.a;
        RecordCounts counts(smaller.Blocks() * Slots);
        if (!EachRecord(smaller, [&](std::int64_t, const std::uint8_t* record) {
                counts.Add(RecordHash(record));
                ++smallerSide.records;
            }))
            return false;
        std::int64_t& onlyInLarger = aSmaller ? report_.onlyInBCount : report_.onlyInACount;
        std::vector<SlotPlace>& largerPlaces = aSmaller ? report_.onlyInB : report_.onlyInA;
        if (!EachRecord(larger, [&](std::int64_t slot, const std::uint8_t* record) {
                ++largerSide.records;
                if (!counts.Take(RecordHash(record)))
                    Note(onlyInLarger, largerPlaces, Place(slot));
            }))
            return false;
        if (counts.Remaining() == 0)
            return true;
        std::int64_t& onlyInSmaller = aSmaller ? report_.onlyInACount : report_.onlyInBCount;
        std::vector<SlotPlace>& smallerPlaces = aSmaller ? report_.onlyInA : report_.onlyInB;
        return EachRecord(smaller, [&](std::int64_t slot, const std::uint8_t* record) {
            if (counts.Take(RecordHash(record)))
                Note(onlyInSmaller, smallerPlaces, Place(slot));
        });
    }

    // A block only one file has: its records are in that file alone, by place.
    void Beyond(std::int64_t block, const std::uint8_t* records, bool inA) {
        (inA ? report_.slotsOnlyInA : report_.slotsOnlyInB) += Slots;
        for (int r = 0; r < Slots; ++r)
            Unequal(inA ? unequalA_ : unequalB_, inA ? report_.a : report_.b, block * Slots + r,
                    records + BlockHeaderSize + static_cast<std::size_t>(r) * RecordSize);
    }

    void CompareBlock(std::int64_t block, const std::uint8_t* a, const std::uint8_t* b) {
        if (std::memcmp(a, b, BlockHeaderSize) != 0) {
            ++report_.headerCount;
            if (report_.changes.size() < listed_)
                report_.changes.push_back(
                    {{block + 1, 0, block * Block},
                     {{0, Translated(a, BlockHeaderSize), Translated(b, BlockHeaderSize)}}});
        }
        for (int r = 0; r < Slots; ++r) {
            const std::size_t at = BlockHeaderSize + static_cast<std::size_t>(r) * RecordSize;
            if (std::memcmp(a + at, b + at, RecordSize) == 0) {
                ++report_.samePlace;
                if (!LeftOut(a + at)) {
                    ++report_.a.records;
                    ++report_.b.records;
                }
                continue;
            }
            const std::int64_t slot = block * Slots + r;
            Unequal(unequalA_, report_.a, slot, a + at);
            Unequal(unequalB_, report_.b, slot, b + at);
            ++report_.changedCount;
            ++report_.changedPerBlock[static_cast<std::size_t>(block)];
            if (report_.changes.size() < listed_)
                report_.changes.push_back(Changed(block * Slots + r, a + at, b + at));
        }
    }

    std::string Translated(const std::uint8_t* bytes, std::size_t count) const {
        std::string text(reinterpret_cast<const char*>(bytes), count);
        if (table_ != nullptr)
            TranslateBytes(reinterpret_cast<std::uint8_t*>(text.data()), count, *table_);
        return text;
    }

    // The fields whose bytes differ, as the formatted layout writes them.
    SlotChange Changed(std::int64_t slot, const std::uint8_t* a, const std::uint8_t* b) const {
        const bool ebcdic = table_ != nullptr;
        const TableRow rowA =
            DecodeRow(slot, std::span<const std::uint8_t, RecordSize>(a, RecordSize), ebcdic);
        const TableRow rowB =
            DecodeRow(slot, std::span<const std::uint8_t, RecordSize>(b, RecordSize), ebcdic);
        SlotChange change{Place(slot), {}};
        for (std::size_t f = 0; f < FieldCount; ++f) {
            const RecordField field = RecordFields[f];
            if (std::memcmp(a + field.offset, b + field.offset, field.length) != 0)
                change.fields.push_back({static_cast<int>(f) + 1, rowA.fields[f], rowB.fields[f]});
        }
        return change;
    }

    DiffReport Failed() {
        DiffReport failed;
        failed.error = error_;
        return failed;
    }

    BlockFile a_;
    BlockFile b_;
    const TranslationTable* table_;
    std::size_t listed_;
    std::size_t mostKept_;
    DiffReport report_;
    std::string error_;
    std::vector<Keyed> unequalA_;
    std::vector<Keyed> unequalB_;
};

} // namespace

DiffReport DiffFiles(const std::string& a, const std::string& b, std::int32_t inputType,
                     std::size_t listed, std::size_t mostKept) {
    return Differ(a, b, inputType, listed, mostKept).Run();
}

} // namespace orvalo
