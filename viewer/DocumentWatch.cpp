/*
 * Turns a difference between the remembered stamp of the document's file and a fresh one into a
 * message, a question or a reload. Remember sets the baseline stamp_ and arms the watcher; Check
 * compares a fresh stamp with it and with told_, the last change reported. MayRead relies on the
 * grid's own view of the file it has open, and MaySave consults that before the stamp. Remember
 * must follow a load or save, or the program's own write would look like a foreign change.
 */
#include "DocumentWatch.h"

#include "Bytevisor.h"
#include "Dialogs.h"

#include <QCoreApplication>
#include <QFile>

namespace {

using platform::MessageAnswer;
using platform::MessageButtons;
using platform::MessageIcon;

QString ChangedQuestion() {
    return QCoreApplication::translate("DocumentWatch",
                                       "Файл изменён другой программой. Загрузить заново?");
}
QString ChangedWhileModified() {
    return QCoreApplication::translate(
        "DocumentWatch", "Файл изменён другой программой. Изменения в окне не записаны.");
}
QString Vanished() {
    return QCoreApplication::translate("DocumentWatch",
                                       "Файл удалён или переименован другой программой.");
}
QString SaveOverQuestion() {
    return QCoreApplication::translate(
        "DocumentWatch",
        "Файл на диске изменён другой программой после загрузки. Всё равно записать?");
}

QString ChangedUnderTheDocument() {
    return QCoreApplication::translate(
        "DocumentWatch", "Файл изменён другой программой после загрузки: байты, которых вы не "
                         "меняли, теперь читаются из его новой версии. Всё равно продолжить?");
}
QString BytesGone() {
    return QCoreApplication::translate(
        "DocumentWatch", "Файл изменён другой программой после загрузки и стал короче: байтов, "
                         "которых вы не меняли, в нём больше нет. Загрузите файл заново.");
}

// Resets a flag when the scope ends, also by an exception.
struct Raised {
    bool& flag;
    explicit Raised(bool& f)
        : flag(f) {
        flag = true;
    }
    ~Raised() { flag = false; }
};

} // namespace

DocumentWatch::DocumentWatch(QWidget& window, TBytevisor& grid, platform::Dialogs& dialogs)
    : window_(window)
    , grid_(grid)
    , dialogs_(dialogs) {
    // QFileSystemWatcher drops a path once its file is removed or renamed, as happens when a
    // program saves through a temporary file, so the handler arms the watch anew after looking.
    QObject::connect(&watcher_, &QFileSystemWatcher::fileChanged, &watcher_, [this] {
        Check();
        Watch(); // a file replaced under its name is watched again
    });
}

void DocumentWatch::Remember(const std::optional<std::filesystem::path>& file) {
    file_ = file;
    stamp_ = file ? platform::FileStamp::Of(*file) : platform::FileStamp{};
    told_ = stamp_;
    Watch();
}

void DocumentWatch::Watch() {
    if (!watcher_.files().isEmpty())
        watcher_.removePaths(watcher_.files());
    if (file_ && stamp_.exists)
        watcher_.addPath(QFile::decodeName(QByteArray::fromStdString(file_->native())));
}

void DocumentWatch::Check() {
    // Not while long work on the document runs: the question comes at the next activation.
    if (!file_ || !stamp_.exists || asking_ || grid_.Busy())
        return;
    const platform::FileStamp now = platform::FileStamp::Of(*file_);
    // After a "no" stamp_ keeps its old value, so MaySave still asks later, while told_ keeps this
    // same change from being raised again here.
    if (now == stamp_ || now == told_)
        return;
    // While a message is up, an activation or a watcher signal may call Check again; asking_ turns
    // that second entry away.
    const Raised asking(asking_);
    told_ = now;
    if (!now.exists) {
        dialogs_.ShowMessage(&window_,
                             {Vanished(), QString(), MessageIcon::Exclamation, MessageButtons::Ok});
        return;
    }
    if (grid_.Modified()) {
        dialogs_.ShowMessage(&window_, {ChangedWhileModified(), QString(), MessageIcon::Exclamation,
                                        MessageButtons::Ok});
        return;
    }
    if (dialogs_.ShowMessage(&window_, {ChangedQuestion(), QString(), MessageIcon::Question,
                                        MessageButtons::YesNo}) != MessageAnswer::Yes)
        return;
    const std::int64_t caret = grid_.GetCursorPosition();
    const bool readOnly = grid_.ReadOnly();
    if (!grid_.LoadFromFile(*file_))
        return;
    if (readOnly)
        grid_.SetReadOnly(true);
    // With the caret at 500 and a reloaded file of 300 bytes the old offset no longer exists, so
    // the caret stays where the load put it.
    if (caret < grid_.DataSize())
        grid_.SetSelStart(caret);
    Remember(file_);
}

// Shortened refuses with no choice offered, since needed bytes are gone; Changed leaves the switch
// for the question, where an answer other than Yes gives false.
bool DocumentWatch::MayRead() {
    using State = bytegrid::PieceDocument::SourceState;
    switch (grid_.OpenedFileState()) {
    case State::Intact:
        return true;
    case State::Shortened:
        dialogs_.ShowMessage(&window_,
                             {BytesGone(), QString(), MessageIcon::Error, MessageButtons::Ok});
        return false;
    case State::Changed:
        break;
    }
    return dialogs_.ShowMessage(&window_, {ChangedUnderTheDocument(), QString(),
                                           MessageIcon::Question, MessageButtons::YesNo}) ==
           MessageAnswer::Yes;
}

bool DocumentWatch::MaySave(const std::filesystem::path& target) {
    // A change to the opened file is asked about once; it is the change of the file there too.
    if (grid_.OpenedFileState() != bytegrid::PieceDocument::SourceState::Intact)
        return MayRead();
    // The stamp describes file_ alone, so a target whose path differs as written passes without a
    // question, as does a document with no file.
    if (!file_ || target != *file_ || !stamp_.exists)
        return true;
    const platform::FileStamp now = platform::FileStamp::Of(target);
    // A file that has vanished leaves no other version to overwrite.
    if (!now.exists || now == stamp_)
        return true;
    return dialogs_.ShowMessage(&window_, {SaveOverQuestion(), QString(), MessageIcon::Question,
                                           MessageButtons::YesNo}) == MessageAnswer::Yes;
}
