/*
 * Builds the viewer's main window around one grid, which holds the document, and turns menu,
 * toolbar and key commands into calls on that grid and on the helper objects for records,
 * comparison, tools and file watching. The grid reports its changes through OnStateChanged, and
 * one refresh then sets the buttons, status panels and title; menu items get their state
 * separately, from the handlers of the menus. Opening, creating and closing first ask about
 * unsaved changes, and every save ends in SaveUnder, which consults the watch before writing. Find
 * and Find Next share the search bytes, the last hit and a resume position. The constructor's
 * order matters, because later helpers take references to panels and objects built earlier.
 */
#include "sample1.h"

#include "AboutBox.h"
#include "Byteviss.h"
#include "CallRecordCommands.h"
#include "CallRecords.h"
#include "CommandRules.h"
#include "CompareCommands.h"
#include "DataFiles.h"
#include "DocumentWatch.h"
#include "EditorTools.h"
#include "Fonts.h"
#include "InPlaceSave.h"
#include "MenuTable.h"
#include "Printing.h"
#include "ProgressRunner.h"
#include "RecordPanel.h"
#include "RecordTableDock.h"
#include "ToolbarImages.h"
#include "calch.h"
#include "findf.h"
#include "sample2.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

using platform::MessageAnswer;
using platform::MessageButtons;
using platform::MessageIcon;

const QString AllFiles = QStringLiteral("All Files (*.*)");

// Jobs longer than this show their progress, with a Cancel button.
constexpr int PagesWithoutProgress = 3;

// A file of that name exists (a folder does not count).
bool IsExistingFile(const std::filesystem::path& file) {
    // The overload taking an error_code reports a failure instead of throwing. A missing name
    // gives the status not_found, for which exists() is false. Links are followed, so a link to a
    // folder counts as a folder.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    return std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

QFont WindowFont(int pointSize, bool bold) {
    QFont font = platform::NamedFont(QStringLiteral("MS Sans Serif"), pointSize);
    font.setBold(bold);
    return font;
}

} // namespace

// The widgets come first, then the helpers that refer to them, then the menus, which call records_
// and tools_ while they are built. The grid's state signal is connected near the end, because its
// handler uses the buttons, the status panels and compare_.
TForm1::TForm1(platform::Dialogs& dialogs, std::optional<std::filesystem::path> file,
               std::filesystem::path workingFolder, QWidget* parent)
    : QMainWindow(parent)
    , dialogs_(dialogs)
    , commandLineFile_(std::move(file)) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("KV TBytevisor sample app"));
    setFont(WindowFont(10, true));
    move(194, 179);
    resize(696, 480);

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    Bytevisor1 = new TBytevisor(central, std::move(workingFolder));
    Bytevisor1->setObjectName(QStringLiteral("Bytevisor1"));
    HexToCanvas1.SetBytevisor(Bytevisor1);
    HexToCanvas1.SetFont(platform::NamedFont(QStringLiteral("Courier New"), 8));
    HexToCanvas1.ShrinkToFit = false;
    HexToCanvas1.StretchToFit = true;
    printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // The whole sheet is the page: its margins are the renderer's twentieths.
    printer_->setFullPage(true);
    // Without a printer installed, the current printer writes PDF files.
    if (QPrinterInfo::availablePrinters().isEmpty())
        printer_->setOutputFormat(QPrinter::PdfFormat);
    BuildToolbar();
    // BuildToolbar leaves its frame as a child of the window, and it is fetched here by name. This
    // has to happen before BuildStatusBar: that names one of its labels "Panel1" too, and a QLabel
    // is also a QFrame, so the lookup would then have two candidates.
    column->addWidget(findChild<QFrame*>(QStringLiteral("Panel1")));
    column->addWidget(Bytevisor1, 1);
    setCentralWidget(central);
    // Creates ComparePanel_, which CompareCommands receives by reference below, so it cannot move
    // behind that line.
    BuildStatusBar();
    menus_ = new platform::MenuTable(this, menuBar());
    menuBar()->setFont(QApplication::font());
    records_ = new CallRecordCommands(*this, *Bytevisor1, dialogs_);
    // The comparison gets the grid set-up as a function, so that a grid it passes in has the same
    // layout and colours as the main one. It uses the overload without event filters, which belong
    // to the main grid alone.
    compare_ = new CompareCommands(*Bytevisor1, dialogs_, *ComparePanel_,
                                   [this](TBytevisor& grid) { ConfigureGrid(grid); });
    // When a comparison starts, changes or ends, the record panel is given the second side again,
    // and the refresh rewrites the title, whose text passes through compare_->Caption.
    connect(compare_, &CompareCommands::ComparisonChanged, this, [this] {
        records_->Panel().SetCompared(compare_->Second());
        Bytevisor1StateChanged();
    });
    watch_ = std::make_unique<DocumentWatch>(*this, *Bytevisor1, dialogs_);
    // The lambda looks up watch_ when it is called, not now. The table asks it before an export,
    // and a false answer stops the export.
    records_->Table().mayReadDocument = [this] {
        return watch_->MayRead();
    };
    longWork_ = std::make_unique<ProgressRunner>(dialogs_, this);
    // The grid gets a plain pointer; the runner itself stays owned by longWork_.
    // CloseWithoutQuestions uses the same runner to stop whatever work is under way.
    Bytevisor1->SetWorkRunner(longWork_.get());
    records_->LoadTables(orvalo::DataFolders(orvalo::ProgramFolder()));
    tools_ = new EditorTools(*this, *Bytevisor1, dialogs_);
    tools_->mayReadDocument = [this] {
        return watch_->MayRead();
    };
    // Lets the tools ask for a search through the same dialog that Find uses, without touching the
    // state of Find and Find Next. The answer is empty when there is no dialog, when it is
    // cancelled or when its text cannot be parsed.
    tools_->askSearch = [this]() -> std::optional<SearchRequest> {
        if (FindForm == nullptr || dialogs_.RunModal(*FindForm) != QDialog::Accepted)
            return std::nullopt;
        return ParseSearchText(
            MarkSearchText(FindForm->Text(), FindForm->CodeChosen(), FindForm->CaseSensitive()));
    };
    BuildMenus();
    ConfigureGrid();

    connect(Bytevisor1, &TBytevisor::OnStateChanged, this, &TForm1::Bytevisor1StateChanged);
    Bytevisor1->CreateEmptyFile(QStringLiteral("Untitled"));
    // Called directly as well, so that the panels, buttons and title fit the empty document from
    // the start.
    Bytevisor1StateChanged();
    Bytevisor1->setFocus();
    // Focus given to the window lands in the grid, so typing reaches the document without a click.
    setFocusProxy(Bytevisor1);
    // FormCreate
    CalcValue_ = 0;
}

TForm1::~TForm1() = default;

// The main grid's own set-up: the shared look plus event filters on two objects, because key
// presses arrive at the grid itself while painting happens on its viewport. eventFilter
// distinguishes the two by the watched object.
void TForm1::ConfigureGrid() {
    ConfigureGrid(*Bytevisor1);
    Bytevisor1->installEventFilter(this);
    Bytevisor1->viewport()->installEventFilter(this);
}

