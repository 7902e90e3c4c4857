/*
 * Keeps a set of marked offsets as a sorted map from the start of each run to its exclusive end.
 * Runs are not empty, do not overlap and do not touch: setting marks joins neighbours, clearing
 * splits or shortens them. Lookups rest on this, since only the last run starting at or before an
 * offset can hold it, and upper_bound followed by one step back finds that run. RunsFrom and
 * Restore work as a pair, one saving the tail of the set and the other putting it back.
 */
#include "ChangeMarks.h"

#include <algorithm>
#include <iterator>

namespace bytegrid {

bool ChangeMarks::IsSet(std::int64_t offset) const {
    if (offset < 0 || offset >= size_)
        return false;
    // With a run 4 → 8, offset 7 finds it and 7 < 8 holds; offset 8 finds the same run but lies
    // past it.
    auto next = runs_.upper_bound(offset);
    return next != runs_.begin() && offset < std::prev(next)->second;
}

void ChangeMarks::Set(std::int64_t offset, bool value) {
    if (offset < 0)
        return;
    // The size grows even when the mark is cleared or already as wanted.
    size_ = std::max(size_, offset + 1);
    auto next = runs_.upper_bound(offset);
    const bool inRun = next != runs_.begin() && offset < std::prev(next)->second;
    if (value == inRun)
        return;
    if (!value) {
        const auto run = std::prev(next);
        const std::int64_t end = run->second;
        // Clearing 5 in 4 → 8 leaves 4 → 5 and 6 → 8. Clearing the first offset leaves an empty
        // run, which is erased below.
        run->second = offset;
        if (offset + 1 < end)
            runs_.emplace(offset + 1, end);
        if (run->first == run->second)
            runs_.erase(run);
        return;
    }
    std::int64_t start = offset;
    std::int64_t end = offset + 1;
    // Setting 4 between 2 → 4 and 5 → 7 takes out both and stores 2 → 7. Erasing from a map leaves
    // iterators to other entries valid, so `next` can still be used.
    if (next != runs_.begin() && std::prev(next)->second == offset) {
        start = std::prev(next)->first;
        runs_.erase(std::prev(next));
    }
    if (next != runs_.end() && next->first == end) {
        end = next->second;
        runs_.erase(next);
    }
    runs_.emplace(start, end);
}

void ChangeMarks::CutTo(std::int64_t size) {
    size = std::max<std::int64_t>(size, 0);
    if (size >= size_)
        return;
    size_ = size;
    // Runs starting at the cut or later go; the last one left may reach across it, so 4 → 8 cut to
    // 6 becomes 4 → 6.
    auto first = runs_.lower_bound(size);
    runs_.erase(first, runs_.end());
    if (!runs_.empty() && runs_.rbegin()->second > size)
        runs_.rbegin()->second = size;
}

void ChangeMarks::SetRange(std::int64_t start, std::int64_t end, bool value) {
    start = std::max<std::int64_t>(start, 0);
    if (!value)
        end = std::min(end, size_);
    if (start >= end)
        return;
    // The runs that touch start … end (adjacent ones too, when setting) give way to at most
    // three: what lies before the range, the range itself when set, and what lies after it.
    auto first = runs_.upper_bound(start);
    if (first != runs_.begin() && std::prev(first)->second >= start)
        --first;
    auto last = runs_.upper_bound(end);
    std::int64_t before = start;
    std::int64_t after = end;
    // Clearing 4 … 5 (end 6) in 2 → 10 gives before = 2 and after = 10, so 2 → 4 and 6 → 10 are
    // put back. Setting 10 … 11 beside the same run gives one run, 2 → 12.
    for (auto run = first; run != last; ++run) {
        before = std::min(before, run->first);
        after = std::max(after, run->second);
    }
    runs_.erase(first, last);
    if (value) {
        runs_.emplace(before, after);
        size_ = std::max(size_, end);
        return;
    }
    if (before < start)
        runs_.emplace(before, start);
    if (after > end)
        runs_.emplace(end, after);
}

std::vector<ChangeMarks::Run> ChangeMarks::RunsIn(std::int64_t start, std::int64_t end) const {
    std::vector<Run> runs;
    if (start >= end)
        return runs;
    auto run = runs_.upper_bound(start);
    // A run that starts earlier but reaches into the range counts too: 2 → 10 asked for 4 to 6
    // gives 4 → 6.
    if (run != runs_.begin() && std::prev(run)->second > start)
        --run;
    for (; run != runs_.end() && run->first < end; ++run)
        runs.push_back({std::max(run->first, start), std::min(run->second, end)});
    return runs;
}

std::vector<ChangeMarks::Run> ChangeMarks::RunsFrom(std::int64_t from) const {
    std::vector<Run> runs;
    auto run = runs_.upper_bound(from);
    if (run != runs_.begin() && std::prev(run)->second > from)
        runs.push_back({from, std::prev(run)->second});
    for (; run != runs_.end(); ++run)
        runs.push_back({run->first, run->second});
    return runs;
}

void ChangeMarks::Restore(std::int64_t from, const std::vector<Run>& runs) {
    CutTo(from);
    for (const Run& run : runs) {
        auto next = runs_.upper_bound(run.start);
        // With 2 → 10 saved from 5, the cut leaves 2 → 5 and the saved run 5 → 10 extends it to 2
        // → 10 again.
        if (next != runs_.begin() && std::prev(next)->second == run.start)
            std::prev(next)->second = run.end; // the run cut at `from` joins its rest
        else
            runs_.emplace(run.start, run.end);
        size_ = std::max(size_, run.end);
    }
}

} // namespace bytegrid
