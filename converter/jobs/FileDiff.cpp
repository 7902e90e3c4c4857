#include "FileDiff.h"

#include "LargePages.h"
#include "RecordChecks.h"
#include "RecordFile.h"
#include "RecordTable.h"
#include "Translate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <memory>
#include <span>
#include <stdexcept>
#include <sys/random.h>
#include <sys/stat.h>
#include <tuple>
#include <unordered_map>

namespace orvalo {

namespace {

constexpr auto Block = static_cast<std::int64_t>(BlockSize);
constexpr std::int64_t BlocksPerRead = RecordFile::RunBlocks;
constexpr auto Slots = static_cast<int>(RecordsPerBlock);

using Record = std::array<std::uint8_t, RecordSize>;

// Blocks of each file cached for single records (2 MiB): records are asked for in file order
// or by a hash that lands anywhere, where a larger cache would be missed about as often.
constexpr std::size_t DiffCachedBlocks = 1024;

// SipHash-1-3 of a record's 60 bytes under a 128-bit key (words read little-endian, as the
// machines this runs on store them).
std::uint64_t SipHash13(const std::uint8_t* record, std::uint64_t k0, std::uint64_t k1) {
    std::uint64_t v0 = k0 ^ 0x736F6D6570736575ULL;
    std::uint64_t v1 = k1 ^ 0x646F72616E646F6DULL;
    std::uint64_t v2 = k0 ^ 0x6C7967656E657261ULL;
    std::uint64_t v3 = k1 ^ 0x7465646279746573ULL;
    const auto round = [&] {
        v0 += v1;
        v1 = std::rotl(v1, 13) ^ v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16) ^ v2;
        v0 += v3;
        v3 = std::rotl(v3, 21) ^ v0;
        v2 += v1;
        v1 = std::rotl(v1, 17) ^ v2;
        v2 = std::rotl(v2, 32);
    };
    const auto compress = [&](std::uint64_t m) {
        v3 ^= m;
        round();
        v0 ^= m;
    };
    for (std::size_t at = 0; at + 8 <= RecordSize; at += 8) {
        std::uint64_t m;
        std::memcpy(&m, record + at, sizeof m);
        compress(m);
    }
    std::uint32_t tail;
    std::memcpy(&tail, record + RecordSize - sizeof tail, sizeof tail);
    compress(std::uint64_t{RecordSize} << 56 | tail);
    v2 ^= 0xFF;
    round();
    round();
    round();
    return v0 ^ v1 ^ v2 ^ v3;
}

// How often each record hash occurs, and one record of each (its slot) to confirm a match by its
// bytes: open addressing over entries of 16 bytes, the hash and, in one word, the slot and a
// byte of count, so that a look-up touches one line of the cache; counts past 254 are kept
// apart. About 22 bytes a record.
class RecordCounts {
public:
    // What an entry takes for each record it may count.
    static constexpr std::int64_t EntryBytes = 16 * 4 / 3;

    explicit RecordCounts(std::int64_t records)
        : capacity_(static_cast<std::size_t>(std::max<std::int64_t>(records, 1)) * 4 / 3 + 1)
        , entries_(std::make_unique_for_overwrite<Entry[]>(capacity_)) {
        // Zeroed after the advice: touched first on large pages where the system has them.
        platform::PreferLargePages(entries_.get(), capacity_ * sizeof(Entry));
        std::fill_n(entries_.get(), capacity_, Entry{});
    }

    // Brings the first place where `hash` may be into the cache.
    void Prefetch(std::uint64_t hash) const { __builtin_prefetch(&entries_[Home(hash)]); }

    // The place of `hash`, or the free place where it would go.
    [[nodiscard]] std::size_t Find(std::uint64_t hash) const {
        std::size_t at = Home(hash);
        while (entries_[at].hash != 0 && entries_[at].hash != hash)
            at = at + 1 == capacity_ ? 0 : at + 1;
        return at;
    }

    [[nodiscard]] bool Free(std::size_t at) const { return entries_[at].hash == 0; }
    // The slot of the first record counted at `at`.
    [[nodiscard]] std::int64_t Slot(std::size_t at) const {
        return static_cast<std::int64_t>(entries_[at].slotAndCount >> 8);
    }

