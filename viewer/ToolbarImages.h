#pragma once

// The 16 × 16 images of the viewer's toolbar, drawn by the program, each with its own
// disabled look.

#include <QIcon>

enum class ToolbarImage { Open, Save, Print, Find, FindNext, Undo, Redo, StepBack, StepForward };

[[nodiscard]] QIcon MakeToolbarIcon(ToolbarImage image);
