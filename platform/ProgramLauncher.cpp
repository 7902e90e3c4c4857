/*
 * Starts programs detached through QProcess and finds them in a given folder before PATH.
 */
#include "ProgramLauncher.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace platform {

bool SystemLauncher::StartDetached(const QString& program, const QStringList& arguments) {
    return QProcess::startDetached(program, arguments);
}

QString FindProgram(const QString& folder, const QString& name) {
    // QDir::filePath returns an absolute name unchanged, so such a name is checked as it stands.
    const QFileInfo beside(QDir(folder).filePath(name));
    if (beside.isFile() && beside.isExecutable())
        return beside.absoluteFilePath();
    return QStandardPaths::findExecutable(name);
}

} // namespace platform