    // Counts a record at `at`: the first of its hash (at a free place) or one equal to it.
    void Add(std::size_t at, std::uint64_t hash, std::int64_t slot) {
        Entry& entry = entries_[at];
        if (entry.hash == 0) {
            entry.hash = hash;
            entry.slotAndCount = static_cast<std::uint64_t>(slot) << 8;
        }
        if (Count(entry) < Saturated)
            ++entry.slotAndCount;
        else
            ++beyond_[hash];
        ++remaining_;
    }

    // Takes one occurrence counted at `at`; false when none is left.
    bool Take(std::size_t at) {
        Entry& entry = entries_[at];
        if (Count(entry) == 0)
            return false;
        if (Count(entry) == Saturated) {
            if (const auto more = beyond_.find(entry.hash); more != beyond_.end()) {
                if (--more->second == 0)
                    beyond_.erase(more);
                --remaining_;
                return true;
            }
        }
        --entry.slotAndCount;
        --remaining_;
        return true;
    }

    [[nodiscard]] std::int64_t Remaining() const { return remaining_; }

private:
    static constexpr std::uint8_t Saturated = 255;

    struct Entry {
        std::uint64_t hash = 0;
        std::uint64_t slotAndCount = 0; // the slot above the low byte, the count in it
    };

    [[nodiscard]] std::size_t Home(std::uint64_t hash) const {
        return static_cast<std::size_t>((static_cast<unsigned __int128>(hash) * capacity_) >> 64);
    }

    static std::uint8_t Count(const Entry& entry) {
        return static_cast<std::uint8_t>(entry.slotAndCount);
    }

    std::size_t capacity_;
    std::unique_ptr<Entry[]> entries_;
    std::unordered_map<std::uint64_t, std::int64_t> beyond_;
    std::int64_t remaining_ = 0;
};

class Differ {
    // A record kept for matching by content.
    struct Keyed {
        std::uint64_t hash;
        std::int64_t slot;
    };

public:
    Differ(RecordFile& a, RecordFile& b, std::int32_t inputType, std::size_t listed,
           std::size_t mostKept, RecordHasher hasher, std::size_t countBytes)
        : a_(a)
        , b_(b)
        , table_(inputType == AlcatelEbcdic ? &EbcdicToAscii : nullptr)
        , listed_(listed)
        , mostKept_(mostKept)
        , hasher_(std::move(hasher))
        , countBytes_(std::max<std::size_t>(countBytes, 1)) {
        for (auto [file, side] : {std::pair{&a_, &report_.a}, std::pair{&b_, &report_.b}}) {
            side->path = file->Path();
            side->size = file->Size();
            side->blocks = file->Blocks();
            side->trailingBytes = file->Size() % Block;
        }
    }

    // Throws RecordFileError.
    DiffReport Run() {
        // Records equal at the same place pair off by content too: only the others are matched,
        // when they are few enough to hold; else the files are matched through counts.
        ByPosition();
        if (!tooManyToKeep_)
            MatchUnequal();
        else
            ByCounts();
        return std::move(report_);
    }

private:
    static SlotPlace Place(std::int64_t slot) {
        return {slot / Slots + 1, static_cast<int>(slot % Slots) + 1, SlotOffset(slot)};
    }

    // 0 marks a free place where hashes are counted.
    std::uint64_t Hash(const std::uint8_t* record) const {
        const std::uint64_t hash = hasher_(record);
        return hash == 0 ? 1 : hash;
    }

    // Slots left out (field 1 "F") and empty slots are no records, as for the check.
    bool IsRecord(const std::uint8_t* raw) const { return HoldsRecord(raw, table_); }

    // Whether the record at `slotA` of A has the bytes of the one at `slotB` of B (each file
    // reads through a cache of its own, so both stay valid).
    bool SameRecord(std::int64_t slotA, std::int64_t slotB) {
        return std::memcmp(a_.RecordAt(slotA), b_.RecordAt(slotB), RecordSize) == 0;
    }