// The look shared by the main grid and the grids that CompareCommands passes in. Whatever should
// be the same on both sides of a comparison belongs here, not in the overload without arguments.
void TForm1::ConfigureGrid(TBytevisor& grid) {
    grid.SetBytesPerLine(16);
    grid.SetBytesPerColumn(1);
    grid.SetOffsetDisplay(bytegrid::odHex);
    grid.SetOffsetSeparator(':');
    grid.SetOEMTranslate(false);
    grid.SetFocusFrame(false);
    grid.BackupExtension = QStringLiteral(".bak");
    // Wide lines (32 or 64 bytes) need a way to their right-hand columns.
    grid.setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    grid.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid.viewport()->setCursor(Qt::IBeamCursor);
    QFont font = platform::NamedFont(QStringLiteral("Courier New Cyr"), 10);
    font.setBold(true);
    grid.setFont(font);
    grid.SetFontColor(bytegrid::clAqua);
    grid.UpdateLayout();

    TColors& c = grid.Colors();
    c.SetBackground(bytegrid::clNavy);
    // Colour numbers hold red in the lowest byte, then green, then blue: 0x0000FF is red, and
    // 0x00FFFF is red with green, which makes yellow. This is the reverse of the usual RRGGBB
    // notation.
    c.SetPositionBackground(0x00FFFF); // yellow
    c.SetPositionText(0x0000FF);       // red
    // In hexadecimal this is A8FFFF: full red and green with a blue of A8, which lightens the
    // yellow.
    c.SetChangedBackground(11075583);  // pale yellow
    c.SetChangedText(bytegrid::clMaroon);
    c.SetCursorFrame(0xFF00FF); // fuchsia
    c.SetOffset(bytegrid::clWhite);
    c.SetOddColumn(bytegrid::clSilver);
    c.SetEvenColumn(bytegrid::clAqua);
}

// Buttons are placed by hand, 25 pixels wide at steps of 24, so neighbours share a one-pixel edge.
// A skipped step makes a gap between groups: Print at 48 is followed by Find at 96, and Find Next
// at 120 by Undo at 168.
void TForm1::BuildToolbar() {
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFixedHeight(25);
    panel->setFrameShape(QFrame::NoFrame);
    struct Button {
        int left;
        const char* hint;
        ToolbarImage image;
        void (TForm1::*command)();
    };
    // The row number is also the button's index in SpeedButtons, and Bytevisor1StateChanged sets
    // the enabled states by that index. A row added or moved here needs the same change in the
    // table there.
    const Button buttons[8] = {
        {0, QT_TRANSLATE_NOOP("TForm1", "Открыть"), ToolbarImage::Open, &TForm1::ffnen1Click},
        {24, QT_TRANSLATE_NOOP("TForm1", "Сохранить"), ToolbarImage::Save,
         &TForm1::Speichern1Click},
        {48, QT_TRANSLATE_NOOP("TForm1", "Печать"), ToolbarImage::Print, &TForm1::Print1Click},
        {96, QT_TRANSLATE_NOOP("TForm1", "Найти"), ToolbarImage::Find, &TForm1::Find1Click},
        {120, QT_TRANSLATE_NOOP("TForm1", "Найти еще раз"), ToolbarImage::FindNext,
         &TForm1::FindNext1Click},
        {168, QT_TRANSLATE_NOOP("TForm1", "Отмена"), ToolbarImage::Undo, &TForm1::Rckgngig1Click},
        {216, QT_TRANSLATE_NOOP("TForm1", "Шаг назад"), ToolbarImage::StepBack,
         &TForm1::Jumpbackward1Click},
        {240, QT_TRANSLATE_NOOP("TForm1", "Шаг в перед"), ToolbarImage::StepForward,
         &TForm1::Jumpforward1Click},
    };
    for (std::size_t i = 0; i < 8; ++i) {
        auto* button = new QToolButton(panel);
        button->setObjectName(QStringLiteral("SpeedButton%1").arg(i + 1));
        button->setGeometry(buttons[i].left, 0, 25, 25);
        button->setAutoRaise(true);
        // Without this a click would take the keyboard from the grid, and the next key would no
        // longer go to the document.
        button->setFocusPolicy(Qt::NoFocus);
        button->setIcon(MakeToolbarIcon(buttons[i].image));
        button->setIconSize({16, 16});
        // The table only marks the hints for translation; the text in the user's language is
        // looked up here, at run time.
        button->setToolTip(QCoreApplication::translate("TForm1", buttons[i].hint));
        connect(button, &QToolButton::clicked, this, buttons[i].command);
        SpeedButtons[i] = button;
    }
    // Redo, beside Undo; the step buttons make room for it.
    RedoButton_ = new QToolButton(panel);
    // Kept outside SpeedButtons, so that the indexes of the eight table buttons stay as they are;
    // the state refresh enables it on a line of its own.
    RedoButton_->setObjectName(QStringLiteral("RedoButton"));
    RedoButton_->setGeometry(192, 0, 25, 25);
    RedoButton_->setAutoRaise(true);
    RedoButton_->setFocusPolicy(Qt::NoFocus);
    RedoButton_->setIcon(MakeToolbarIcon(ToolbarImage::Redo));
    RedoButton_->setIconSize({16, 16});
    RedoButton_->setToolTip(QCoreApplication::translate("TForm1", "Повторить"));
    connect(RedoButton_, &QToolButton::clicked, this, &TForm1::RedoClick);
}

// Makes five panels that the state refresh fills by index: 0 the caret's offset, 1 the selection,
// 2 the mark for unsaved changes, 3 the read-only letter, 4 the file size. The first is then fixed
// at 14 pixels high, the bar's 19 less 5.
void TForm1::BuildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setFont(WindowFont(8, false));
    bar->setFixedHeight(19);
    bar->setSizeGripEnabled(false);
    const int widths[5] = {OffsetPanelWidth, 150, 30, 30, 100};
    for (std::size_t i = 0; i < 5; ++i) {
        auto* panel = new QLabel(bar);
        panel->setObjectName(QStringLiteral("Panel%1").arg(i));
        panel->setMinimumWidth(widths[i]);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        bar->addWidget(panel, i == 4 ? 1 : 0); // the last takes what is left
        StatusPanels[i] = panel;
    }
    ComparePanel_ = new QLabel(bar);
    ComparePanel_->setObjectName(QStringLiteral("ComparePanel"));
    ComparePanel_->setFrameShape(QFrame::Panel);
    ComparePanel_->setFrameShadow(QFrame::Sunken);
    // A permanent widget sits at the right end of the bar and is not covered by temporary
    // messages, such as the status tips of menu items.
    bar->addPermanentWidget(ComparePanel_);
    ComparePanel_->hide();
    // The offset changes at every caret move. Its panel has a fixed size, changed only when
    // the text needs another width, so a move does not lay the whole window out again; the bar
    // keeps 3 pixels above its panels and 2 below.
    StatusPanels[0]->setFixedSize(widths[0], bar->height() - 5);
}

// Sets the text first and measures afterwards, because the size hint depends on the new text.
void TForm1::ShowOffset(std::int64_t offset) {
    QLabel* panel = StatusPanels[0];
    panel->setText(QCoreApplication::translate("TForm1", "Смещение : %1").arg(offset));
    // The panel grows for a long offset and shrinks back for a short one, but never below
    // OffsetPanelWidth. While the needed width stays the same, no new layout is caused.
    const int width = std::max(OffsetPanelWidth, panel->sizeHint().width());
    if (width != panel->width())
        panel->setFixedWidth(width);
}

