/*
 * Checks PieceTable, which describes a document as an ordered list of ranges in two sources,
 * against a plain vector that holds the bytes themselves. In the random test every edit is made to
 * both, and `Sources` supplies the bytes when the table is read. Each edit leaves a `Step` on the
 * undo stack; reversing a step yields the opposite one, which goes on the other stack. The second
 * test uses lengths alone, with no bytes behind them, to reach offsets beyond 4 GiB.
 */
#include "PieceTable.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>

using bytegrid::Piece;
using bytegrid::PieceSource;
using bytegrid::PieceTable;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The two sources, and a reader over them.
struct Sources {
    Bytes file;
    // Only ever appended to: pieces waiting in undo and redo steps still refer to positions in it,
    // even when the table no longer shows those bytes.
    Bytes added;

    [[nodiscard]] bytegrid::SourceReader Reader() const {
        // Captures the object, not its bytes, so bytes added later are seen, and the reader must
        // not outlive the object.
        return [this](PieceSource source, std::int64_t start, std::span<std::uint8_t> bytes) {
            const Bytes& from = source == PieceSource::File ? file : added;
            std::copy_n(from.begin() + start, bytes.size(), bytes.begin());
        };
    }
    Bytes Read(const PieceTable& table, std::int64_t offset, std::size_t length) const {
        Bytes bytes(length);
        bytes.resize(static_cast<std::size_t>(table.Read(offset, bytes, Reader())));
        return bytes;
    }
};

// One edit as an undo step keeps it: what went in, and the pieces that went out.
struct Step {
    std::int64_t offset = 0;
    std::int64_t inserted = 0;
    std::vector<Piece> removed;
};

} // namespace

// Long random runs of insertions, removals, overwrites, undo and redo against a plain vector,
// with ranges that cross pieces of both sources.
TEST(PieceTableTest, MatchesAPlainVectorThroughRandomEdits) {
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        // A number from 0 to limit - 1, or 0 when there is no choice. `below(size + 1)` can
        // therefore return the size itself, an edit at the very end.
        const auto below = [&](std::int64_t limit) {
            return limit <= 0
                       ? std::int64_t{0}
                       : static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(limit));
        };
        Sources sources;
        sources.file.resize(700);
        for (auto& b : sources.file)
            b = static_cast<std::uint8_t>(random());
        PieceTable table(static_cast<std::int64_t>(sources.file.size()));
        Bytes model = sources.file;
        std::vector<Step> undo;
        std::vector<Step> redo;

        // Applies an edit to both: `length` bytes out at `offset`, then `added` bytes in.
        const auto edit = [&](std::int64_t offset, std::int64_t length, const Bytes& fresh) {
            // The removal runs while the step is being built, before the insertion, so `removed`
            // can't contain any of the fresh bytes.
            Step step{offset, static_cast<std::int64_t>(fresh.size()),
                      table.Remove(offset, length)};
            model.erase(model.begin() + offset, model.begin() + offset + length);
            if (!fresh.empty()) {
                // Taken before the append: with 120 bytes already added, 7 fresh ones become the
                // piece {Added, 120, 7}.
                const auto start = static_cast<std::int64_t>(sources.added.size());
                sources.added.insert(sources.added.end(), fresh.begin(), fresh.end());
                table.Insert(offset, Piece{PieceSource::Added, start, step.inserted});
                model.insert(model.begin() + offset, fresh.begin(), fresh.end());
            }
            return step;
        };
        // Takes a step back (or forward again): its insertion out, its pieces back in.
        const auto reverse = [&](Step step) {
            // What the step put in must leave first, as its pieces belong at the same offset.
            // Reversing a step that replaced 3 bytes with 5 at 10 takes out 5, puts back 3 and
            // returns {10, 3, the pieces of the 5}, which reverses again to redo it.
            std::vector<Piece> out = table.Remove(step.offset, step.inserted);
            const Bytes outBytes(model.begin() + step.offset,
                                 model.begin() + step.offset + step.inserted);
            model.erase(model.begin() + step.offset, model.begin() + step.offset + step.inserted);
            std::int64_t back = 0;
            for (const Piece& piece : step.removed)
                back += piece.length;
            table.Insert(step.offset, step.removed);
            Bytes backBytes = sources.Read(table, step.offset, static_cast<std::size_t>(back));
            model.insert(model.begin() + step.offset, backBytes.begin(), backBytes.end());
            return Step{step.offset, back, std::move(out)};
        };

        for (int i = 0; i < 3000; ++i) {
            const auto size = static_cast<std::int64_t>(model.size());
            const std::int64_t offset = below(size + 1);
            Bytes fresh(static_cast<std::size_t>(below(40)));
            for (auto& b : fresh)
                b = static_cast<std::uint8_t>(random());
            switch (random() % 6) {
            case 0: // insert
                undo.push_back(edit(offset, 0, fresh));
                // Steps undone earlier hold offsets into a document that this edit has changed, so
                // they can't be replayed.
                redo.clear();
                break;
            case 1: // remove
                undo.push_back(edit(offset, below(size - offset + 1), {}));
                redo.clear();
                break;
            case 2: // overwrite
                // Cut to the bytes that follow the offset, so an overwrite never lengthens the
                // document; at its end nothing is left to write.
                fresh.resize(static_cast<std::size_t>(std::min<std::int64_t>(
                    static_cast<std::int64_t>(fresh.size()), size - offset)));
                undo.push_back(edit(offset, static_cast<std::int64_t>(fresh.size()), fresh));
                redo.clear();
                break;
            case 3:
            case 4: // undo
                if (!undo.empty()) {
                    // `reverse` takes the step by value, so it owns the pieces before the emptied
                    // element is popped.
                    redo.push_back(reverse(std::move(undo.back())));
                    undo.pop_back();
                }
                break;
            default: // redo
                if (!redo.empty()) {
                    undo.push_back(reverse(std::move(redo.back())));
                    redo.pop_back();
                }
            }
            ASSERT_EQ(table.Size(), static_cast<std::int64_t>(model.size())) << i;
            ASSERT_EQ(table.PieceCount(), table.Pieces().size()) << i;
            const std::int64_t from = below(static_cast<std::int64_t>(model.size()) + 1);
            // May reach up to 49 bytes past the end; the table must then return a shorter count,
            // matching the clamped range below.
            const std::int64_t length = below(static_cast<std::int64_t>(model.size()) - from + 50);
            const Bytes expected(
                model.begin() + from,
                model.begin() +
                    std::min<std::int64_t>(from + length, static_cast<std::int64_t>(model.size())));
            ASSERT_EQ(sources.Read(table, from, static_cast<std::size_t>(length)), expected) << i;
        }
        EXPECT_EQ(sources.Read(table, 0, model.size()), model);
        // Every step undone: the file again, as the one piece it was.
        redo.clear();
        // Newest first, since each step's offset holds only once all later steps are gone.
        while (!undo.empty()) {
            reverse(std::move(undo.back()));
            undo.pop_back();
        }
        EXPECT_EQ(model, sources.file);
        // Passes only if neighbouring pieces that continue each other in the source are joined
        // again, as {File, 0, 300} and {File, 300, 400} would become {File, 0, 700}.
        EXPECT_EQ(table.Pieces(), (std::vector<Piece>{{PieceSource::File, 0, 700}}));
    }
}

