#pragma once

// A document kept as pieces over two files: the file it was opened from, read-only and kept
// open, and a store of the bytes the user added, appended as they come. Opening copies nothing,
// an edit of any size changes pieces only, and memory and temporary space grow with the edits,
// not with the file. Reads of the opened file go through a page cache. Offsets are 64-bit.
// Plain C++; errors of file access are thrown as std::system_error.

#include "FileStamp.h"
#include "InPlaceSave.h"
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

    [[nodiscard]] std::int64_t Size() const { return pieces_.Size(); }
    [[nodiscard]] const PieceTable& Pieces() const { return pieces_; }

    // The bytes from `offset` into `bytes`, as far as the document reaches; the count read.
    std::int64_t Read(std::int64_t offset, std::span<std::uint8_t> bytes);

    // Keeps `bytes` in the store, not in the document yet: the pieces to put in (none for no
    // bytes). All or nothing: when the store cannot take them, it throws and nothing has
    // changed.
    [[nodiscard]] std::vector<Piece> Keep(std::span<const std::uint8_t> bytes);
    // Takes `length` bytes out from `offset` (0 to Size()) and puts `pieces` there, pieces kept
    // or taken out before (undo, redo); the pieces taken out. Changes pieces only.
    std::vector<Piece> Replace(std::int64_t offset, std::int64_t length,
                               std::span<const Piece> pieces);

    // Writes the whole document into `target` at its current position, telling `progress` the
    // bytes written (it may throw to stop). What the opened file no longer holds is written as
    // zeros. False on a read or write error, errno set.
    [[nodiscard]] bool WriteTo(int target, const platform::CopyProgress& progress = {}) const;
    // The ranges to write into `file` (open) to make it hold the document, when the document is
    // still that file as it was opened with bytes overwritten only: the same file, untouched
    // since, of the document's size, and every piece of it at its own offset. Nothing otherwise.
    [[nodiscard]] std::optional<std::vector<ByteRange>> ChangesInPlace(int file) const;

    // What became of the opened file since it was opened, as far as the document still takes
    // bytes from it: untouched, changed by another program (the bytes the document did not
    // change now read as that program left them), or cut short below them (some are gone).
    enum class SourceState { Intact, Changed, Shortened };
    [[nodiscard]] SourceState OpenedFileState() const;

private:
    void ReadSource(PieceSource source, std::int64_t start, std::span<std::uint8_t> bytes);

    WorkingCopy& store_;
    platform::UniqueFd file_;
    platform::FileStamp opened_; // as opened: an in-place save needs it unchanged
    std::optional<PageCache> cache_;
    PieceTable pieces_;
};

} // namespace bytegrid
