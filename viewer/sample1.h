#pragma once

// TForm1: Bytevis's main window, a thin window over one byte grid. It keeps no copy of the
// document: it reads the grid's state and mirrors it in its caption, toolbar, status bar and
// menus, and its commands are short calls of the grid's operations.

#include "Bytevisor.h"
#include "Dialogs.h"
#include "HexToCanvas.h"

#include <QMainWindow>
#include <array>
#include <filesystem>
#include <memory>
#include <optional>

class CallRecordCommands;
class CompareCommands;
class EditorTools;
class DocumentWatch;
class ProgressRunner;
class QAction;
class QPrinter;
class QActionGroup;
class QLabel;
class QMenu;
class QToolButton;
class TAboutForm;
class THexCalc;
class TFindForm;

namespace platform {
class MenuTable;
}

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // `file` is the file named on the command line, opened once the window is up.
    TForm1(platform::Dialogs& dialogs, std::optional<std::filesystem::path> file,
           std::filesystem::path workingFolder = bytegrid::WorkingCopy::DefaultFolder(),
           QWidget* parent = nullptr);
    ~TForm1() override;

    // The windows the program creates after this one, which its commands show.
    void SetAboutForm(TAboutForm* about) { AboutForm = about; }
    void SetCalculator(THexCalc* calculator) { HexCalc = calculator; }
    void SetFindForm(TFindForm* find) { FindForm = find; }

    [[nodiscard]] TBytevisor* Grid() const { return Bytevisor1; }
    [[nodiscard]] CallRecordCommands& CallRecords() const { return *records_; }
    [[nodiscard]] CompareCommands& Comparison() const { return *compare_; }
    [[nodiscard]] EditorTools& Tools() const { return *tools_; }
    [[nodiscard]] platform::MenuTable& Menus() const { return *menus_; }
    [[nodiscard]] QString PanelText(int panel) const;
    // The current printer: chosen in the printer setup, kept for the run.
    [[nodiscard]] QPrinter& Printer() const { return *printer_; }
    [[nodiscard]] std::int32_t StepAmount() const { return StepAmount_; }
    [[nodiscard]] std::int32_t CalcValue() const { return CalcValue_; }
    [[nodiscard]] std::int64_t LastFound() const { return LastFound_; }

    // Closes the window and so the program, asking nothing (on a termination signal).
    void CloseWithoutQuestions();

    // The document commands (Part of the menu and toolbar).
    void Neu1Click();
    void ffnen1Click();
    void Speichern1Click();
    void Speichernunter1Click();
    void Beenden1Click();
    bool QuerySaveChanges();
    bool SaveDocument();
    void ShowError(const QString& text);
    void FormActivate();

    // Edit, navigation and view commands.
    void Rckgngig1Click();
    void RedoClick();
    void Ausschneiden1Click();
    void Kopieren1Click();
    void Einfgen1Click();
    void Goto1Click();
    void Amount40001Click();
    void Jumpforward1Click();
    void Jumpbackward1Click();
    void N8Click();
    void Info1Click();
    void _64Click(int tag);
    void N4Bytesperblock1Click(int tag);
    void Bottomline1Click(int tag);
    void None1Click(int tag);
    void ASCIItoANSI1Click();
    void Grid1Click();
    void Showmarkers1Click();
    void SaveInPlace1Click();

    // Find and print commands.
    void Find1Click();
    void FindNext1Click();
    void Printsetup1Click();
    void Print1Click();
    void Printpreview1Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void BuildToolbar();
    void BuildMenus();
    void BuildStatusBar();
    void ConfigureGrid();
    // The window's look of a grid: its font, colours and view settings.
    void ConfigureGrid(TBytevisor& grid);
    void Bytevisor1StateChanged();

    // Opening handlers.
    void Datei1Click();
    void Bearbeiten1Click();
    void Jump1Click();
    void View1Click();
    void Blocksize1Click();
    void Caretstyle1Click();
    void Offsetdisplay1Click();

    void OpenCommandLineFile();
    // Opens `file` as the document after checking it; an error box and the document as it was
    // when it cannot be opened.
    bool OpenDocument(const std::filesystem::path& file);
    // A save in place that was cut short left the old bytes in a journal beside `file`: the
    // user may have them put back before the file is opened.
    void OfferRollBack(const std::filesystem::path& file);
    bool SaveAs();
    bool SaveUnder(const std::filesystem::path& file);
    // "Не могу записать файл", the name and, when `error` (an errno value) is known, why.
    void ShowWriteError(const QString& name, int error = 0);
    [[nodiscard]] bool ClipboardHasText() const;
    // `bytes` under our own type, `text` (the same bytes, or the characters they stand for) as
    // plain text.
    static void PutBytesOnClipboard(const std::vector<std::uint8_t>& bytes,
                                    const std::vector<std::uint8_t>& text);
    [[nodiscard]] std::vector<std::uint8_t> ClipboardBytes() const;
    // LastFound_ from a search at `start`; false when the user stopped it (the caret, the
    // selection and LastFound_ stay, and Find next starts at `start` again).
    bool FindFrom(std::int64_t start, bool translate);
    void ShowFindResult();
    void ShowOffset(std::int64_t offset);
    static constexpr int OffsetPanelWidth = 120;
    [[nodiscard]] QString ProposedPdfName() const;
    [[nodiscard]] QAction* Item(const char* name) const;
    static void CheckByTag(QActionGroup* group, int tag);

    platform::Dialogs& dialogs_;
    // The command line's file until it is opened: on the first activation, or once the window
    // has been shown and painted when no activation comes (some desktops never activate a new
    // window), whichever is first.
    std::optional<std::filesystem::path> commandLineFile_;
    platform::MenuTable* menus_ = nullptr;
    TBytevisor* Bytevisor1 = nullptr;
    CallRecordCommands* records_ = nullptr;
    CompareCommands* compare_ = nullptr; // a child of the grid
    EditorTools* tools_ = nullptr;
    std::unique_ptr<DocumentWatch> watch_;
    std::unique_ptr<ProgressRunner> longWork_;
    THexToCanvas HexToCanvas1;
    std::unique_ptr<QPrinter> printer_;
    std::array<QToolButton*, 8> SpeedButtons{};
    QToolButton* RedoButton_ = nullptr;
    std::array<QLabel*, 5> StatusPanels{};
    QLabel* ComparePanel_ = nullptr; // shown while a file is compared
    QActionGroup* lineSizes_ = nullptr;
    QActionGroup* groupings_ = nullptr;
    QActionGroup* caretStyles_ = nullptr;
    QActionGroup* offsetDisplays_ = nullptr;
    TAboutForm* AboutForm = nullptr;
    THexCalc* HexCalc = nullptr;
    TFindForm* FindForm = nullptr;

    bool FirstActivation = true;
    bool askBeforeClosing_ = true;
    std::int32_t StepAmount_ = 256;
    std::int32_t CalcValue_ = 0;
    // Search state.
    QString SearchText_;
    std::vector<std::uint8_t> SearchBytes_; // empty: none
    bool SearchIgnoreCase_ = false;
    std::vector<bool> SearchAny_; // where any byte matches (a code with "??"); empty: none
    std::int64_t LastFound_ = -1;
    // Where the next Find next starts after a search the user stopped: where that one started.
    std::optional<std::int64_t> ResumeFindAt_;
    platform::OpenFileState openState_;
    QString saveFolder_;
};

// The program's title: "Bytevis".
inline const QString ProgramTitle = QStringLiteral("Bytevis");