// Builds the menu bar. The names given to the items are keys: the opening handlers find the items
// again through Item() with the same strings, so a name changed here must be changed there too.
// The captions are translated and can change freely.
void TForm1::BuildMenus() {
    platform::MenuTable& m = *menus_;
    // Turns a member function without arguments into a callable for the menu table. The inner
    // lambda copies both this and the pointer, since it is called long after BuildMenus has
    // returned.
    const auto run = [this](void (TForm1::*command)()) {
        return [this, command] {
            (this->*command)();
        };
    };

    QMenu* file = m.AddMenu(nullptr, "Datei1", QCoreApplication::translate("TForm1", "&Файлы"),
                            run(&TForm1::Datei1Click));
    m.AddItem(file, "Neu1", QCoreApplication::translate("TForm1", "&Новый"),
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F3), run(&TForm1::Neu1Click));
    m.AddItem(file, "ffnen1", QCoreApplication::translate("TForm1", "&Открыть"),
              QKeySequence(Qt::Key_F3), run(&TForm1::ffnen1Click));
    m.AddItem(file, "Speichern1", QCoreApplication::translate("TForm1", "&Сохранить"),
              QKeySequence(Qt::Key_F2), run(&TForm1::Speichern1Click));
    m.AddItem(file, "Speichernunter1", QCoreApplication::translate("TForm1", "Записать &как"),
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F2), run(&TForm1::Speichernunter1Click));
    // A comparison starts only if the watch allows the document to be read; otherwise the command
    // does nothing further.
    m.AddItem(file, "Compare1", QCoreApplication::translate("TForm1", "Ср&авнить с файлом..."), {},
              [this] {
                  if (watch_->MayRead())
                      compare_->CompareClick();
              });
    m.AddItem(file, "EndCompare1", QCoreApplication::translate("TForm1", "Закончить сравнение"), {},
              [this] { compare_->EndClick(); });
    m.AddSeparator(file);
    m.AddItem(file, "Printsetup1", QCoreApplication::translate("TForm1", "С&войства принтера"),
              QKeySequence(Qt::CTRL | Qt::Key_S), run(&TForm1::Printsetup1Click));
    m.AddItem(file, "Print1", QCoreApplication::translate("TForm1", "&Печать"),
              QKeySequence(Qt::CTRL | Qt::Key_P), run(&TForm1::Print1Click));
    m.AddItem(file, "Printpreview1", QCoreApplication::translate("TForm1", "П&росмотр страницы"),
              QKeySequence(Qt::CTRL | Qt::Key_V), run(&TForm1::Printpreview1Click));
    m.AddSeparator(file);
    // Escape in the main window therefore closes the program, but by way of closeEvent, which
    // still asks about unsaved changes.
    m.AddItem(file, "Beenden1", QCoreApplication::translate("TForm1", "&Выход"),
              QKeySequence(Qt::Key_Escape), run(&TForm1::Beenden1Click));

    QMenu* edit =
        m.AddMenu(nullptr, "Bearbeiten1", QCoreApplication::translate("TForm1", "&Редактирование"),
                  run(&TForm1::Bearbeiten1Click));
    m.AddItem(edit, "Rckgngig1", QCoreApplication::translate("TForm1", "&Отмена "),
              QKeySequence(Qt::ALT | Qt::Key_Backspace), run(&TForm1::Rckgngig1Click));
    m.AddItem(edit, "Redo1", QCoreApplication::translate("TForm1", "Повторить"),
              QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_Backspace), run(&TForm1::RedoClick));
    m.AddSeparator(edit);
    m.AddItem(edit, "Ausschneiden1", QCoreApplication::translate("TForm1", "&Вырезать"),
              QKeySequence(Qt::SHIFT | Qt::Key_Delete), run(&TForm1::Ausschneiden1Click));
    m.AddItem(edit, "Kopieren1", QCoreApplication::translate("TForm1", "&Копировать"),
              QKeySequence(Qt::CTRL | Qt::Key_Insert), run(&TForm1::Kopieren1Click));
    m.AddItem(edit, "Einfgen1", QCoreApplication::translate("TForm1", "В&ставить"),
              QKeySequence(Qt::SHIFT | Qt::Key_Insert), run(&TForm1::Einfgen1Click));
    m.AddSeparator(edit);
    m.AddItem(edit, "Goto1", QCoreApplication::translate("TForm1", "&Перейти по адресу..."),
              QKeySequence(Qt::CTRL | Qt::Key_A), run(&TForm1::Goto1Click));
    QMenu* jump = m.AddMenu(edit, "Jump1", QCoreApplication::translate("TForm1", "С&местить"),
                            run(&TForm1::Jump1Click));
    // The number in this caption is only a start value; Jump1Click writes the current step into
    // it.
    m.AddItem(jump, "Amount40001", QCoreApplication::translate("TForm1", " &На байт: 256"), {},
              run(&TForm1::Amount40001Click));
    m.AddSeparator(jump);
    m.AddItem(jump, "Jumpforward1", QCoreApplication::translate("TForm1", "Шаг &вперед"),
              QKeySequence(Qt::Key_F4), run(&TForm1::Jumpforward1Click));
    m.AddItem(jump, "Jumpbackward1", QCoreApplication::translate("TForm1", "Шаг на&зад"),
              QKeySequence(Qt::Key_F5), run(&TForm1::Jumpbackward1Click));
    m.AddItem(edit, "Find1", QCoreApplication::translate("TForm1", "&Найти"),
              QKeySequence(Qt::Key_F7), run(&TForm1::Find1Click));
    m.AddItem(edit, "FindNext1", QCoreApplication::translate("TForm1", "Н&айти еще раз"),
              QKeySequence(Qt::Key_F8), run(&TForm1::FindNext1Click));
    tools_->AddEditItems(m, edit);
    m.AddItem(edit, "NextDifference1", QCoreApplication::translate("TForm1", "Следующее различие"),
              QKeySequence(Qt::CTRL | Qt::Key_F6), [this] { compare_->NextClick(); });
    m.AddItem(
        edit, "PreviousDifference1", QCoreApplication::translate("TForm1", "Предыдущее различие"),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F6), [this] { compare_->PreviousClick(); });
    m.AddSeparator(edit);
    m.AddItem(edit, "N8", QCoreApplication::translate("TForm1", "Ка&лькулятор"),
              QKeySequence(Qt::Key_F6), run(&TForm1::N8Click));

    QMenu* view =
        m.AddMenu(nullptr, "View1", QCoreApplication::translate("TForm1", "&Параметры просмотра"),
                  run(&TForm1::View1Click));
    struct Choice {
        const char* name;
        const char* caption;
        int tag;
    };
    // Adds checkable items that share one command and differ in their tag. The tag is passed to
    // the command on a click and also stored as the item's data, where CheckByTag finds it when
    // the menu is matched to the grid.
    const auto radioGroup = [&](QMenu* menu, std::initializer_list<Choice> choices,
                                void (TForm1::*command)(int)) {
        // An action group is exclusive unless told otherwise, so checking one item clears the
        // others.
        auto* group = new QActionGroup(menu);
        for (const Choice& choice : choices) {
            // The tag and the command are copied into the lambda, because the list of choices is
            // gone by the time an item is clicked.
            QAction* item =
                m.AddItem(menu, choice.name, QCoreApplication::translate("TForm1", choice.caption),
                          {}, [this, command, tag = choice.tag] { (this->*command)(tag); });
            item->setCheckable(true);
            item->setData(choice.tag);
            group->addAction(item);
        }
        return group;
    };
    QMenu* lines =
        m.AddMenu(view, "Linesize1", QCoreApplication::translate("TForm1", "Размер строки"));
    lineSizes_ = radioGroup(lines,
                            {{"_16", QT_TRANSLATE_NOOP("TForm1", "16 Байт"), 16},
                             {"_32", QT_TRANSLATE_NOOP("TForm1", "32 Байта"), 32},
                             {"_64", QT_TRANSLATE_NOOP("TForm1", "64 Байта"), 64}},
                            &TForm1::_64Click);
    // Matches the 16 bytes per line that ConfigureGrid sets. This submenu has no opening handler
    // of its own; View1Click updates its mark along with the parent menu.
    CheckByTag(lineSizes_, 16);
    QMenu* blocks =
        m.AddMenu(view, "Blocksize1", QCoreApplication::translate("TForm1", "Группировать"),
                  run(&TForm1::Blocksize1Click));
    groupings_ = radioGroup(blocks,
                            {{"N1Byteperblock1", QT_TRANSLATE_NOOP("TForm1", "Байты"), 1},
                             {"N2Bytesperblock1", QT_TRANSLATE_NOOP("TForm1", "Слово"), 2},
                             {"N4Bytesperblock1", QT_TRANSLATE_NOOP("TForm1", "Двойное слово"), 4}},
                            &TForm1::N4Bytesperblock1Click);
    QMenu* carets =
        m.AddMenu(view, "Caretstyle1", QCoreApplication::translate("TForm1", "Форма курсора"),
                  run(&TForm1::Caretstyle1Click));
    // These tags are the numeric values of TCaretStyle: Bottomline1Click casts the tag back to the
    // enumeration, and Caretstyle1Click compares it with the grid's current style. The offset
    // choices below work the same way with TOffsetDisplayStyle.
    caretStyles_ =
        radioGroup(carets,
                   {{"Fullblock1", QT_TRANSLATE_NOOP("TForm1", "На весь символ"), 0},
                    {"Leftline1", QT_TRANSLATE_NOOP("TForm1", "Линия слева"), 1},
                    {"Bottomline1", QT_TRANSLATE_NOOP("TForm1", "Линия под символом"), 2}},
                   &TForm1::Bottomline1Click);
    QMenu* offsets =
        m.AddMenu(view, "Offsetdisplay1", QCoreApplication::translate("TForm1", "Смещение в окне"),
                  run(&TForm1::Offsetdisplay1Click));
    offsetDisplays_ = radioGroup(offsets,
                                 {{"Hex1", QT_TRANSLATE_NOOP("TForm1", "В hex - виде"), 0},
                                  {"Dec1", QT_TRANSLATE_NOOP("TForm1", "В dec - виде"), 1},
                                  {"None1", QT_TRANSLATE_NOOP("TForm1", "Не показывать"), 2}},
                                 &TForm1::None1Click);
    m.AddSeparator(view);
    m.AddItem(view, "ASCIItoANSI1", QCoreApplication::translate("TForm1", "OEM - &Символы"), {},
              run(&TForm1::ASCIItoANSI1Click))
        ->setCheckable(true);
    records_->AddViewItem(m, view);
    // The list type can be deduced only if both tuples have the same type. They do, because the
    // literals decay to const char* and both handlers are members of TForm1 without arguments; an
    // entry with another kind of handler would not compile here.
    for (const auto& [name, caption, command] :
         {std::tuple{"Grid1", QT_TRANSLATE_NOOP("TForm1", "&Сетка"), &TForm1::Grid1Click},
          std::tuple{"Showmarkers1", QT_TRANSLATE_NOOP("TForm1", "&Отступ в пробел"),
                     &TForm1::Showmarkers1Click}})
        m.AddItem(view, name, QCoreApplication::translate("TForm1", caption), {}, run(command))
            ->setCheckable(true);
    m.AddSeparator(view);
    QAction* inPlace = m.AddItem(
        view, "SaveInPlace1", QCoreApplication::translate("TForm1", "Сохранять изменения на месте"),
        {}, run(&TForm1::SaveInPlace1Click));
    inPlace->setCheckable(true);
    const QString noBackup = QCoreApplication::translate(
        "TForm1", "Записывать в файл только изменённые байты, через журнал; "
                  "резервная копия при этом не создаётся");
    inPlace->setToolTip(noBackup);
    inPlace->setStatusTip(noBackup);

    records_->AddRecordsMenu(m);
    tools_->AddToolsMenu(m);

    // The last argument tells translators apart two uses of the same source text, the menu and the
    // item in it, so each can have its own translation and access key.
    QMenu* help =
        m.AddMenu(nullptr, "Hilfe1", QCoreApplication::translate("TForm1", "&Информация", "menu"));
    m.AddItem(help, "Info1", QCoreApplication::translate("TForm1", "&Информация", "menu item"),
              QKeySequence(Qt::Key_F1), run(&TForm1::Info1Click));
}

