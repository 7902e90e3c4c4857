/*
 * Puts the programs' questions to the user through Qt: messages, file choices, a line of text,
 * printer setup and progress. Each question builds its dialog, runs it modally and turns the
 * outcome into plain values, while a progress window lives as long as the object handed back. The
 * file choosers all start from MakeFileDialog, which turns off Qt's stored settings and takes
 * icons from names before the wanted folder is listed. They return names as Qt shows them, and
 * NativePath finds the file system's own spelling.
 */
#include "Dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QStyle>

namespace platform {

namespace {

// There is no default label, so a compiler can warn when an icon is added; the last return serves
// a value outside the enumeration.
QMessageBox::Icon ToQt(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::None:
        return QMessageBox::NoIcon;
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Exclamation:
        return QMessageBox::Warning;
    case MessageIcon::Question:
        return QMessageBox::Question;
    case MessageIcon::Error:
        return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

} // namespace

QString DisplayText(const QString& text) {
    QString shown = text;
    // Pairs go first: replacing single returns first would turn each "\r\n" into two line breaks.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

QPoint CentredOnScreen(const QSize& size) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return {};
    const QRect area = screen->availableGeometry();
    // The available area leaves out panels and need not start at 0,0, hence its corner is added. A
    // 400 by 200 box in a 1920 by 1040 area at (0, 40) lands at (760, 460).
    return area.topLeft() +
           QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2);
}

MessageAnswer SystemDialogs::ShowMessage(QWidget* owner, const MessageRequest& request) {
    // A box without a caption of its own carries the program's name, as users know it.
    const QString caption =
        request.caption.isEmpty() ? QGuiApplication::applicationDisplayName() : request.caption;
    QMessageBox box(ToQt(request.icon), caption, DisplayText(request.text), QMessageBox::NoButton,
                    owner);
    switch (request.buttons) {
    case MessageButtons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case MessageButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case MessageButtons::YesNoCancel: {
        // The programs' own texts for this box, whatever Qt's translation says.
        QPushButton* yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
        box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
        box.setEscapeButton(box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole));
        box.setDefaultButton(yes);
        break;
    }
    }
    // This has to come before exec, which returns only when the box is closed.
    if (request.centredOnScreen) {
        box.adjustSize();
        box.move(CentredOnScreen(box.sizeHint()));
    }
    const int pressed = box.exec();
    switch (request.buttons) {
    case MessageButtons::Ok:
        return MessageAnswer::Ok;
    case MessageButtons::YesNo:
        // Whatever is not Yes counts as No, so a box that is dismissed never confirms anything.
        return pressed == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
    case MessageButtons::YesNoCancel:
        break;
    }
    // For buttons added by text, exec's value does not say which was pressed, so the answer comes
    // from the clicked button's role.
    QAbstractButton* clicked = box.clickedButton();
    if (clicked == nullptr)
        return MessageAnswer::Cancel;
    switch (box.buttonRole(clicked)) {
    case QMessageBox::YesRole:
        return MessageAnswer::Yes;
    case QMessageBox::NoRole:
        return MessageAnswer::No;
    default:
        return MessageAnswer::Cancel;
    }
}

// Rebuilds the path part by part, with `found` holding the real spelling so far. A folder is
// searched only for a part that shows a replacement character and does not exist as spelled.
std::filesystem::path NativePath(const QString& name) {
    const std::filesystem::path encoded(QFile::encodeName(name).toStdString());
    std::error_code error;
    // symlink_status does not follow links, so a dangling link counts as existing. A name without
    // replacement characters is returned at once, whether or not the file exists, which lets new
    // files be named.
    if (!name.contains(QChar::ReplacementCharacter) ||
        std::filesystem::exists(std::filesystem::symlink_status(encoded, error)))
        return encoded;
    std::filesystem::path found;
    for (const std::filesystem::path& part : encoded) {
        const std::filesystem::path spelled = found / part;
        const QString shown = QFile::decodeName(QByteArray::fromStdString(part.native()));
        if (!shown.contains(QChar::ReplacementCharacter) ||
            std::filesystem::exists(std::filesystem::symlink_status(spelled, error))) {
            found = spelled;
            continue;
        }
        std::vector<std::filesystem::path> matches;
        // `found` is still empty at the first part of a relative path, so the current folder is
        // listed then. With the error code, a folder that cannot be opened gives an empty listing
        // instead of an exception.
        for (const auto& entry : std::filesystem::directory_iterator(
                 found.empty() ? std::filesystem::path(".") : found, error)) {
            const std::string entryName = entry.path().filename().native();
            // Compares both names as decoded: an entry of "a" and the byte FF shows as "a" and a
            // replacement character, just as the dialog returned it.
            if (QFile::decodeName(QByteArray::fromStdString(entryName)) == shown)
                matches.push_back(entry.path().filename());
        }
        // With no match or several, the part stays as given. If entries ending in the bytes FE and
        // FF show alike, neither is picked, since the choice could hit the wrong file.
        found /= matches.size() == 1 ? matches.front() : part;
    }
    return found;
}

