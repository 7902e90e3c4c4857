#pragma once

// Notices when another program changes or removes the document's file. It remembers the file's
// identity, size, modification and change times when the document is loaded or saved, and compares
// them when the window is activated: an unmodified document may be loaded again (keeping the
// caret's offset), a modified one is told once, and saving over a file changed meanwhile asks
// first.

#include "FileStamp.h"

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
    // Before the document is saved over its own file: false when the file changed meanwhile and
    // the user does not want to replace the other program's version.
    bool MaySaveOver(const std::filesystem::path& target);

private:
    QWidget& window_;
    TBytevisor& grid_;
    platform::Dialogs& dialogs_;
    std::optional<std::filesystem::path> file_;
    platform::FileStamp stamp_; // as loaded or saved
    platform::FileStamp told_;  // the change the user was last told of
    bool asking_ = false;
};