QAction* TForm1::Item(const char* name) const {
    return menus_->Item(name);
}

// The group's exclusiveness clears the previous mark, so nothing needs unchecking. If no item has
// the tag, the mark stays where it was.
void TForm1::CheckByTag(QActionGroup* group, int tag) {
    for (QAction* item : group->actions()) {
        if (item->data().toInt() == tag)
            item->setChecked(true);
    }
}

// An index beyond the array throws std::out_of_range. So does a negative one, since the cast turns
// it into a very large number.
QString TForm1::PanelText(int panel) const {
    return StatusPanels.at(static_cast<std::size_t>(panel))->text();
}

// ---- State refresh ----

void TForm1::Bytevisor1StateChanged() {
    // Brings the buttons, the status panels and the title in line with the grid. It runs on every
    // state change, caret moves included, so it should stay cheap. Menu items are not touched
    // here.
    const TBytevisor& grid = *Bytevisor1;
    const bool hasData = grid.DataSize() > 0;
    const bool canSave = grid.Modified() && !grid.ReadOnly();
    // In the order of the toolbar table: Open, Save, Print, Find, Find Next, Undo, step back, step
    // forward. Open is always available; Save needs changes and a document that is not read-only.
    const bool enabled[8] = {true,    canSave,        hasData, hasData,
                             hasData, grid.CanUndo(), hasData, hasData};
    for (std::size_t i = 0; i < 8; ++i)
        SpeedButtons[i]->setEnabled(enabled[i]);
    RedoButton_->setEnabled(grid.CanRedo());

    ShowOffset(grid.GetCursorPosition());
    // The selection's start may lie behind its end, as it does after a search, so the smaller
    // offset is written first: a start of 102 and an end of 100 show as 100 - 102.
    if (grid.SelCount() != 0) {
        const std::int64_t start = grid.GetSelStart();
        const std::int64_t end = grid.GetSelEnd();
        StatusPanels[1]->setText(QCoreApplication::translate("TForm1", "Выделено : %1 - %2")
                                     .arg(std::min(start, end))
                                     .arg(std::max(start, end)));
    } else {
        StatusPanels[1]->setText(QString()); // unlike clear(), nothing happens when empty
    }
    StatusPanels[2]->setText(grid.Modified() ? QStringLiteral("*") : QString());
    StatusPanels[3]->setText(grid.ReadOnly() ? QCoreApplication::translate("TForm1", "Ч")
                                             : QString());
    StatusPanels[4]->setText(
        QCoreApplication::translate("TForm1", "Размер файла : %1").arg(grid.DataSize()));
    // The file name goes through compare_ so that the title can also tell of a running comparison.
    setWindowTitle(
        compare_->Caption(QCoreApplication::translate("TForm1", "Редактируемый файл - [") +
                          grid.FileName() + QLatin1Char(']')));
}

