#pragma once

// One bit per byte offset, set for bytes changed in place. Grows when a bit at or past its size
// is set; cutting forgets every bit from the cut on.

#include <cstdint>
#include <vector>

namespace bytegrid {

class ChangeMarks {
public:
    [[nodiscard]] std::int64_t Size() const { return size_; }

    // True only below the size and with the bit set.
    [[nodiscard]] bool IsSet(std::int64_t offset) const {
        return offset >= 0 && offset < size_ && ((words_[Word(offset)] >> Bit(offset)) & 1U) != 0;
    }

    void Set(std::int64_t offset, bool value = true);
    // Forgets every bit at `size` and above, when the set is larger.
    void CutTo(std::int64_t size);
    void Clear() { CutTo(0); }

private:
    static std::size_t Word(std::int64_t offset) { return static_cast<std::size_t>(offset / 64); }
    static unsigned Bit(std::int64_t offset) { return static_cast<unsigned>(offset % 64); }

    std::vector<std::uint64_t> words_;
    std::int64_t size_ = 0;
};

} // namespace bytegrid
