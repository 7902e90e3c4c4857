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

PieceDocument::PieceDocument(int store)
    : store_(store) {
    struct stat info {};
    if (::fstat(store_, &info) != 0)
        ThrowErrno("cannot use the store of added bytes");
    stored_ = info.st_size;
}

void PieceDocument::Open(platform::UniqueFd file) {
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0)
        ThrowErrno("cannot read the file");
    cache_.reset();
    file_ = std::move(file);
    cache_.emplace(file_.Get());
    pieces_ = PieceTable(info.st_size);
}

void PieceDocument::Clear() {
    cache_.reset();
    file_ = platform::UniqueFd();
    pieces_ = PieceTable();
}

void PieceDocument::ForgetReads() {
    if (cache_)
        cache_->Forget();
}

void PieceDocument::ReadSource(PieceSource source, std::int64_t start,
                               std::span<std::uint8_t> bytes) {
    std::int64_t got = 0;
    if (source == PieceSource::File) {
        got = cache_ ? cache_->Read(start, bytes) : 0;
    } else {
        while (got < static_cast<std::int64_t>(bytes.size())) {
            const ssize_t n = ::pread(store_, bytes.data() + got, bytes.size() - got, start + got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                ThrowErrno("cannot read the added bytes");
            if (n == 0)
                break;
            got += n;
        }
    }
    // What a file cut short by another program no longer holds reads as zeros.
    std::fill(bytes.begin() + got, bytes.end(), std::uint8_t{0});
}

std::int64_t PieceDocument::Read(std::int64_t offset, std::span<std::uint8_t> bytes) {
    return pieces_.Read(offset, bytes,
                        [this](PieceSource source, std::int64_t start,
                               std::span<std::uint8_t> part) { ReadSource(source, start, part); });
}

Piece PieceDocument::Store(std::span<const std::uint8_t> bytes) {
    const Piece piece{PieceSource::Added, stored_, static_cast<std::int64_t>(bytes.size())};
    if (!platform::WriteFullyAt(store_, bytes.data(), bytes.size(), stored_))
        ThrowErrno("cannot keep the added bytes");
    stored_ += piece.length;
    return piece;
}

void PieceDocument::Insert(std::int64_t offset, std::span<const std::uint8_t> bytes) {
    if (bytes.empty())
        return;
    if (offset < 0 || offset > Size())
        throw std::out_of_range("PieceDocument::Insert");
    pieces_.Insert(offset, Store(bytes));
}

void PieceDocument::Insert(std::int64_t offset, std::span<const Piece> pieces) {
    pieces_.Insert(offset, pieces);
}

std::vector<Piece> PieceDocument::Remove(std::int64_t offset, std::int64_t length) {
    return pieces_.Remove(offset, length);
}

std::vector<Piece> PieceDocument::Overwrite(std::int64_t offset,
                                            std::span<const std::uint8_t> bytes) {
    if (offset < 0 || offset > Size())
        throw std::out_of_range("PieceDocument::Overwrite");
    const std::int64_t covered = std::min(static_cast<std::int64_t>(bytes.size()), Size() - offset);
    const Piece piece = Store(bytes);
    std::vector<Piece> replaced = pieces_.Remove(offset, covered);
    pieces_.Insert(offset, piece);
    return replaced;
}

} // namespace bytegrid