TEST(PieceTableTest, SixtyFourBitOffsetsAndTypingThatKeepsOnePiece) {
    constexpr std::int64_t GiB = std::int64_t{1} << 30;
    PieceTable table(16 * GiB);
    // Typed one byte after another at 5 GiB: one piece between the file's two halves.
    for (std::int64_t i = 0; i < 1000; ++i)
        table.Insert(5 * GiB + i, Piece{PieceSource::Added, i, 1});
    EXPECT_EQ(table.PieceCount(), 3u);
    EXPECT_EQ(table.Size(), 16 * GiB + 1000);
    EXPECT_EQ(table.Slice(5 * GiB - 2, 1004),
              (std::vector<Piece>{{PieceSource::File, 5 * GiB - 2, 2},
                                  {PieceSource::Added, 0, 1000},
                                  {PieceSource::File, 5 * GiB, 2}}));

    // A removal across 4 GiB and the typed run comes back whole.
    const std::vector<Piece> removed = table.Remove(4 * GiB - 10, GiB + 20);
    EXPECT_EQ(removed, (std::vector<Piece>{{PieceSource::File, 4 * GiB - 10, GiB + 10},
                                           {PieceSource::Added, 0, 10}}));
    EXPECT_EQ(table.Size(), 15 * GiB + 980);
    table.Insert(4 * GiB - 10, removed);
    EXPECT_EQ(table.Size(), 16 * GiB + 1000);
    // The removal had split the run into {0, 10} and {10, 990}; reinserting must join them.
    EXPECT_EQ(table.Slice(5 * GiB, 1000), (std::vector<Piece>{{PieceSource::Added, 0, 1000}}));
    // The table ends at 16 GiB + 1000, so this range passes its end by 1000 bytes.
    EXPECT_THROW(table.Remove(16 * GiB, 2000), std::out_of_range);
    EXPECT_THROW(table.Insert(-1, Piece{PieceSource::Added, 0, 1}), std::out_of_range);
}
