/*
 * Reads Shift and the left button from Qt, or from a replacement function when one is set.
 */
#include "LiveInput.h"

#include <QGuiApplication>

namespace platform {

namespace {

std::function<LiveInputState()>& Reader() {
    // Built on first use, and empty until a reader is set.
    static std::function<LiveInputState()> reader;
    return reader;
}

} // namespace

LiveInputState ReadLiveInput() {
    if (Reader())
        return Reader()();
    return {QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier),
            QGuiApplication::mouseButtons().testFlag(Qt::LeftButton)};
}

void SetLiveInputReader(std::function<LiveInputState()> reader) {
    Reader() = std::move(reader);
}

} // namespace platform
