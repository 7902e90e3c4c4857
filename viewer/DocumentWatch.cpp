#include "DocumentWatch.h"

#include "Bytevisor.h"
#include "Dialogs.h"

#include <QCoreApplication>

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
    , dialogs_(dialogs) {}

void DocumentWatch::Remember(const std::optional<std::filesystem::path>& file) {
    file_ = file;
    stamp_ = file ? platform::FileStamp::Of(*file) : platform::FileStamp{};
    told_ = stamp_;
}

void DocumentWatch::Check() {
    // Not while long work on the document runs: the question comes at the next activation.
    if (!file_ || !stamp_.exists || asking_ || grid_.Busy())
        return;
    const platform::FileStamp now = platform::FileStamp::Of(*file_);
    if (now == stamp_ || now == told_)
        return;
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
    if (caret < grid_.DataSize())
        grid_.SetSelStart(caret);
    Remember(file_);
}

bool DocumentWatch::MaySaveOver(const std::filesystem::path& target) {
    if (!file_ || target != *file_ || !stamp_.exists)
        return true;
    const platform::FileStamp now = platform::FileStamp::Of(target);
    if (!now.exists || now == stamp_)
        return true;
    return dialogs_.ShowMessage(&window_, {SaveOverQuestion(), QString(), MessageIcon::Question,
                                           MessageButtons::YesNo}) == MessageAnswer::Yes;
}