// Tries the theme's icon for the exact type, then the one for its general kind, then the plain
// file icon.
QIcon NameOnlyIconProvider::icon(const QFileInfo& info) const {
    if (info.isDir())
        return QFileIconProvider::icon(Folder);
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    const QIcon plain = QFileIconProvider::icon(File);
    return QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName(), plain));
}

QString NameOnlyIconProvider::type(const QFileInfo& info) const {
    return QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension).comment();
}

// The paths apply to the whole process: user-scope QSettings of these two formats made later
// anywhere in the program get them too.
void KeepFileDialogsForTheRun() {
    // Qt's file dialogs keep their history and last folder in the user's "QtProject" settings;
    // ours last for the run only. No settings file can exist under a device, so none is read
    // or written.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
}

std::unique_ptr<QFileDialog> MakeFileDialog(QWidget* owner, const QString& title,
                                            const QString& folder, const QString& filter) {
    // Must run before the QFileDialog is constructed, because setPath has no effect on QSettings
    // objects that already exist.
    KeepFileDialogsForTheRun();
    // Made on the root folder, so that no folder is listed before the icons come from names.
    auto dialog = std::make_unique<QFileDialog>(owner, title, QDir::rootPath());
    // The dialog does not own its icon provider, so one static object serves every dialog and
    // outlives them.
    static NameOnlyIconProvider icons;
    dialog->setIconProvider(&icons);
    // A native dialog would not use the icon provider.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setDirectory(folder.isEmpty() ? QDir::currentPath() : folder);
    // "*.*" meant every file where it comes from, names without a dot included: shown as
    // written, matched as "*".
    static const QRegularExpression allFiles(QStringLiteral(R"(^[^(]*\(\*\.\*\)$)"));
    // "All Files (*.*)" becomes "All Files (*.*) (*)": Qt takes its patterns from the last
    // brackets, and HideNameFilterDetails keeps those out of sight. A filter with other patterns,
    // such as "Text (*.txt *.*)", does not match and is passed on unchanged.
    if (allFiles.match(filter).hasMatch()) {
        dialog->setOption(QFileDialog::HideNameFilterDetails);
        dialog->setNameFilter(filter + QStringLiteral(" (*)"));
    } else if (!filter.isEmpty()) {
        dialog->setNameFilter(filter);
    }
    return dialog;
}

QString SystemDialogs::ChooseOpenFile(QWidget* owner, const QString& initialFolder) {
    const std::unique_ptr<QFileDialog> made =
        MakeFileDialog(owner, QString(), initialFolder, QString());
    QFileDialog& dialog = *made;
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // An accepted dialog without a file is treated as cancelled, which also keeps constFirst off
    // an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

OpenFileAnswer SystemDialogs::ChooseFileToOpen(QWidget* owner, const OpenFileRequest& request) {
    // Qt's own dialog, since the read-only box is added to its layout.
    const std::unique_ptr<QFileDialog> made =
        MakeFileDialog(owner, request.title, request.state.folder, request.filter);
    QFileDialog& dialog = *made;
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    auto* readOnly =
        new QCheckBox(QCoreApplication::translate("Dialogs", "Только для чтения"), &dialog);
    readOnly->setChecked(request.state.readOnly);
    // The row index rowCount() is one past the last, so the box gets a new row across all columns.
    // The dialog is its parent and deletes it.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(readOnly, grid->rowCount(), 0, 1, grid->columnCount());
    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    OpenFileAnswer answer;
    // Filled in on cancel too, so the folder and the box come back as the user left them; only the
    // path tells whether a file was chosen.
    answer.state = {dialog.directory().absolutePath(), readOnly->isChecked()};
    if (chosen)
        answer.path = dialog.selectedFiles().constFirst();
    return answer;
}

QString SystemDialogs::ChooseFileToSave(QWidget* owner, const QString& title, const QString& filter,
                                        const QString& folder) {
    const std::unique_ptr<QFileDialog> made = MakeFileDialog(owner, title, folder, filter);
    QFileDialog& dialog = *made;
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave); // asks before overwriting
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

SaveFileAnswer SystemDialogs::ChooseFileAndTypeToSave(QWidget* owner, const QString& title,
                                                      const QStringList& filters,
                                                      const QString& folder) {
    const std::unique_ptr<QFileDialog> made = MakeFileDialog(owner, title, folder, QString());
    QFileDialog& dialog = *made;
    // Replaces the filter of MakeFileDialog, so its treatment of "*.*" does not reach these
    // entries.
    dialog.setNameFilters(filters);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave); // asks before overwriting
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    // indexOf gives -1 when the selected filter is not spelled as in the list; the first type, 0,
    // is reported then.
    return {dialog.selectedFiles().constFirst(),
            static_cast<int>(std::max<qsizetype>(filters.indexOf(dialog.selectedNameFilter()), 0))};
}