    // Hands every record to `each`, with its slot and hash. The places of a block's hashes in
    // `counts` are fetched into the cache before any is looked up, so that the look-ups wait for
    // memory side by side rather than one after another.
    template <typename Each>
    void EachRecord(RecordFile& file, const RecordCounts& counts, Each&& each) {
        std::array<std::uint64_t, RecordsPerBlock> hashes{};
        for (std::int64_t first = 0; first < file.Blocks(); first += BlocksPerRead) {
            const std::int64_t count = std::min(BlocksPerRead, file.Blocks() - first);
            const std::uint8_t* blocks = file.Read(first, count);
            for (std::int64_t b = 0; b < count; ++b) {
                const std::uint8_t* records = blocks + b * Block + BlockHeaderSize;
                for (std::size_t r = 0; r < RecordsPerBlock; ++r) {
                    const std::uint8_t* record = records + r * RecordSize;
                    hashes[r] = IsRecord(record) ? Hash(record) : 0;
                    if (hashes[r] != 0)
                        counts.Prefetch(hashes[r]);
                }
                for (std::size_t r = 0; r < RecordsPerBlock; ++r) {
                    if (hashes[r] != 0)
                        each((first + b) * Slots + static_cast<std::int64_t>(r),
                             records + r * RecordSize, hashes[r]);
                }
            }
        }
    }

