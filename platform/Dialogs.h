#pragma once

// Message boxes, file dialogs, the input box and modal windows behind one interface, so that
// tests can answer them without a person. Windows take a Dialogs& and never call QMessageBox,
// QFileDialog, QInputDialog or QDialog::exec themselves.

#include <QFileIconProvider>
#include <QPoint>
#include <QSize>
#include <QString>
#include <filesystem>
#include <memory>
#include <optional>

class QDialog;
class QFileDialog;
class QPrinter;
class QWidget;

namespace platform {

enum class MessageIcon { None, Information, Exclamation, Question, Error };
// YesNoCancel: "&Yes", "&No" and "Cancel", Yes the default, Escape and closing answer Cancel.
enum class MessageButtons { Ok, YesNo, YesNoCancel };
enum class MessageAnswer { Ok, Yes, No, Cancel };

struct MessageRequest {
    QString text; // a carriage return starts a new line
    QString caption;
    MessageIcon icon = MessageIcon::Information;
    MessageButtons buttons = MessageButtons::Ok;
    bool centredOnScreen = false; // rather than over its owner
};

// The file-open dialog with its read-only box: what it starts with and what the user left.
struct OpenFileState {
    QString folder;
    bool readOnly = false;
};

struct OpenFileRequest {
    QString title;
    QString filter; // "All Files (*.*)"
    OpenFileState state;
};

struct OpenFileAnswer {
    QString path; // empty when cancelled
    OpenFileState state;
};

// A long task's progress shown to the user, who may cancel it. Goes away with the object.
// A file to write and which of the offered types the dialog showed when it was chosen.
struct SaveFileAnswer {
    QString path; // empty when cancelled
    int type = 0; // the index of the chosen filter
};

class ProgressReport {
public:
    virtual ~ProgressReport() = default;
    // Shows `done` of `total`; false once the user asked to cancel.
    virtual bool Report(int done, int total) = 0;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Shows a modal message box owned by `owner` and returns the button pressed.
    virtual MessageAnswer ShowMessage(QWidget* owner, const MessageRequest& request) = 0;
    // Asks for one existing file; an empty string when the user cancels.
    virtual QString ChooseOpenFile(QWidget* owner, const QString& initialFolder) = 0;
    // Asks for one existing file, with a read-only box.
    virtual OpenFileAnswer ChooseFileToOpen(QWidget* owner, const OpenFileRequest& request) = 0;
    // Asks for a file to write, asking before an existing one is overwritten; empty when
    // cancelled.
    virtual QString ChooseFileToSave(QWidget* owner, const QString& title, const QString& filter,
                                     const QString& folder) = 0;
    // The same with a choice of file types, `filters` ("Name (patterns)" each).
    virtual SaveFileAnswer ChooseFileAndTypeToSave(QWidget* owner, const QString& title,
                                                   const QStringList& filters,
                                                   const QString& folder) = 0;
    // The one-line input box: `text` preset and selected; nothing when cancelled.
    virtual std::optional<QString> AskText(QWidget* owner, const QString& caption,
                                           const QString& prompt, const QString& text) = 0;
    // Shows `dialog` modally and returns its result.
    virtual int RunModal(QDialog& dialog) = 0;
    // The printer setup: the user chooses the printer, the paper and the orientation of
    // `printer`.
    virtual void SetUpPrinter(QWidget* owner, QPrinter& printer) = 0;
    // A progress window with a Cancel button, captioned `caption`.
    virtual std::unique_ptr<ProgressReport> ShowProgress(QWidget* owner,
                                                         const QString& caption) = 0;
    // A progress window for work on a file: `caption`, `text` (the file's name) over a bar in
    // percent, and a Cancel button; Report takes the percent done of 100.
    virtual std::unique_ptr<ProgressReport> ShowWorkProgress(QWidget* owner, const QString& caption,
                                                             const QString& text) = 0;
};

// The real dialogs.
class SystemDialogs final : public Dialogs {
public:
    MessageAnswer ShowMessage(QWidget* owner, const MessageRequest& request) override;
    QString ChooseOpenFile(QWidget* owner, const QString& initialFolder) override;
    OpenFileAnswer ChooseFileToOpen(QWidget* owner, const OpenFileRequest& request) override;
    QString ChooseFileToSave(QWidget* owner, const QString& title, const QString& filter,
                             const QString& folder) override;
    SaveFileAnswer ChooseFileAndTypeToSave(QWidget* owner, const QString& title,
                                           const QStringList& filters,
                                           const QString& folder) override;
    std::optional<QString> AskText(QWidget* owner, const QString& caption, const QString& prompt,
                                   const QString& text) override;
    int RunModal(QDialog& dialog) override;
    void SetUpPrinter(QWidget* owner, QPrinter& printer) override;
    std::unique_ptr<ProgressReport> ShowProgress(QWidget* owner, const QString& caption) override;
    std::unique_ptr<ProgressReport> ShowWorkProgress(QWidget* owner, const QString& caption,
                                                     const QString& text) override;
};

// Icons and type names of files from their names alone. The default provider reads files to
// learn their type, which blocks for ever on some files of /proc and /dev.
class NameOnlyIconProvider final : public QFileIconProvider {
public:
    [[nodiscard]] QIcon icon(const QFileInfo& info) const override;
    [[nodiscard]] QString type(const QFileInfo& info) const override;
    using QFileIconProvider::icon;
};

// Qt's own file dialog, made ours: nothing kept between runs, no file read to show it, opened
// on `folder` (the current folder when empty) with `filter` (one "Name (patterns)" entry, or
// empty); "*.*" takes every file.
[[nodiscard]] std::unique_ptr<QFileDialog>
MakeFileDialog(QWidget* owner, const QString& title, const QString& folder, const QString& filter);

// Widens a small dialog so that its whole title shows in the window's title bar, the bar's
// buttons beside it: a box of a short prompt would otherwise cut its title off.
void FitTitle(QDialog& dialog);

// Keeps Qt's file dialogs from reading or writing the user's settings; called before any file
// dialog is made.
void KeepFileDialogsForTheRun();

// The file a name from a dialog stands for, as the file system spells it. Qt shows bytes that
// are not valid UTF-8 as replacement characters, which no longer name the file; such a name is
// matched against the folder's entries, and a single entry that shows the same is the one.
[[nodiscard]] std::filesystem::path NativePath(const QString& name);

// Message text as Qt shows it: the single carriage returns of the programs' texts become line
// breaks.
[[nodiscard]] QString DisplayText(const QString& text);

// Where a window of `size` stands centred on the primary screen.
[[nodiscard]] QPoint CentredOnScreen(const QSize& size);

} // namespace platform
