#pragma once

// The live state of the Shift key and the left mouse button at this moment (not that of the
// event being handled). Tests replace the reader.

#include <functional>

namespace platform {

struct LiveInputState {
    bool shift = false;
    bool leftButton = false;
};

[[nodiscard]] LiveInputState ReadLiveInput();

// Replaces how the state is read; an empty function restores the real one.
void SetLiveInputReader(std::function<LiveInputState()> reader);

} // namespace platform
