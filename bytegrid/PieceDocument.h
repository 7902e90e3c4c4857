#pragma once

// A document kept as pieces over two files: the file it was opened from, read-only and kept
// open, and a store of the bytes the user added, appended as they come. Opening copies nothing,
// an edit of any size changes pieces only, and memory and temporary space grow with the edits,
// not with the file. Reads of the opened file go through a page cache. Offsets are 64-bit.
// Plain C++; errors of file access are thrown as std::system_error.

#include "PageCache.h"
#include "PieceTable.h"
#include "UniqueFd.h"
#include "WorkingCopy.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace bytegrid {

class PieceDocument {
public:
    // An empty document whose added bytes go to `store`, which must outlive it.
    explicit PieceDocument(WorkingCopy& store)
        : store_(store) {}

    // The document becomes the whole of `file` (open for reading), one piece; nothing is read.
    void Open(platform::UniqueFd file);
    // An empty document again; the opened file is let go.
    void Clear();
    // The opened file (not open when there is none) and its size when opened.
    [[nodiscard]] int File() const { return file_.Get(); }
    [[nodiscard]] std::int64_t FileSize() const { return fileSize_; }

    [[nodiscard]] std::int64_t Size() const { return pieces_.Size(); }
    [[nodiscard]] const PieceTable& Pieces() const { return pieces_; }

    // The bytes from `offset` into `bytes`, as far as the document reaches; the count read.
    std::int64_t Read(std::int64_t offset, std::span<std::uint8_t> bytes);

    // Keeps `bytes` in the store, not in the document yet: the piece to insert. All or
    // nothing: when the store cannot take them, it throws and nothing has changed.
    Piece Keep(std::span<const std::uint8_t> bytes);
    // Adds `bytes` before `offset` (0 to Size()).
    void Insert(std::int64_t offset, std::span<const std::uint8_t> bytes);
    // Puts back pieces taken out before (undo, redo).
    void Insert(std::int64_t offset, std::span<const Piece> pieces);
    // Takes `length` bytes out from `offset`; the pieces they were, for undo.
    std::vector<Piece> Remove(std::int64_t offset, std::int64_t length);
    // Puts `bytes` over the bytes from `offset` (the document keeps its size where they fit);
    // the pieces they replaced.
    std::vector<Piece> Overwrite(std::int64_t offset, std::span<const std::uint8_t> bytes);

    // Gives up what was read of the opened file: another program changed it.
    void ForgetReads();

    // Writes the whole document into `target` at its current position, telling `progress` the
    // bytes written (it may throw to stop). What the opened file no longer holds is written as
    // zeros. False on a read or write error, errno set.
    [[nodiscard]] bool WriteTo(int target, const platform::CopyProgress& progress = {}) const;

private:
    void ReadSource(PieceSource source, std::int64_t start, std::span<std::uint8_t> bytes);

    WorkingCopy& store_;
    platform::UniqueFd file_;
    std::int64_t fileSize_ = 0;
    std::optional<PageCache> cache_;
    PieceTable pieces_;
};

} // namespace bytegrid