// Call it after the title is set, since the title is measured here. With several labels in the
// dialog, only the first one found is widened.
void FitTitle(QDialog& dialog) {
    // The title bar's font is the window manager's; the application's bold font is as wide as
    // most. Room is left for the bar's icon and its three buttons.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    constexpr int BarButtons = 160;
    const int wanted = QFontMetrics(font).horizontalAdvance(dialog.windowTitle()) + BarButtons;
    // A dialog whose layout sets its size (an input box does, once shown) is widened through
    // its text.
    auto* label = dialog.findChild<QLabel*>();
    if (label == nullptr) {
        dialog.setMinimumWidth(std::max(dialog.minimumSizeHint().width(), wanted));
        return;
    }
    const QStyle* style = dialog.style();
    // The label lies inside the layout's margins, so they come off its share. A title 200 wide
    // asks for 360 in all, and with margins of 9 the label gets 342.
    label->setMinimumWidth(wanted - style->pixelMetric(QStyle::PM_LayoutLeftMargin) -
                           style->pixelMetric(QStyle::PM_LayoutRightMargin));
}

std::optional<QString> SystemDialogs::AskText(QWidget* owner, const QString& caption,
                                              const QString& prompt, const QString& text) {
    QInputDialog dialog(owner);
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(text);
    // QInputDialog has no length setting of its own, so its edit field is looked up among the
    // children. A preset text longer than 255 characters is cut here.
    if (auto* edit = dialog.findChild<QLineEdit*>())
        edit->setMaxLength(255);
    FitTitle(dialog);
    // Cancelling gives nullopt, while an empty line that was accepted gives an empty string;
    // callers can tell them apart.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

int SystemDialogs::RunModal(QDialog& dialog) {
    return dialog.exec();
}

void SystemDialogs::SetUpPrinter(QWidget* owner, QPrinter& printer) {
    // Qt's print dialog, for its choice of printer, paper and orientation only: nothing is
    // printed from it.
    QPrintDialog dialog(&printer, owner);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    // The result is not needed: an accepted dialog puts the choices into `printer` itself.
    dialog.exec();
}

namespace {

// Serves both kinds of progress window. The dialog is a member, so destroying the report takes the
// window off the screen.
class ProgressWindow final : public ProgressReport {
public:
    // Pages are counted in the label; without `pages`, `text` stays there.
    ProgressWindow(QWidget* owner, const QString& caption, const QString& text, bool pages)
        : dialog_(text, QCoreApplication::translate("Dialogs", "Отмена"), 0, 1, owner)
        , pages_(pages) {
        dialog_.setWindowTitle(caption);
        dialog_.setWindowModality(Qt::WindowModal);
        // Zero lets the window appear with the first progress set, without Qt's usual delay for
        // short tasks.
        dialog_.setMinimumDuration(0);
        // Otherwise the window would reset and hide itself as soon as `done` reached `total`, even
        // if the caller had more to report.
        dialog_.setAutoClose(false);
        dialog_.setAutoReset(false);
        if (!pages) {
            // The width keeps a short text from making a tiny window, and show() brings it up
            // before the first Report.
            dialog_.setMinimumWidth(dialog_.fontMetrics().averageCharWidth() * 48);
            dialog_.show();
        }
    }

    bool Report(int done, int total) override {
        // The maximum goes first: the range starts as 0 to 1, and a value of 3 would lie outside
        // it until the total of 10 is set.
        dialog_.setMaximum(total);
        dialog_.setValue(done);
        if (pages_)
            dialog_.setLabelText(
                QCoreApplication::translate("Dialogs", "Страница %1 из %2").arg(done).arg(total));
        // Other waiting events and timers run here as well, so code that calls Report must be
        // ready for them in the middle of its work.
        QCoreApplication::processEvents(); // lets the Cancel button be pressed
        return !dialog_.wasCanceled();
    }

private:
    QProgressDialog dialog_;
    bool pages_;
};

} // namespace

std::unique_ptr<ProgressReport> SystemDialogs::ShowProgress(QWidget* owner,
                                                            const QString& caption) {
    return std::make_unique<ProgressWindow>(owner, caption, QString(), true);
}

std::unique_ptr<ProgressReport>
SystemDialogs::ShowWorkProgress(QWidget* owner, const QString& caption, const QString& text) {
    return std::make_unique<ProgressWindow>(owner, caption, text, false);
}

} // namespace platform
