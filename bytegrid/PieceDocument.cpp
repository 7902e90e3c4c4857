/*
 * Joins the piece table, which says where each byte of the document lives, with the two sources
 * that hold the bytes. Reads go through the table to ReadSource, which turns to the store or the
 * page cache; WriteTo copies straight from the descriptors instead. An edit first puts its bytes
 * in the store with Keep, then swaps pieces with Replace. The stamp taken in Open is what
 * OpenedFileState and ChangesInPlace later compare the file with.
 */
#include "PieceDocument.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace bytegrid {

namespace {

[[noreturn]] void ThrowErrno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

} // namespace

void PieceDocument::Open(platform::UniqueFd file) {
    struct stat info {};
    // Checked before any member changes, so a failure leaves the current document as it was.
    if (::fstat(file.Get(), &info) != 0)
        ThrowErrno("cannot read the file");
    // The cache holds the bare descriptor number, so it goes before file_ is replaced and is made
    // anew on the new one.
    cache_.reset();
    file_ = std::move(file);
    opened_ = platform::FileStamp::Of(file_.Get());
    cache_.emplace(file_.Get());
    pieces_ = PieceTable(info.st_size);
}

void PieceDocument::Clear() {
    cache_.reset();
    file_ = platform::UniqueFd();
    opened_ = {};
    pieces_ = PieceTable();
}

// Must fill the whole span: PieceTable::Read counts every part at its full length, without asking
// how much was read.
void PieceDocument::ReadSource(PieceSource source, std::int64_t start,
                               std::span<std::uint8_t> bytes) {
    if (source == PieceSource::Added) {
        store_.Read(start, bytes);
        return;
    }
    const std::int64_t got = cache_ ? cache_->Read(start, bytes) : 0;
    // What a file cut short by another program no longer holds reads as zeros.
    std::fill(bytes.begin() + got, bytes.end(), std::uint8_t{0});
}

std::int64_t PieceDocument::Read(std::int64_t offset, std::span<std::uint8_t> bytes) {
    return pieces_.Read(offset, bytes,
                        [this](PieceSource source, std::int64_t start,
                               std::span<std::uint8_t> part) { ReadSource(source, start, part); });
}

std::vector<Piece> PieceDocument::Keep(std::span<const std::uint8_t> bytes) {
    if (bytes.empty())
        return {};
    return {{PieceSource::Added, store_.Append(bytes), static_cast<std::int64_t>(bytes.size())}};
}

std::vector<Piece> PieceDocument::Replace(std::int64_t offset, std::int64_t length,
                                          std::span<const Piece> pieces) {
    if (offset < 0 || offset > Size())
        throw std::out_of_range("PieceDocument::Replace");
    // Remove checks the range before it cuts, so a bad length throws with the pieces unchanged. To
    // undo, call Replace at the same offset with the inserted length and the pieces returned here.
    std::vector<Piece> removed = pieces_.Remove(offset, length);
    pieces_.Insert(offset, pieces);
    return removed;
}

PieceDocument::SourceState PieceDocument::OpenedFileState() const {
    // File pieces of 100 bytes at 0 and 20 bytes at 500 give 520: a changed file of 600 bytes is
    // Changed, one of 510 is Shortened.
    std::int64_t needed = 0; // the end of the last byte taken from the file
    for (const Piece& piece : pieces_.Pieces()) {
        if (piece.source == PieceSource::File)
            needed = std::max(needed, piece.start + piece.length);
    }
    // With no piece left on the file, its fate no longer matters to the document.
    if (needed == 0 || !opened_.exists)
        return SourceState::Intact;
    platform::FileStamp now = platform::FileStamp::Of(file_.Get());
    // A file replaced under its name is let go by the name only: its change time moved, its
    // bytes did not.
    struct stat info {};
    if (::fstat(file_.Get(), &info) == 0 && info.st_nlink == 0)
        now.changedNs = opened_.changedNs;
    if (now == opened_)
        return SourceState::Intact;
    return now.exists && now.size >= needed ? SourceState::Changed : SourceState::Shortened;
}

std::optional<std::vector<ByteRange>> PieceDocument::ChangesInPlace(int file) const {
    if (!opened_.exists || platform::FileStamp::Of(file) != opened_ || opened_.size != Size())
        return std::nullopt;
    std::vector<ByteRange> ranges;
    std::int64_t offset = 0;
    for (const Piece& piece : pieces_.Pieces()) {
        if (piece.source == PieceSource::File) {
            // An equal size is not enough: an insertion and a removal can cancel out yet leave
            // file bytes shifted between them.
            if (piece.start != offset)
                return std::nullopt;
        } else if (!ranges.empty() && ranges.back().offset + ranges.back().length == offset) {
            // Added pieces that touch in the document make one range, wherever they lie in the
            // store. Overwriting bytes 10 to 12 of a 100-byte file gives the single range {10, 3}.
            ranges.back().length += piece.length;
        } else {
            ranges.push_back({offset, piece.length});
        }
        offset += piece.length;
    }
    return ranges;
}

bool PieceDocument::WriteTo(int target, const platform::CopyProgress& progress) const {
    std::int64_t written = 0;
    const std::vector<std::uint8_t> zeros(std::size_t{1} << 16);
    for (const Piece& piece : pieces_.Pieces()) {
        const int source = piece.source == PieceSource::File ? file_.Get() : store_.Descriptor();
        // The copy reports its progress within this piece, so the bytes of the pieces before it
        // are added.
        std::int64_t copied = platform::CopyRange(
            source, piece.start, piece.length, target,
            progress ? [&](std::int64_t done) { progress(written + done); }
                     : platform::CopyProgress());
        if (copied < 0)
            return false;
        // A short copy is made up with zeros, in blocks of at most 64 KiB, so that the pieces
        // after it still land at their own offsets.
        for (; copied < piece.length;) {
            const auto n = std::min<std::int64_t>(piece.length - copied,
                                                  static_cast<std::int64_t>(zeros.size()));
            if (!platform::WriteFully(target, zeros.data(), static_cast<std::size_t>(n)))
                return false;
            copied += n;
        }
        written += piece.length;
        if (progress)
            progress(written);
    }
    return true;
}

} // namespace bytegrid
