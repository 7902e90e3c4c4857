#pragma once

// Notices when another program changes or removes the document's file. It remembers the file's
// identity, size, modification and change times when the document is loaded or saved, and compares
// them when the window is activated or the system says the file changed: an unmodified document
// may be loaded again (keeping the caret's offset), a modified one is told once, and saving over
// a file changed meanwhile asks first. The bytes the document did not change are read from the
// opened file: before they are written under any name, or read at length, a change by another
// program is told and asked about, and where some of them are gone the work is refused.

#include "FileStamp.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <optional>

class QWidget;
class TBytevisor;

namespace platform {
class Dialogs;
}

class DocumentWatch {
public:
    DocumentWatch(QWidget& window, TBytevisor& grid, platform::Dialogs& dialogs);

    // The document's file as it is now (after a load or a save); nothing for a new document.
    void Remember(const std::optional<std::filesystem::path>& file);
    // On activation: asks or tells when the file changed since it was remembered.
    void Check();
    // Before the document is saved as `target`: false when the opened file changed meanwhile
    // and the user does not want to go on, or lost bytes the document needs; and, saving over
    // its own file, when the file there changed and the user does not want to replace the other
    // program's version.
    bool MaySave(const std::filesystem::path& target);
    // Before the document's bytes are read at length (a comparison, an export): false when the
    // opened file changed meanwhile and the user does not want to go on, or lost bytes.
    bool MayRead();

private:
    void Watch();

    QWidget& window_;
    TBytevisor& grid_;
    platform::Dialogs& dialogs_;
    std::optional<std::filesystem::path> file_;
    platform::FileStamp stamp_; // as loaded or saved
    platform::FileStamp told_;  // the change the user was last told of
    bool asking_ = false;
    QFileSystemWatcher watcher_; // tells of changes while the window stays active too
};
