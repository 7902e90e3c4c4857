#include "ChangeMarks.h"

namespace bytegrid {

void ChangeMarks::Set(std::int64_t offset, bool value) {
    if (offset < 0)
        return;
    if (offset >= size_) {
        size_ = offset + 1;
        words_.resize(Word(offset) + 1, 0);
    }
    const std::uint64_t mask = std::uint64_t{1} << Bit(offset);
    if (value)
        words_[Word(offset)] |= mask;
    else
        words_[Word(offset)] &= ~mask;
}

void ChangeMarks::CutTo(std::int64_t size) {
    if (size < 0)
        size = 0;
    if (size >= size_)
        return;
    size_ = size;
    words_.resize(static_cast<std::size_t>((size + 63) / 64));
    if (size % 64 != 0) // clear the cut word's upper bits, so regrowth starts clear
        words_.back() &= (std::uint64_t{1} << Bit(size)) - 1;
}

} // namespace bytegrid
