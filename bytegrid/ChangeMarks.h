#pragma once

// The offsets of bytes changed in place, kept as runs: scattered changes over a file of any size
// cost memory by the run, never by the byte. The set has a size, one past the highest offset
// ever set since the last cut; cutting forgets every mark from the cut on.

#include <cstdint>
#include <map>
#include <vector>

namespace bytegrid {

class ChangeMarks {
public:
    // A run of marked offsets, `end` exclusive.
    struct Run {
        std::int64_t start = 0;
        std::int64_t end = 0;
        friend bool operator==(const Run&, const Run&) = default;
    };

    [[nodiscard]] std::int64_t Size() const { return size_; }
    // True only below the size and with the mark set.
    [[nodiscard]] bool IsSet(std::int64_t offset) const;
    [[nodiscard]] std::size_t RunCount() const { return runs_.size(); }

    void Set(std::int64_t offset, bool value = true);
    // Forgets every mark at `size` and above, when the set is larger.
    void CutTo(std::int64_t size);
    // Sets (or clears) every mark of start … end - 1; clearing does not make the set larger.
    void SetRange(std::int64_t start, std::int64_t end, bool value);
    void Clear() { CutTo(0); }

    // The runs from `from` on, cut to start there.
    [[nodiscard]] std::vector<Run> RunsFrom(std::int64_t from) const;
    // The runs inside start … end - 1, cut to that range.
    [[nodiscard]] std::vector<Run> RunsIn(std::int64_t start, std::int64_t end) const;
    // Cuts the set to `from`, then marks `runs` (all at or past `from`): puts back what
    // RunsFrom told.
    void Restore(std::int64_t from, const std::vector<Run>& runs);

private:
    std::map<std::int64_t, std::int64_t> runs_; // start → end
    std::int64_t size_ = 0;
};

} // namespace bytegrid
