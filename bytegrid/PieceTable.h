#pragma once

// The document as a sequence of pieces, each a range of one of two byte sources: the opened
// file, or the store of bytes the user added. Finding the piece at an offset, inserting a run
// and removing a range cost O(log pieces) whatever their length, and no byte moves: an edit of
// any size changes pieces only. Offsets are 64-bit. Plain C++.

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <span>
#include <vector>

namespace bytegrid {

enum class PieceSource : std::uint8_t { File, Added };

struct Piece {
    PieceSource source = PieceSource::File;
    std::int64_t start = 0; // in its source
    std::int64_t length = 0;
    friend bool operator==(const Piece&, const Piece&) = default;
};

// Reads `bytes.size()` bytes of a source from `start`; what cannot be read is left as it is.
using SourceReader =
    std::function<void(PieceSource source, std::int64_t start, std::span<std::uint8_t> bytes)>;

class PieceTable {
public:
    PieceTable();
    // A document of one piece: the whole file of `fileSize` bytes (none when 0).
    explicit PieceTable(std::int64_t fileSize);
    PieceTable(PieceTable&&) noexcept;
    PieceTable& operator=(PieceTable&&) noexcept;
    ~PieceTable();

    [[nodiscard]] std::int64_t Size() const;
    [[nodiscard]] std::size_t PieceCount() const;

    // Inserts `pieces` in order before `offset` (0 to Size()). A piece that continues the one
    // before it in the same source joins it, so that typing does not make a piece a byte.
    void Insert(std::int64_t offset, std::span<const Piece> pieces);
    void Insert(std::int64_t offset, const Piece& piece) { Insert(offset, {&piece, 1}); }
    // Removes `length` bytes from `offset` and returns them as pieces, in order: what an undo
    // needs to put them back.
    std::vector<Piece> Remove(std::int64_t offset, std::int64_t length);
    // The pieces of `length` bytes from `offset`, cut to that range, in order.
    [[nodiscard]] std::vector<Piece> Slice(std::int64_t offset, std::int64_t length) const;
    // Every piece, in order.
    [[nodiscard]] std::vector<Piece> Pieces() const { return Slice(0, Size()); }

    // The document's bytes from `offset` into `bytes`, as far as the document reaches; the
    // count read.
    std::int64_t Read(std::int64_t offset, std::span<std::uint8_t> bytes,
                      const SourceReader& reader) const;

private:
    struct Node;
    using Link = std::unique_ptr<Node>;

    static std::int64_t Length(const Link& node);
    static void Update(Node& node);
    // Splits `tree` into the first `offset` bytes and the rest, cutting a piece if need be.
    std::pair<Link, Link> Split(Link tree, std::int64_t offset);
    static Link Join(Link left, Link right);
    Link Make(const Piece& piece);
    static void Collect(const Node* node, std::int64_t from, std::int64_t to, std::int64_t base,
                        std::vector<Piece>& out);

    Link root_;
    std::size_t count_ = 0;
    std::minstd_rand random_;
};

} // namespace bytegrid