// ---- Opening handlers ----

void TForm1::Datei1Click() {
    // Sets the items of the file menu from the grid's present state. The refresh after a state
    // change leaves them alone, so an item keeps the state from the last run of this handler.
    const TBytevisor& grid = *Bytevisor1;
    const bool hasData = grid.DataSize() > 0;
    Item("Speichern1")->setEnabled(grid.Modified() && !grid.ReadOnly());
    Item("Speichernunter1")->setEnabled(hasData);
    Item("Printpreview1")->setEnabled(hasData);
    Item("Print1")->setEnabled(hasData);
    Item("EndCompare1")->setEnabled(compare_->Comparing());
}

// Serves the edit menu, and is also called by cut, copy and paste themselves, which then go by the
// enabled state of their item. The conditions here are therefore the rules of those commands as
// well, not just their look.
void TForm1::Bearbeiten1Click() {
    const TBytevisor& grid = *Bytevisor1;
    const bool hasData = grid.DataSize() > 0;
    Item("Rckgngig1")->setEnabled(grid.CanUndo());
    Item("Redo1")->setEnabled(grid.CanRedo());
    Item("Ausschneiden1")->setEnabled(grid.SelCount() > 0);
    Item("Kopieren1")->setEnabled(grid.SelCount() > 0);
    Item("Einfgen1")->setEnabled(ClipboardHasText());
    Item("Goto1")->setEnabled(hasData);
    Item("Find1")->setEnabled(hasData);
    Item("FindNext1")->setEnabled(hasData);
    Item("FindAll1")->setEnabled(hasData);
    Item("Replace1")->setEnabled(hasData && !grid.ReadOnly());
    Item("NextDifference1")->setEnabled(compare_->Comparing());
    Item("PreviousDifference1")->setEnabled(compare_->Comparing());
}

void TForm1::Jump1Click() {
    const bool hasData = Bytevisor1->DataSize() > 0;
    Item("Amount40001")
        ->setText(QCoreApplication::translate("TForm1", "Шаг на, байт : %1").arg(StepAmount_));
    Item("Jumpforward1")->setEnabled(hasData);
    Item("Jumpbackward1")->setEnabled(hasData);
}

// Reads the marks back from the grid instead of tracking clicks, so they are right even when a
// setting was changed by other means. The line size is included because its submenu has no
// handler.
void TForm1::View1Click() {
    CheckByTag(lineSizes_, Bytevisor1->BytesPerLine());
    Item("Grid1")->setChecked(Bytevisor1->GridLineWidth() == 1);
    Item("Showmarkers1")->setChecked(Bytevisor1->ShowMarkerColumn());
    Item("SaveInPlace1")->setChecked(Bytevisor1->SaveChangesInPlace);
}

void TForm1::Blocksize1Click() {
    CheckByTag(groupings_, Bytevisor1->BytesPerColumn());
}

void TForm1::Caretstyle1Click() {
    CheckByTag(caretStyles_, Bytevisor1->CaretStyle());
}

void TForm1::Offsetdisplay1Click() {
    CheckByTag(offsetDisplays_, Bytevisor1->OffsetDisplay());
}

// ---- Activation, closing and the document commands ----

void TForm1::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // The event comes both when the window gains and when it loses activation; only gaining it
    // counts.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TForm1::FormActivate() {
    // The flag is cleared before the file is opened, because opening handles events and may show
    // dialogs, which can activate the window again.
    if (FirstActivation) {
        FirstActivation = false;
        OpenCommandLineFile();
    }
    // Every activation returns the grid to single bytes, whatever grouping was chosen before.
    // Blocksize1Click reads the value from the grid, so the menu's mark follows.
    Bytevisor1->SetBytesPerColumn(1);
    watch_->Check();
}

void TForm1::OpenCommandLineFile() {
    if (!commandLineFile_)
        return;
    // The name is taken out before anything else happens. This function is reached from the first
    // activation and from a timer started while the viewport paints, and the processEvents call
    // below can trigger either again; those calls then find no name and return.
    const std::filesystem::path file = *std::exchange(commandLineFile_, std::nullopt);
    // A name that names no file, or a folder, opens nothing and says nothing.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (!std::filesystem::exists(status) || std::filesystem::is_directory(status))
        return;
    // Handles the waiting events first, so that a window still to be painted appears before a
    // possibly long load begins.
    QCoreApplication::processEvents();
    OpenDocument(file);
}

