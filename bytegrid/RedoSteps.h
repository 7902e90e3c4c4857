#pragma once

// What Redo needs to bring back a command that Undo reverted: the undo record itself (it goes
// back into the undo store, and its pieces are what the command wrote), the change marks the
// command left, and the caret, selection and modified state it left. Taken just before the
// undo, when the document is exactly as the command left it.

#include "ChangeMarks.h"
#include "UndoStore.h"

#include <cstdint>
#include <vector>

namespace bytegrid {

struct RedoStep {
    UndoRecord undo;            // the record, as it was in the undo store
    std::int64_t marksFrom = 0; // the change marks from here on, as the command left them
    std::vector<ChangeMarks::Run> marks;
    // Caret, selection and modified state as the command left them (the "before" fields).
    UndoRecord after;
};

// The redo steps, newest last; no more than the undo records there can be.
class RedoSteps {
public:
    void Push(RedoStep step) {
        if (steps_.size() >= static_cast<std::size_t>(UndoLimit))
            steps_.erase(steps_.begin());
        steps_.push_back(std::move(step));
    }
    RedoStep Pop() {
        RedoStep step = std::move(steps_.back());
        steps_.pop_back();
        return step;
    }
    void Clear() { steps_.clear(); }
    [[nodiscard]] bool Empty() const { return steps_.empty(); }
    [[nodiscard]] int Count() const { return static_cast<int>(steps_.size()); }

private:
    std::vector<RedoStep> steps_;
};

} // namespace bytegrid
