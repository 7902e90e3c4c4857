#pragma once

// Starting another program, detached, with its arguments passed as they are: no shell ever
// parses them, so a path with blanks or shell characters arrives whole.

#include <QString>
#include <QStringList>

namespace platform {

class ProgramLauncher {
public:
    virtual ~ProgramLauncher() = default;
    // False when the program could not be started.
    virtual bool StartDetached(const QString& program, const QStringList& arguments) = 0;
};

class SystemLauncher final : public ProgramLauncher {
public:
    bool StartDetached(const QString& program, const QStringList& arguments) override;
};

// `name` in `folder` when it is an executable file there, else `name` found on PATH; empty when
// neither exists.
[[nodiscard]] QString FindProgram(const QString& folder, const QString& name);

} // namespace platform