    // Both files side by side: slots and headers compared, the records of slots that differ
    // (or that one file has beyond the other) kept for the content, while they are few.
    void ByPosition() {
        const std::int64_t common = std::min(a_.Blocks(), b_.Blocks());
        const std::int64_t longest = std::max(a_.Blocks(), b_.Blocks());
        report_.changedPerBlock.assign(static_cast<std::size_t>(common), 0);
        // Room for every listed change at once: the list never grows by copying itself, and
        // pages of it that no change fills are never touched.
        report_.changes.reserve(std::min<std::size_t>(
            listed_, static_cast<std::size_t>(common) * (static_cast<std::size_t>(Slots) + 1)));
        for (std::int64_t first = 0; first < longest; first += BlocksPerRead) {
            const std::int64_t inA =
                std::clamp<std::int64_t>(a_.Blocks() - first, 0, BlocksPerRead);
            const std::int64_t inB =
                std::clamp<std::int64_t>(b_.Blocks() - first, 0, BlocksPerRead);
            const std::uint8_t* blocksA = inA > 0 ? a_.Read(first, inA) : nullptr;
            const std::uint8_t* blocksB = inB > 0 ? b_.Read(first, inB) : nullptr;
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
    }

    // A record at a slot that differs: counted, and kept for matching while there is room.
    void Unequal(std::vector<Keyed>& kept, DiffSide& side, std::int64_t slot,
                 const std::uint8_t* record) {
        if (!IsRecord(record))
            return;
        ++side.records;
        if (tooManyToKeep_)
            return;
        if (unequalA_.size() + unequalB_.size() == mostKept_) {
            // Given up as soon as they are too many, so that they never take more room.
            tooManyToKeep_ = true;
            unequalA_ = {};
            unequalB_ = {};
            return;
        }
        kept.push_back({Hash(record), slot});
    }

    // Records of one hash from both files, each side by slot: those of equal bytes pair off,
    // the lowest slots first; the others are left.
    void MatchByBytes(std::span<const Keyed> a, std::span<const Keyed> b,
                      std::vector<std::int64_t>& leftA, std::vector<std::int64_t>& leftB) {
        std::vector<std::int64_t> restA;
        std::vector<std::int64_t> restB;
        for (const Keyed& k : a)
            restA.push_back(k.slot);
        for (const Keyed& k : b)
            restB.push_back(k.slot);
        // A class of equal records at a time, named by the first record of A left. Different
        // records under one hash are as rare as the key makes them, so there is one class.
        while (!restA.empty() && !restB.empty()) {
            Record named;
            std::copy_n(a_.RecordAt(restA.front()), RecordSize, named.begin());
            const auto split = [&named](RecordFile& file, std::vector<std::int64_t>& rest) {
                std::vector<std::int64_t> same;
                std::vector<std::int64_t> other;
                for (const std::int64_t slot : rest)
                    (std::memcmp(file.RecordAt(slot), named.data(), RecordSize) == 0 ? same : other)
                        .push_back(slot);
                rest = std::move(other);
                return same;
            };
            const std::vector<std::int64_t> sameA = split(a_, restA);
            const std::vector<std::int64_t> sameB = split(b_, restB);
            const std::size_t paired = std::min(sameA.size(), sameB.size());
            leftA.insert(leftA.end(), sameA.begin() + static_cast<std::ptrdiff_t>(paired),
                         sameA.end());
            leftB.insert(leftB.end(), sameB.begin() + static_cast<std::ptrdiff_t>(paired),
                         sameB.end());
        }
        leftA.insert(leftA.end(), restA.begin(), restA.end());
        leftB.insert(leftB.end(), restB.begin(), restB.end());
    }

    // Records of both files as multisets, matched by hash and confirmed by their bytes; what is
    // left of each is counted as only in its file, its places merged with those already listed
    // (in file order), so that the first listed are the first in the file.
    void MatchKept(std::vector<Keyed>& keptA, std::vector<Keyed>& keptB, std::int64_t& countA,
                   std::vector<SlotPlace>& placesA, std::int64_t& countB,
                   std::vector<SlotPlace>& placesB) {
        const auto byHash = [](const Keyed& x, const Keyed& y) {
            return x.hash != y.hash ? x.hash < y.hash : x.slot < y.slot;
        };
        std::sort(keptA.begin(), keptA.end(), byHash);
        std::sort(keptB.begin(), keptB.end(), byHash);
        std::vector<std::int64_t> leftA;
        std::vector<std::int64_t> leftB;
        // Single records of a hash in each file: confirmed in the order of A's slots, so that
        // both files are read about in order.
        std::vector<std::pair<std::int64_t, std::int64_t>> pairs;
        const auto runEnd = [](const std::vector<Keyed>& kept, std::size_t at) {
            std::size_t end = at;
            while (end < kept.size() && kept[end].hash == kept[at].hash)
                ++end;
            return end;
        };
        std::size_t x = 0;
        std::size_t y = 0;
        while (x < keptA.size() || y < keptB.size()) {
            if (y == keptB.size() || (x < keptA.size() && keptA[x].hash < keptB[y].hash)) {
                leftA.push_back(keptA[x++].slot);
            } else if (x == keptA.size() || keptB[y].hash < keptA[x].hash) {
                leftB.push_back(keptB[y++].slot);
            } else {
                const std::size_t endA = runEnd(keptA, x);
                const std::size_t endB = runEnd(keptB, y);
                if (endA - x == 1 && endB - y == 1)
                    pairs.emplace_back(keptA[x].slot, keptB[y].slot);
                else
                    MatchByBytes(std::span(keptA).subspan(x, endA - x),
                                 std::span(keptB).subspan(y, endB - y), leftA, leftB);
                x = endA;
                y = endB;
            }
        }
        keptA = {};
        keptB = {};
        std::sort(pairs.begin(), pairs.end());
        for (const auto& [slotA, slotB] : pairs) {
            if (!SameRecord(slotA, slotB)) {
                leftA.push_back(slotA);
                leftB.push_back(slotB);
            }
        }
        for (auto& [left, count, places] :
             {std::tuple{&leftA, &countA, &placesA}, std::tuple{&leftB, &countB, &placesB}}) {
            std::vector<SlotPlace> more;
            std::sort(left->begin(), left->end());
            for (const std::int64_t slot : *left) {
                if (more.size() == listed_)
                    break;
                more.push_back(Place(slot));
            }
            *count += static_cast<std::int64_t>(left->size());
            MergePlaces(*places, more);
        }
    }

    void MatchUnequal() {
        MatchKept(unequalA_, unequalB_, report_.onlyInACount, report_.onlyInA, report_.onlyInBCount,
                  report_.onlyInB);
    }

    // Too many records differ to keep: the smaller file's records counted by hash, the larger's
    // taken from the counts, what is left of the smaller's found again. A record whose hash is
    // counted with other bytes is kept apart (with the hash, they are as rare as the key makes
    // them) and matched at the end by its bytes. Where the counts of every record would take
    // more than `countBytes_` (MostCountBytes), the records are counted a part of the hashes at a
    // time, each part a pass over both files.
    void ByCounts() {
        report_.a.records = 0;
        report_.b.records = 0;
        const bool aSmaller = a_.Blocks() < b_.Blocks();
        RecordFile& smaller = aSmaller ? a_ : b_;
        const std::int64_t slots = smaller.Blocks() * Slots;
        const auto parts = static_cast<std::uint64_t>(std::max<std::int64_t>(
            1, (slots * RecordCounts::EntryBytes + static_cast<std::int64_t>(countBytes_) - 1) /
                   static_cast<std::int64_t>(countBytes_)));
        for (std::uint64_t part = 0; part < parts; ++part)
            CountPart(aSmaller, part, parts, slots / static_cast<std::int64_t>(parts));
    }

    // The records whose hash is `part` modulo `parts`, about `expected` of the smaller file's.
    void CountPart(bool aSmaller, std::uint64_t part, std::uint64_t parts, std::int64_t expected) {
        RecordFile& smaller = aSmaller ? a_ : b_;
        RecordFile& larger = aSmaller ? b_ : a_;
        DiffSide& smallerSide = aSmaller ? report_.a : report_.b;
        DiffSide& largerSide = aSmaller ? report_.b : report_.a;
        const auto inPart = [&](std::uint64_t hash) {
            return hash % parts == part;
        };
        std::vector<Keyed> apartSmaller;
        std::vector<Keyed> apartLarger;
        const auto counted = [&](const RecordCounts& counts, std::size_t at,
                                 const std::uint8_t* record) {
            return std::memcmp(smaller.RecordAt(counts.Slot(at)), record, RecordSize) == 0;
        };
        // A part holds more than its share by chance; a quarter more never happens by chance
        // under the key, and a hash shared by many records takes one entry.
        RecordCounts counts(parts == 1 ? expected : expected + expected / 4 + 1024);
        EachRecord(smaller, counts,
                   [&](std::int64_t slot, const std::uint8_t* record, std::uint64_t hash) {
                       if (!inPart(hash))
                           return;
                       ++smallerSide.records;
                       const std::size_t at = counts.Find(hash);
                       if (counts.Free(at) || counted(counts, at, record))
                           counts.Add(at, hash, slot);
                       else
                           apartSmaller.push_back({hash, slot});
                   });
        std::int64_t& onlyInLarger = aSmaller ? report_.onlyInBCount : report_.onlyInACount;
        std::vector<SlotPlace> largerPlaces;
        EachRecord(larger, counts,
                   [&](std::int64_t slot, const std::uint8_t* record, std::uint64_t hash) {
                       if (!inPart(hash))
                           return;
                       ++largerSide.records;
                       const std::size_t at = counts.Find(hash);
                       if (!counts.Free(at) && !counted(counts, at, record)) {
                           apartLarger.push_back({hash, slot});
                       } else if (counts.Free(at) || !counts.Take(at)) {
                           ++onlyInLarger;
                           if (largerPlaces.size() < listed_)
                               largerPlaces.push_back(Place(slot));
                       }
                   });
        std::int64_t& onlyInSmaller = aSmaller ? report_.onlyInACount : report_.onlyInBCount;
        std::vector<SlotPlace> smallerPlaces;
        if (counts.Remaining() > 0) {
            // The records kept apart are in slot order: they are passed over here.
            auto apart = apartSmaller.begin();
            EachRecord(smaller, counts,
                       [&](std::int64_t slot, const std::uint8_t*, std::uint64_t hash) {
                           if (!inPart(hash))
                               return;
                           if (apart != apartSmaller.end() && apart->slot == slot) {
                               ++apart;
                               return;
                           }
                           if (counts.Take(counts.Find(hash))) {
                               ++onlyInSmaller;
                               if (smallerPlaces.size() < listed_)
                                   smallerPlaces.push_back(Place(slot));
                           }
                       });
        }
        std::vector<SlotPlace>& listedLarger = aSmaller ? report_.onlyInB : report_.onlyInA;
        std::vector<SlotPlace>& listedSmaller = aSmaller ? report_.onlyInA : report_.onlyInB;
        MergePlaces(listedLarger, largerPlaces);
        MergePlaces(listedSmaller, smallerPlaces);
        if (aSmaller)
            MatchKept(apartSmaller, apartLarger, onlyInSmaller, listedSmaller, onlyInLarger,
                      listedLarger);
        else
            MatchKept(apartLarger, apartSmaller, onlyInLarger, listedLarger, onlyInSmaller,
                      listedSmaller);
    }

    // `more` (in file order) merged into `places` (in file order), the first `listed_` kept.
    void MergePlaces(std::vector<SlotPlace>& places, const std::vector<SlotPlace>& more) const {
        std::vector<SlotPlace> merged;
        merged.reserve(std::min(places.size() + more.size(), listed_));
        auto p = places.begin();
        auto q = more.begin();
        while (merged.size() < listed_ && (p != places.end() || q != more.end()))
            merged.push_back(
                q == more.end() || (p != places.end() && p->offset < q->offset) ? *p++ : *q++);
        places = std::move(merged);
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
                report_.changes.push_back({block + 1, 0, block * Block});
        }
        for (int r = 0; r < Slots; ++r) {
            const std::size_t at = BlockHeaderSize + static_cast<std::size_t>(r) * RecordSize;
            if (std::memcmp(a + at, b + at, RecordSize) == 0) {
                if (IsRecord(a + at)) {
                    ++report_.samePlace;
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
                report_.changes.push_back(Place(slot));
        }
    }

    RecordFile& a_;
    RecordFile& b_;
    const TranslationTable* table_;
    std::size_t listed_;
    std::size_t mostKept_;
    RecordHasher hasher_;
    std::size_t countBytes_;
    DiffReport report_;
    std::vector<Keyed> unequalA_;
    std::vector<Keyed> unequalB_;
    bool tooManyToKeep_ = false;
};

} // namespace

std::vector<FieldChange> ChangedFieldReader::At(const SlotPlace& place) {
    const TranslationTable* const table = ebcdic_ ? &EbcdicToAscii : nullptr;
    if (place.record == 0) {
        const auto header = [&](RecordFile& file) {
            std::array<std::uint8_t, BlockSize> block{};
            file.ReadBlocks(place.block - 1, 1, block.data());
            std::string text(reinterpret_cast<const char*>(block.data()), BlockHeaderSize);
            if (table != nullptr)
                TranslateBytes(reinterpret_cast<std::uint8_t*>(text.data()), text.size(), *table);
            return text;
        };
        return {{0, header(*a_), header(*b_)}};
    }
    const std::int64_t slot = (place.block - 1) * Slots + (place.record - 1);
    Record a;
    Record b;
    std::copy_n(a_->RecordAt(slot), RecordSize, a.begin());
    std::copy_n(b_->RecordAt(slot), RecordSize, b.begin());
    const TableRow rowA = DecodeRow(slot, a, table);
    const TableRow rowB = DecodeRow(slot, b, table);
    std::vector<FieldChange> fields;
    for (std::size_t f = 0; f < FieldCount; ++f) {
        const RecordField field = RecordFields[f];
        if (std::memcmp(a.data() + field.offset, b.data() + field.offset, field.length) != 0)
            fields.push_back({static_cast<int>(f) + 1, rowA.fields[f], rowB.fields[f]});
    }
    return fields;
}

std::vector<FieldChange> ChangedFields(const DiffReport& report, const SlotPlace& place) {
    return report.changedFields->At(place);
}

RecordHasher KeyedRecordHasher() {
    std::array<std::uint64_t, 2> key{};
    auto* const bytes = reinterpret_cast<std::uint8_t*>(key.data());
    for (std::size_t got = 0; got < sizeof key;) {
        const ssize_t n = ::getrandom(bytes + got, sizeof key - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw std::runtime_error(std::string("no random key: ") + std::strerror(errno));
        got += static_cast<std::size_t>(n);
    }
    return [key](const std::uint8_t* record) {
        return SipHash13(record, key[0], key[1]);
    };
}

DiffReport DiffFiles(const std::string& a, const std::string& b, std::int32_t inputType,
                     std::size_t listed, std::size_t mostKept, RecordHasher hasher,
                     std::size_t countBytes) {
    if (!hasher)
        hasher = KeyedRecordHasher();
    try {
        auto fileA = std::make_shared<RecordFile>(a, DiffCachedBlocks);
        auto fileB = std::make_shared<RecordFile>(b, DiffCachedBlocks);
        DiffReport report =
            Differ(*fileA, *fileB, inputType, listed, mostKept, std::move(hasher), countBytes)
                .Run();
        report.changedFields = std::make_shared<ChangedFieldReader>(
            std::move(fileA), std::move(fileB), inputType == AlcatelEbcdic);
        return report;
    } catch (const RecordFileError& failure) {
        DiffReport failed;
        failed.error = failure.what();
        return failed;
    }
}

} // namespace orvalo