// Returns true only when the file has become the document. The order counts: the check for
// problems comes before anything is changed, the roll-back before the load, and the records and
// the watch hear of the file only after a successful load.
bool TForm1::OpenDocument(const std::filesystem::path& file) {
    if (const std::optional<QString> problem = OpenProblem(file)) {
        ShowError(QFile::decodeName(QByteArray::fromStdString(file.native())) +
                  QStringLiteral("\r\n") + *problem);
        return false;
    }
    // An interrupted save has to be undone on disk before the load, or the grid would read the
    // half-written bytes.
    OfferRollBack(file);
    if (!Bytevisor1->LoadFromFile(file)) {
        if (Bytevisor1->WorkStopped())
            return false; // the user stopped it: the document stays as it was
        // The reason is taken from errno as the failed load left it, so no call that could change
        // errno should be put between the load and this message.
        ShowError(QFile::decodeName(QByteArray::fromStdString(file.native())) +
                  QStringLiteral("\r\n") + QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    records_->DocumentLoaded();
    watch_->Remember(file);
    return true;
}

// Looks for the journal of an interrupted save and, if the user agrees, restores the file from it.
// It returns nothing: whichever way it ends, OpenDocument goes on to load the file as it then is.
void TForm1::OfferRollBack(const std::filesystem::path& file) {
    // A large journal is read through the runner: its progress shows, and it can be stopped,
    // leaving the journal as it is.
    const auto step = [](bytegrid::WorkControl& control) {
        // Adapts the runner's control to the plain function of done and total that the journal
        // functions take. The result holds a reference to the control, so it may be used only
        // inside the work it was made for.
        return [&control](std::int64_t done, std::int64_t total) {
            control.Step(done, total);
        };
    };
    bytegrid::JournalState state = bytegrid::JournalState::None;
    // False means that the work was stopped. The state is then unknown, so neither the question
    // nor a discard may follow.
    if (!Bytevisor1->RunLongWork(bytegrid::WorkKind::Loading, file,
                                 [&](bytegrid::WorkControl& control) {
                                     state = bytegrid::InspectJournal(file, step(control));
                                 }))
        return;
    switch (state) {
    case bytegrid::JournalState::Incomplete:
        bytegrid::DiscardJournal(file); // cut short before the file was touched
        return;
    case bytegrid::JournalState::Complete:
        break;
    default:
        return; // somebody else's, or another file's: not ours to touch
    }
    const MessageAnswer answer = dialogs_.ShowMessage(
        this, {QCoreApplication::translate(
                   "TForm1", "Найден журнал незавершённого сохранения. Восстановить файл?"),
               QString(), MessageIcon::Question, MessageButtons::YesNo});
    if (answer != MessageAnswer::Yes) {
        bytegrid::DiscardJournal(file); // the file stays as the cut-short save left it
        return;
    }
    bool rolledBack = false;
    int error = 0;
    if (!Bytevisor1->RunLongWork(bytegrid::WorkKind::Saving, file,
                                 [&](bytegrid::WorkControl& control) {
                                     rolledBack = bytegrid::RollBack(file, step(control));
                                     // errno is saved immediately, still inside the work, because
                                     // the runner's own clean-up could overwrite it before the
                                     // message is built.
                                     error = errno;
                                 }))
        return; // stopped while the journal was read: nothing was written
    if (!rolledBack)
        ShowWriteError(QFile::decodeName(QByteArray::fromStdString(file.native())), error);
}

// True means that the caller may give up the document: it was unchanged, it has been saved, or the
// user declined to save it. Creating, opening and closing all depend on this answer.
bool TForm1::QuerySaveChanges() {
    if (!Bytevisor1->Modified())
        return true;
    const QString name = IsExistingFile(Bytevisor1->FilePath()) ? Bytevisor1->FileName()
                                                                : QStringLiteral("Unnamed File");
    const MessageAnswer answer = dialogs_.ShowMessage(
        this,
        {QCoreApplication::translate("TForm1", "Файл \r\n") + name +
             QCoreApplication::translate("TForm1", " был изменен, сохранить?"),
         QStringLiteral("Warning"), MessageIcon::Exclamation, MessageButtons::YesNoCancel, true});
    switch (answer) {
    case MessageAnswer::Yes:
        // A save that fails, or a "Save as" that is cancelled, also gives false, so the document
        // is not lost after the user asked to keep it.
        return SaveDocument();
    case MessageAnswer::No:
        return true;
    // Cancel, like any answer other than Yes and No, keeps the document.
    default:
        return false;
    }
}

// Writes to the document's own file only if that file exists and the document is not read-only. A
// new document, one whose file has vanished and a read-only one go to "Save as" instead.
bool TForm1::SaveDocument() {
    const std::filesystem::path file = Bytevisor1->FilePath();
    if (IsExistingFile(file) && !Bytevisor1->ReadOnly())
        return SaveUnder(file);
    return SaveAs();
}

// Save as: the document under a name the user chooses. False when cancelled or failed.
bool TForm1::SaveAs() {
    const QString chosen = dialogs_.ChooseFileToSave(
        this, QCoreApplication::translate("TForm1", "Save as"), AllFiles, saveFolder_);
    if (chosen.isEmpty())
        return false;
    // Remembered before the write, so the next dialog starts in this folder even if the save
    // fails. ProposedPdfName falls back on it too.
    saveFolder_ = QFileInfo(chosen).absolutePath();
    return SaveUnder(platform::NativePath(chosen));
}

bool TForm1::SaveUnder(const std::filesystem::path& file) {
    // The watch can refuse the save before a byte is written.
    if (!watch_->MaySave(file))
        return false;
    if (Bytevisor1->SaveToFile(file)) {
        // Only a completed save is reported to the watch; after a failed or stopped one it keeps
        // what it knew before.
        watch_->Remember(file);
        // The contents were written in full, so losing the access list brings a message but still
        // counts as a successful save.
        if (Bytevisor1->AclLost())
            dialogs_.ShowMessage(
                this, {QFile::decodeName(QByteArray::fromStdString(file.native())) +
                           QStringLiteral("\r\n") +
                           QCoreApplication::translate(
                               "TForm1", "Файл записан, но список прав доступа (ACL) прежнего "
                                         "файла сохранить не удалось."),
                       QString(), MessageIcon::Exclamation, MessageButtons::Ok});
        return true;
    }
    // The user stopped the save and knows it, so no error is shown; the result is still false,
    // which keeps a pending close or open from going ahead.
    if (Bytevisor1->WorkStopped())
        return false;
    ShowWriteError(QFile::decodeName(QByteArray::fromStdString(file.native())),
                   Bytevisor1->SaveError());
    return false;
}

// An error without a known reason gives an empty text, and the message then ends with the file's
// name instead of a blank line.
void TForm1::ShowWriteError(const QString& name, int error) {
    const QString reason = WriteFailureReason(error);
    ShowError(QCoreApplication::translate("TForm1", "Не могу записать файл\r\n") + name +
              (reason.isEmpty() ? QString() : QStringLiteral("\r\n") + reason));
}

void TForm1::ShowError(const QString& text) {
    dialogs_.ShowMessage(this, {text, QString(), MessageIcon::Error, MessageButtons::Ok});
}

void TForm1::Speichern1Click() {
    SaveDocument();
}

void TForm1::Speichernunter1Click() {
    SaveAs();
}

void TForm1::Neu1Click() {
    if (QuerySaveChanges()) {
        Bytevisor1->CreateEmptyFile(QStringLiteral("Untitled"));
        // The new document has no file, so the watch is told to follow none.
        watch_->Remember(std::nullopt);
    }
}

void TForm1::ffnen1Click() {
    if (!QuerySaveChanges())
        return;
    const platform::OpenFileAnswer answer = dialogs_.ChooseFileToOpen(
        this, {QCoreApplication::translate("TForm1", "Open file"), AllFiles, openState_});
    // Stored before the check for an empty path, so the dialog's state is kept for the next time
    // even when it was cancelled.
    openState_ = answer.state;
    if (answer.path.isEmpty())
        return;
    // Checked before anything is given up: a file that cannot be opened leaves the document.
    if (OpenDocument(platform::NativePath(answer.path)) && answer.state.readOnly)
        Bytevisor1->SetReadOnly(true);
}

void TForm1::Beenden1Click() {
    close();
}

// Reached from the window's close button, the menu's exit and Escape alike. Ignoring the event
// keeps the window open.
void TForm1::closeEvent(QCloseEvent* event) {
    if (askBeforeClosing_ && !QuerySaveChanges()) {
        event->ignore();
        return;
    }
    event->accept();
}

// Ends the program from outside, without the question about unsaved changes. The flag has to be
// cleared first, since close() below runs closeEvent.
void TForm1::CloseWithoutQuestions() {
    askBeforeClosing_ = false;
    longWork_->StopAll();
    // A dialog in front of the window goes first; its caller sees it cancelled.
    while (QWidget* modal = QApplication::activeModalWidget()) {
        if (modal == this)
            break;
        // A dialog may refuse to close. Hiding it as well removes it as the active modal widget,
        // without which this loop would find the same dialog for ever.
        modal->close();
        modal->hide();
    }
    close();
    // Closing the window need not end the program if another window is open; this ends the event
    // loop in any case.
    QCoreApplication::quit();
}

// ---- Edit, navigation and view commands ----

void TForm1::Rckgngig1Click() {
    if (Bytevisor1->CanUndo())
        Bytevisor1->Undo();
}

void TForm1::RedoClick() {
    if (Bytevisor1->CanRedo())
        Bytevisor1->Redo();
}

void TForm1::Kopieren1Click() {
    // The shortcut can arrive without the menu having been opened, so the item's state is brought
    // up to date before it is relied on.
    Bearbeiten1Click();
    if (!Item("Kopieren1")->isEnabled())
        return;
    std::int64_t count = Bytevisor1->SelCount();
    const std::int64_t start = std::min(Bytevisor1->GetSelStart(), Bytevisor1->GetSelEnd());
    const Bytes bytes = Bytevisor1->BufferFromFile(start, count);
    // Two versions go to the clipboard: the document's own bytes for a paste in the viewer, and a
    // readable text for other programs. Only the text is translated from EBCDIC, so a paste in the
    // viewer gives back the original bytes.
    Bytes text = bytes;
    if (Bytevisor1->EbcdicTranslate()) {
        for (std::uint8_t& b : text)
            b = orvalo::EbcdicToAscii[b];
    }
    PutBytesOnClipboard(bytes, text);
}

void TForm1::Ausschneiden1Click() {
    Bearbeiten1Click();
    if (!Item("Ausschneiden1")->isEnabled())
        return;
    // Copies before deleting, as the bytes are gone from the document afterwards. Both commands
    // require a non-empty selection, so the copy does not drop out when the cut goes ahead.
    Kopieren1Click();
    Bytevisor1->DeleteSelection();
}

void TForm1::Einfgen1Click() {
    Bearbeiten1Click();
    if (!Item("Einfgen1")->isEnabled())
        return;
    const Bytes bytes = ClipboardBytes();
    Bytevisor1->ReplaceSelection(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

// The bytes as plain text for other programs (up to the first zero byte, as they can take
// it), and every byte under our own type for a paste in the viewer.
void TForm1::PutBytesOnClipboard(const Bytes& bytes, const Bytes& text) {
    auto data = std::make_unique<QMimeData>();
    data->setText(ClipboardText(text));
    data->setData(QLatin1String(BytesMimeType),
                  QByteArray(reinterpret_cast<const char*>(bytes.data()),
                             static_cast<qsizetype>(bytes.size())));
    // The clipboard takes ownership of the data, hence release().
    QGuiApplication::clipboard()->setMimeData(data.release());
}

Bytes TForm1::ClipboardBytes() const {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (data == nullptr)
        return {};
    // The viewer's own type is preferred because the text form stops at the first zero byte: of 41
    // 00 42 the text would bring back only 41, this type all three bytes.
    if (data->hasFormat(QLatin1String(BytesMimeType))) {
        const QByteArray raw = data->data(QLatin1String(BytesMimeType));
        return Bytes(raw.begin(), raw.end());
    }
    return BytesOfClipboardText(data->text());
}

// Accepts the same two forms that ClipboardBytes can read; a form added to one has to be added to
// the other, or paste is offered wrongly.
bool TForm1::ClipboardHasText() const {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data != nullptr && (data->hasText() || data->hasFormat(QLatin1String(BytesMimeType)));
}

void TForm1::Goto1Click() {
    if (Bytevisor1->DataSize() <= 0)
        return;
    const std::optional<QString> typed = dialogs_.AskText(
        this, QCoreApplication::translate("TForm1", "Перейти по адресу..."),
        QStringLiteral("($ - HEX)"), QString::number(Bytevisor1->GetCursorPosition()));
    if (!typed)
        return;
    // Input that is no number becomes -1, which is no valid offset, so a typing error and an
    // offset outside the document end in the same message. The 0 counts from the start of the
    // document; the step commands pass 1 to count from the caret.
    if (!Bytevisor1->Seek(ReadOffset(*typed).value_or(-1), 0, true))
        ShowError(QStringLiteral("Invalid position"));
}

void TForm1::Amount40001Click() {
    const std::optional<QString> typed = dialogs_.AskText(
        this, QCoreApplication::translate("TForm1", "Редактор смещения на шаг"),
        QCoreApplication::translate("TForm1", "Новое смещение шага, байт ($ - HEX):"),
        QString::number(StepAmount_));
    // Input that cannot be read leaves the step unchanged, without a message.
    if (typed)
        StepAmount_ = ReadNumber(*typed).value_or(StepAmount_);
}

void TForm1::Jumpforward1Click() {
    Bytevisor1->Seek(StepAmount_, 1, false);
}

// Steps back by the same amount as the forward command, taken from the caret: a step of 256
// becomes -256. The subtraction is done on unsigned numbers because negating the lowest signed
// value would overflow, which is undefined.
void TForm1::Jumpbackward1Click() {
    // Negated as 32-bit numbers wrap: the lowest value stays itself.
    Bytevisor1->Seek(static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(StepAmount_)), 1,
                     false);
}

void TForm1::N8Click() {
    if (HexCalc == nullptr)
        return;
    // The window keeps the calculator's value between uses: it is written to the display before
    // the dialog and read back afterwards, however the dialog was closed.
    HexCalc->Display()->SetValue(CalcValue_);
    dialogs_.RunModal(*HexCalc);
    CalcValue_ = HexCalc->Display()->Value();
}

void TForm1::Info1Click() {
    if (AboutForm != nullptr)
        dialogs_.RunModal(*AboutForm);
}

void TForm1::_64Click(int tag) {
    Bytevisor1->SetBytesPerLine(tag);
}

void TForm1::N4Bytesperblock1Click(int tag) {
    Bytevisor1->SetBytesPerColumn(tag);
}

void TForm1::Bottomline1Click(int tag) {
    // The tag is cast unchecked, so the tags in BuildMenus have to be valid values of the
    // enumeration.
    Bytevisor1->SetCaretStyle(static_cast<TCaretStyle>(tag));
}

void TForm1::None1Click(int tag) {
    Bytevisor1->SetOffsetDisplay(static_cast<TOffsetDisplayStyle>(tag));
}

void TForm1::ASCIItoANSI1Click() {
    Bytevisor1->SetOEMTranslate(!Bytevisor1->OEMTranslate());
    Item("ASCIItoANSI1")->setChecked(Bytevisor1->OEMTranslate());
    // Tells the record commands that the character set is now the user's own choice.
    records_->CharactersChosenByHand();
}

void TForm1::Grid1Click() {
    // Switches between 0 and 1: a width of 1 is the visible grid, which View1Click marks with a
    // tick.
    Bytevisor1->SetGridLineWidth(1 - Bytevisor1->GridLineWidth());
}

void TForm1::Showmarkers1Click() {
    Bytevisor1->SetShowMarkerColumn(!Bytevisor1->ShowMarkerColumn());
}

void TForm1::SaveInPlace1Click() {
    Bytevisor1->SaveChangesInPlace = !Bytevisor1->SaveChangesInPlace;
}

// The grid's own key event: Ctrl+A alone appends a byte FF. The menu takes Ctrl+A first (Go to
// address), so this never happens from the keyboard.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // The first frame is on the screen: the command line's file comes next, activated or not.
    if (watched == Bytevisor1->viewport() && event->type() == QEvent::Paint && commandLineFile_)
        QTimer::singleShot(0, this, &TForm1::OpenCommandLineFile);
    if (watched == Bytevisor1 && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_A && key->modifiers() == Qt::ControlModifier) {
            const std::uint8_t byte = 0xFF;
            Bytevisor1->AppendBuffer(&byte, 1);
            // Returning true stops the event here, so the grid does not handle the key a second
            // time.
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- Find ----

void TForm1::Find1Click() {
    if (Bytevisor1->DataSize() <= 0)
        return;
    // The old search is cleared before the dialog opens. If it is cancelled or its text cannot be
    // parsed, SearchBytes_ stays empty, and the next Find Next opens the dialog instead of
    // repeating an outdated search.
    LastFound_ = -1;
    ResumeFindAt_.reset();
    SearchIgnoreCase_ = false;
    SearchBytes_.clear();
    SearchAny_.clear();
    if (FindForm == nullptr || dialogs_.RunModal(*FindForm) != QDialog::Accepted)
        return;
    SearchText_ =
        MarkSearchText(FindForm->Text(), FindForm->CodeChosen(), FindForm->CaseSensitive());
    const std::optional<SearchRequest> request = ParseSearchText(SearchText_);
    if (!request)
        return;
    SearchBytes_ = request->bytes;
    SearchIgnoreCase_ = request->ignoreCase;
    SearchAny_ = request->any;
    // The search starts at the caret. The second argument is true for text, which has to be
    // converted to the document's characters, and false for bytes given as code.
    if (FindFrom(Bytevisor1->GetCursorPosition(), request->text))
        ShowFindResult();
}

// Repeats the last search, choosing the start in this order: where a stopped search began, the
// start of the document if nothing was found last time, one byte past the last hit if it is still
// selected, otherwise the last hit itself.
void TForm1::FindNext1Click() {
    if (Bytevisor1->DataSize() <= 0)
        return;
    if (SearchBytes_.empty()) {
        Find1Click();
        return;
    }
    std::int64_t start = LastFound_;
    // Taken out as it is read, so the position is used for one attempt only; if that is stopped
    // too, FindFrom sets it again.
    if (ResumeFindAt_)
        start = *std::exchange(ResumeFindAt_, std::nullopt);
    else if (LastFound_ == -1)
        start = 0;
    else if (Bytevisor1->GetSelEnd() == LastFound_)
        start = LastFound_ + 1;
    // No translation this time: the first search has already converted SearchBytes_ in place, and
    // a second conversion would spoil them.
    if (FindFrom(start, false))
        ShowFindResult();
}

// Stores the hit, or -1 for none, in LastFound_ and returns true. A stopped search returns false
// and leaves LastFound_ alone, so the caller shows no result and "not found" is not claimed for a
// search that did not finish.
bool TForm1::FindFrom(std::int64_t start, bool translate) {
    std::int64_t found = -1;
    // A pattern with SearchAny_ set goes through FindEach, which reports hits one by one;
    // returning false from the callback ends it after the first. A false result of FindEach itself
    // is taken to mean that the work was stopped.
    if (!SearchAny_.empty()) {
        SearchRequest request{SearchBytes_, SearchIgnoreCase_, translate, SearchAny_};
        if (!Bytevisor1->FindEach(request.Pattern(), start, Bytevisor1->DataSize() - 1,
                                  SearchIgnoreCase_, translate, [&found](std::int64_t offset) {
                                      found = offset;
                                      return false;
                                  }))
            found = TBytevisor::SearchStopped;
    } else {
        // The grid converts the bytes in place; they are kept as it left them.
        found =
            Bytevisor1->Find(SearchBytes_.data(), static_cast<std::int64_t>(SearchBytes_.size()),
                             start, Bytevisor1->DataSize() - 1, SearchIgnoreCase_, translate);
    }
    if (found == TBytevisor::SearchStopped) {
        // The position where this search began is kept, not the place it had reached, so Find Next
        // repeats it from there in full.
        ResumeFindAt_ = start;
        return false;
    }
    LastFound_ = found;
    return true;
}

void TForm1::ShowFindResult() {
    if (LastFound_ == -1) {
        dialogs_.ShowMessage(this, {QCoreApplication::translate("TForm1", "Данные не найдены."),
                                    ProgramTitle, MessageIcon::None, MessageButtons::Ok});
        return;
    }
    // Selects the hit backwards, from its last byte to its first: 3 bytes found at 100 give a
    // start of 102 and an end of 100. FindNext1Click relies on this, as it compares the
    // selection's end with LastFound_ to see whether the hit is still selected.
    Bytevisor1->SetSelStart(LastFound_ + static_cast<std::int64_t>(SearchBytes_.size()) - 1);
    Bytevisor1->SetSelEnd(LastFound_);
}

// ---- Printing ----

void TForm1::Printsetup1Click() {
    dialogs_.SetUpPrinter(this, *printer_);
}

void TForm1::Print1Click() {
    if (Bytevisor1->DataSize() <= 0)
        return;
    // Taken over for each job, so the printout follows the grid's present document and settings.
    HexToCanvas1.AssignFromEditor();
    QPrinter& printer = *printer_;
    // The PDF printer writes to a file the user names; the job goes to a file of its own first
    // and takes that name only once it is complete.
    std::optional<PdfOutput> pdf;
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        const QString target = dialogs_.ChooseFileToSave(
            this, QCoreApplication::translate("TForm1", "Печать в файл PDF"),
            QStringLiteral("PDF (*.pdf)"), ProposedPdfName());
        if (target.isEmpty())
            return;
        pdf.emplace(printer, target);
    }
    std::unique_ptr<platform::ProgressReport> progress;
    PrintOutcome outcome = PrintOutcome::Cancelled;
    try {
        // Called as pages are done. The progress window is made on the first call that announces
        // more than three pages, so a job of 3 pages shows none and one of 4 does. Returning
        // false, after Cancel, ends the job.
        outcome = PrintDocument(HexToCanvas1, printer, [this, &progress](int done, int total) {
            if (!progress && total > PagesWithoutProgress)
                progress =
                    dialogs_.ShowProgress(this, QCoreApplication::translate("TForm1", "Печать"));
            return !progress || progress->Report(done, total);
        });
    } catch (const std::runtime_error&) {
        // Only the PDF case is understood here as a write failure; an error from a real printer is
        // passed on to the caller.
        if (!pdf)
            throw;
        // The PDF printer fails when its file cannot be written.
        progress.reset();
        ShowWriteError(pdf->Target());
        return;
    }
    // The progress window is closed before any message appears, so that it does not stay in front
    // of it.
    progress.reset();
    if (outcome == PrintOutcome::PageTooSmall)
        ShowError(QCoreApplication::translate(
            "TForm1", "Страница слишком мала: на ней не помещается ни одной строки"));
    // The file gets the user's chosen name only after a complete job. A cancelled job, or a page
    // that is too small, never reaches Commit.
    if (outcome == PrintOutcome::Printed && pdf && !pdf->Commit())
        ShowWriteError(pdf->Target());
}

// The document's name with ".pdf" in place of its extension.
QString TForm1::ProposedPdfName() const {
    // completeBaseName drops only the last extension, so "calls.2.dat" becomes "calls.2.pdf". A
    // document that exists proposes its own folder, any other the folder of the last save; with
    // neither, the bare name is returned.
    const QFileInfo document(Bytevisor1->FileName());
    const QString folder = document.exists() ? document.absolutePath() : saveFolder_;
    const QString name = document.completeBaseName() + QStringLiteral(".pdf");
    return folder.isEmpty() ? name : QDir(folder).filePath(name);
}

void TForm1::Printpreview1Click() {
    const QPrinter& printer = *printer_;
    const int width = 1000;
    // Scales the sheet to 1000 pixels wide and keeps its proportions: upright A4, 210 by 297 mm,
    // gives about 1414 pixels in height. The conversion to double comes first, because dividing
    // whole numbers would lose the fraction.
    const int height =
        static_cast<int>(std::lround(double(printer.height()) / printer.width() * width));
    QImage page(width, height, QImage::Format_RGB32);
    page.fill(Qt::white);
    HexToCanvas1.AssignFromEditor();
    // The same renderer is used for printing, but here its page area is that of the image and not
    // of the printer.
    SetPageArea(HexToCanvas1, width, height);
    {
        // The inner block ends the painter before the image is handed on; an image should not be
        // copied or shown while a painter is still active on it.
        QPainter canvas(&page);
        canvas.setPen(Qt::black);
        // The range covers the whole document, but a single page is drawn, the first, with the
        // number 1 in its footer.
        HexToCanvas1.DrawPage(canvas, 0, Bytevisor1->DataSize() - 1,
                              PageHeader(Bytevisor1->FileName()), PageFooter(1));
    }
    TfmPreview preview(page);
    dialogs_.RunModal(preview);
}
