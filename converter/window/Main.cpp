/*
 * Builds the converter's window and runs a conversion from it: a chosen input file gives an output
 * name and facts, the radio groups give Mode_, and the convert button turns these into the
 * settings of a worker thread. Running, PauseGate and ErrorFlag are shared with that thread: the
 * window closes the gate while it asks about stopping and clears Running to stop. A run ends in
 * ConversionDone, or in StopRunAndWait when the window goes. The handlers run on the GUI thread,
 * which must keep processing events because the worker blocks on each progress report.
 */
#include "Main.h"

#include "DataFiles.h"
#include "Dialogs.h"
#include "FormRules.h"
#include "PlainTranslation.h"
#include "ProgramLauncher.h"
#include "TGauge.h"
#include "TRadioGroup.h"
#include "TStaticText.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>

namespace {

using platform::MessageAnswer;
using platform::MessageButtons;

// A fact such as "Записей: 136" for a label that wraps: its spaces do not break, so a line
// ends between facts, never inside one.
QString UnbrokenFact(const std::string& fact) {
    return QString::fromStdString(fact).replace(QLatin1Char(' '), QChar::Nbsp);
}
using platform::MessageIcon;

QString AttentionCaption() {
    return QCoreApplication::translate("TOrvaloForm", "Внимание !");
}

QString Utf8(const char* text) {
    return QString::fromUtf8(text);
}

// Rows of the form keep their place while the text options are hidden.
void KeepPlaceWhenHidden(QWidget* widget) {
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

void MakeBold(QWidget* widget) {
    QFont font = widget->font();
    font.setBold(true);
    widget->setFont(font);
}

// Makes a widget and sets its object name, by which it can be found or styled. Unless a parent is
// among the arguments, the widget has none until a layout or tab page takes it over.
template <typename Widget, typename... Args>
Widget* Named(const char* name, Args&&... args) {
    auto* widget = new Widget(std::forward<Args>(args)...);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

TOrvaloForm::TOrvaloForm(platform::Dialogs& dialogs, platform::ProgramLauncher& launcher,
                         QWidget* parent, QString programFolder)
    : QWidget(parent)
    , dialogs_(dialogs)
    , launcher_(launcher)
    , ExeDir_(programFolder.isEmpty() || programFolder.endsWith(QLatin1Char('/'))
                  ? std::move(programFolder)
                  : programFolder + QLatin1Char('/')) {
    setObjectName(QStringLiteral("OrvaloForm"));
    CreateComponents();
    FormCreate();
}

// The worker holds references to Running and PauseGate, so it must have ended before these members
// are destroyed. After closeEvent this usually finds no worker and does nothing.
TOrvaloForm::~TOrvaloForm() {
    StopRunAndWait();
}

// Works in three stages: make the widgets with their starting state, lay them out, then connect
// the signals. The file-dependent buttons start disabled and are enabled by ChooseInputFile and
// ConversionDone.
void TOrvaloForm::CreateComponents() {
    setWindowTitle(QStringLiteral("Orvalo"));
    QStyle* style = QApplication::style();

    PageControl1 = Named<QTabWidget>("PageControl1", this);
    auto* TabSheet1 = Named<QWidget>("TabSheet1");
    PageControl1->addTab(TabSheet1, tr("Преобразование"));

    TypeInpRadioGroup1 =
        Named<platform::TRadioGroup>("TypeInpRadioGroup1", tr(" Тип входного файла "));
    TypeInpRadioGroup1->SetItems({QStringLiteral("Alcatel S12 EBCDIC"),
                                  QStringLiteral("Alcatel S12 ASCII"),
                                  QStringLiteral("Italtel UT-20"), QStringLiteral("Italtel GSM")});
    TypeInpRadioGroup1->SetItemIndex(0);
    TypeOutRadioGroup1 =
        Named<platform::TRadioGroup>("TypeOutRadioGroup1", tr("Тип выходного файла"));
    TypeOutRadioGroup1->SetItems({tr("Текстовый ASCII"), tr("Бинарный ASCII")});
    TypeOutRadioGroup1->SetItemIndex(0);

    ConvBitBtn1 = Named<QPushButton>("ConvBitBtn1", style->standardIcon(QStyle::SP_MediaPlay),
                                     tr("Преобразовать"));
    ConvBitBtn1->setEnabled(false);

    InpFileNameStaticText =
        Named<platform::TStaticText>("InpFileNameStaticText", tr("Входной файл "));
    InpFileNameEdit1 = Named<QLineEdit>("InpFileNameEdit1");
    InpFileNameEdit1->setReadOnly(true);
    SelFile1 = Named<QPushButton>("SelFile1", QStringLiteral("..."));
    SelFile1->setFixedWidth(SelFile1->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);
    ViewInpBitBtn1 =
        Named<QPushButton>("ViewInpBitBtn1", style->standardIcon(QStyle::SP_FileDialogContentsView),
                           tr("Просмотр файла"));
    ViewInpBitBtn1->setEnabled(false);
    FileSizeLabel1 = Named<QLabel>("FileSizeLabel1", QStringLiteral("FileSizeLabel1"));
    InfoInpFileLabel1 = Named<QLabel>("InfoInpFileLabel1", QStringLiteral("InfoInpFileLabel1"));
    // The facts of a large file must not widen the window: they wrap within the room they get.
    for (QLabel* label : {FileSizeLabel1, InfoInpFileLabel1}) {
        MakeBold(label);
        label->setWordWrap(true);
        // Ignored makes the layout disregard the width the text would like, so a long fact wraps
        // instead of pushing the window wider.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

    OutFileNameStaticText =
        Named<platform::TStaticText>("OutFileNameStaticText", tr("Выходной файл "));
    OutFileNameEdit1 = Named<QLineEdit>("OutFileNameEdit1");
    FormatBox1 = Named<QCheckBox>("FormatBox1", tr("Форматировать"));
    FormatBox1->setChecked(true);
    OutInfoLabel1 = Named<QLabel>("OutInfoLabel1", tr("Разделитель:"));
    OutInfoEdit1 = Named<QLineEdit>("OutInfoEdit1", QStringLiteral("*"));
    // Room for four wide letters plus 12 pixels for the frame, measured in the field's font as it
    // is at this point.
    OutInfoEdit1->setFixedWidth(
        OutInfoEdit1->fontMetrics().horizontalAdvance(QStringLiteral("MMMM")) + 12);
    TabBox1 = Named<QCheckBox>("TabBox1", QStringLiteral("TAB"));
    // The casts give the braced list a single element type; with mixed pointer types the loop
    // would not compile.
    for (QWidget* widget : {static_cast<QWidget*>(FormatBox1), static_cast<QWidget*>(OutInfoLabel1),
                            static_cast<QWidget*>(OutInfoEdit1), static_cast<QWidget*>(TabBox1)}) {
        MakeBold(widget);
        KeepPlaceWhenHidden(widget);
    }
    ViewOutBitBtn1 =
        Named<QPushButton>("ViewOutBitBtn1", style->standardIcon(QStyle::SP_FileDialogContentsView),
                           tr("Просмотр файла"));
    ViewOutBitBtn1->setEnabled(false);
    QueryBitBtn1 = Named<QPushButton>(
        "QueryBitBtn1", style->standardIcon(QStyle::SP_FileDialogDetailedView), tr("Выборка"));
    QueryBitBtn1->setEnabled(false);
    Gauge1 = Named<platform::TGauge>("Gauge1");

    VersionStaticText =
        Named<platform::TStaticText>("VersionStaticText", Utf8(orvalo::ApplicationTitle));
    VersionStaticText->setAlignment(Qt::AlignCenter);
    VersionStaticText->setCursor(Qt::WhatsThisCursor);
    ExitBtn = Named<QPushButton>("ExitBtn", style->standardIcon(QStyle::SP_DialogCloseButton),
                                 tr("Выход"));

    // The page: the type groups and the convert button on the left, the file rows and text
    // options on the right, the gauge beside the convert button.
    // The two file rows share a grid so that their fields line up.
    auto* fileRows = new QGridLayout;
    fileRows->addWidget(InpFileNameStaticText, 0, 0);
    fileRows->addWidget(InpFileNameEdit1, 0, 1);
    fileRows->addWidget(SelFile1, 0, 2);
    auto* factsColumn = new QVBoxLayout;
    factsColumn->addWidget(FileSizeLabel1);
    factsColumn->addWidget(InfoInpFileLabel1);
    auto* factsRow = new QHBoxLayout;
    factsRow->addWidget(ViewInpBitBtn1);
    factsRow->addSpacing(8);
    factsRow->addLayout(factsColumn, 1);
    // The facts row spans all three columns, so its width does not disturb the alignment of the
    // two name fields. Row 2 below it stays empty and serves as an 8 pixel gap.
    fileRows->addLayout(factsRow, 1, 0, 1, 3);
    fileRows->setRowMinimumHeight(2, 8);
    fileRows->addWidget(OutFileNameStaticText, 3, 0);
    fileRows->addWidget(OutFileNameEdit1, 3, 1, 1, 2);
    fileRows->setColumnStretch(1, 1);
    auto* formatRow = new QHBoxLayout;
    formatRow->addWidget(FormatBox1);
    formatRow->addStretch(1);
    formatRow->addWidget(ViewOutBitBtn1);
    auto* separatorRow = new QHBoxLayout;
    separatorRow->addWidget(OutInfoLabel1);
    separatorRow->addWidget(OutInfoEdit1);
    separatorRow->addWidget(TabBox1);
    separatorRow->addStretch(1);
    separatorRow->addWidget(QueryBitBtn1);
    auto* rightColumn = new QVBoxLayout;
    rightColumn->addLayout(fileRows);
    rightColumn->addLayout(formatRow);
    rightColumn->addLayout(separatorRow);
    rightColumn->addStretch(1);
    auto* leftColumn = new QVBoxLayout;
    leftColumn->addWidget(TypeInpRadioGroup1);
    leftColumn->addWidget(TypeOutRadioGroup1);
    leftColumn->addStretch(1);

    // Giving the page to this layout makes TabSheet1 the parent of the widgets in the nested
    // layouts added below, and so their owner.
    auto* page = new QGridLayout(TabSheet1);
    page->addLayout(leftColumn, 0, 0);
    page->addLayout(rightColumn, 0, 1);
    page->addWidget(ConvBitBtn1, 1, 0);
    page->addWidget(Gauge1, 1, 1);
    page->setColumnStretch(1, 1);
    page->setRowStretch(0, 1);

    auto* bottomRow = new QHBoxLayout;
    bottomRow->addWidget(VersionStaticText, 1);
    bottomRow->addWidget(ExitBtn);
    page->setContentsMargins(6, 6, 6, 6);
    auto* form = new QVBoxLayout(this);
    form->setContentsMargins(6, 6, 6, 6);
    form->addWidget(PageControl1, 1);
    form->addLayout(bottomRow);

    // Connected last, so that the initial values set above run no handler while the window is half
    // built.
    connect(TypeInpRadioGroup1, &platform::TRadioGroup::Click, this,
            &TOrvaloForm::TypeInpRadioGroup1Click);
    connect(TypeOutRadioGroup1, &platform::TRadioGroup::Click, this,
            &TOrvaloForm::TypeOutRadioGroup1Click);
    connect(InpFileNameEdit1, &QLineEdit::textChanged, this, &TOrvaloForm::InpFileNameEdit1Change);
    connect(OutFileNameEdit1, &QLineEdit::textChanged, this, &TOrvaloForm::OutFileNameEdit1Change);
    connect(SelFile1, &QPushButton::clicked, this, &TOrvaloForm::SelFile1Click);
    connect(ConvBitBtn1, &QPushButton::clicked, this, &TOrvaloForm::ConvBitBtn1Click);
    connect(TabBox1, &QCheckBox::clicked, this, &TOrvaloForm::TabBox1Click);
    connect(ViewInpBitBtn1, &QPushButton::clicked, this, &TOrvaloForm::ViewInpBitBtn1Click);
    connect(ViewOutBitBtn1, &QPushButton::clicked, this, &TOrvaloForm::ViewOutBitBtn1Click);
    connect(QueryBitBtn1, &QPushButton::clicked, this, &TOrvaloForm::QueryBitBtn1Click);
    connect(VersionStaticText, &platform::TStaticText::Click, this,
            &TOrvaloForm::VersionStaticTextClick);
    connect(ExitBtn, &QPushButton::clicked, this, &TOrvaloForm::ExitBtnClick);

    // The size must be set before the move, which centres by it. On a screen with 1920 by 1080
    // available at the origin, the centre (959, 539) less the window's own centre (252, 199) puts
    // the window at (707, 340).
    resize(506, 400);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// Clears the placeholder texts of the fact labels and loads the translation tables. A table that
// cannot be loaded is reported, and the window still opens.
void TOrvaloForm::FormCreate() {
    FileSizeLabel1->clear();
    InfoInpFileLabel1->clear();
    if (ExeDir_.isEmpty())
        ExeDir_ = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    try {
        orvalo::LoadTranslationTables(
            orvalo::FindDataFolder(DataFolders(), orvalo::EbcdicToAsciiFileName));
    } catch (const orvalo::FileError& error) {
        ReportFailure(QString::fromStdString(error.what()));
    }
}

// An error no handler catches: shown with the application's title, and the program goes on.
void TOrvaloForm::ReportFailure(const QString& text) {
    dialogs_.ShowMessage(
        this, {text, Utf8(orvalo::ApplicationTitle), MessageIcon::Error, MessageButtons::Ok});
}

// Throws orvalo::FileError when the file cannot be read; the assignment is then not reached and
// Facts_ keeps its earlier value.
void TOrvaloForm::ReadFileFacts(const QString& path) {
    Facts_ = orvalo::ReadFileFacts(path.toStdString());
}

// The second output choice depends on the input, since binary output is in the other encoding:
// ASCII for EBCDIC input and the reverse. The list is therefore replaced and the choice put back
// to text.
void TOrvaloForm::TypeInpRadioGroup1Click() {
    Mode_ = orvalo::MakeMode(TypeInpRadioGroup1->ItemIndex(), TypeOutRadioGroup1->ItemIndex());
    switch (TypeInpRadioGroup1->ItemIndex()) {
    case orvalo::AlcatelEbcdic:
        TypeOutRadioGroup1->SetItems({tr("Текстовый ASCII"), tr("Бинарный  ASCII")});
        TypeOutRadioGroup1->SetItemIndex(0);
        break;
    case orvalo::AlcatelAscii:
        TypeOutRadioGroup1->SetItems({tr("Текстовый ASCII"), tr("Бинарный EDCDIC")});
        TypeOutRadioGroup1->SetItemIndex(0);
        break;
    case orvalo::ItaltelUt20:
    case orvalo::ItaltelGsm:
        dialogs_.ShowMessage(this, {tr("В данной версии не реализовано !"), AttentionCaption(),
                                    MessageIcon::Information, MessageButtons::Ok});
        // These types are offered but not converted, so the choice goes back to the first one once
        // the user has seen the message.
        TypeInpRadioGroup1->SetItemIndex(0);
        break;
    default:
        break;
    }
}

// Shows the separator and formatting options for text output only; their values survive while they
// are hidden.
void TOrvaloForm::TypeOutRadioGroup1Click() {
    Mode_ = orvalo::MakeMode(TypeInpRadioGroup1->ItemIndex(), TypeOutRadioGroup1->ItemIndex());
    const int input = TypeInpRadioGroup1->ItemIndex();
    if (input == orvalo::AlcatelEbcdic || input == orvalo::AlcatelAscii) {
        const bool text = TypeOutRadioGroup1->ItemIndex() == orvalo::TextOutput;
        if (text) {
            FormatBox1->setText(tr("Форматировать"));
            OutInfoLabel1->setText(tr("Разделитель:"));
            TabBox1->setText(
                tr("ТАВ")); // Cyrillic letters in Russian, as the window has always shown
        }
        for (QWidget* widget :
             {static_cast<QWidget*>(FormatBox1), static_cast<QWidget*>(OutInfoLabel1),
              static_cast<QWidget*>(OutInfoEdit1), static_cast<QWidget*>(TabBox1)})
            widget->setVisible(text);
    }
    // The output name depends on the mode too, so it is derived again although the input name has
    // not changed.
    InpFileNameEdit1Change();
}

void TOrvaloForm::InpFileNameEdit1Change() {
    const QString input = InpFileNameEdit1->text();
    // Without a derived name the output field keeps what it holds; with one, a name typed by the
    // user is replaced.
    if (const auto output = orvalo::DeriveOutputName(input.toStdString(), Mode_))
        OutFileNameEdit1->setText(QString::fromStdString(*output));
    InpFileNameEdit1->setToolTip(input);
}

void TOrvaloForm::OutFileNameEdit1Change() {
    OutFileNameEdit1->setToolTip(OutFileNameEdit1->text());
}

void TOrvaloForm::SelFile1Click() {
    const QString path = dialogs_.ChooseOpenFile(this, QStringLiteral("input"));
    if (!path.isEmpty())
        ChooseInputFile(path);
}

// Takes a new input file: the output name follows from the path, the labels from the facts, and
// the buttons are enabled to match.
void TOrvaloForm::ChooseInputFile(const QString& path) {
    Gauge1->SetProgress(0);
    // A changed text emits textChanged, which runs InpFileNameEdit1Change and fills in the output
    // name. Choosing the same path again emits nothing, so an edited output name stays.
    InpFileNameEdit1->setText(path);
    try {
        ReadFileFacts(path);
    } catch (const orvalo::FileError& error) {
        ReportFailure(QString::fromStdString(error.what()));
        return;
    }
    FileSizeLabel1->setText(UnbrokenFact(orvalo::FileSizeText(Facts_)));
    QStringList recordFacts;
    for (const std::string& fact : orvalo::RecordInfoFacts(Facts_))
        recordFacts.append(UnbrokenFact(fact));
    // The plain spaces put between the facts here are where the label may wrap, as UnbrokenFact
    // has removed those within them.
    InfoInpFileLabel1->setText(recordFacts.join(QLatin1Char(' ')));
    ConvBitBtn1->setEnabled(true);
    ViewInpBitBtn1->setEnabled(true);
    // Any earlier output belongs to another run; these two come back when ConversionDone has run.
    ViewOutBitBtn1->setEnabled(false);
    QueryBitBtn1->setEnabled(false);
}

// One button with two roles, told apart by Running: it starts a run when none is going, and
// otherwise asks whether to stop the current one.
void TOrvaloForm::ConvBitBtn1Click() {
    if (!Running.load()) {
        // After a confirmed stop Running is already false while the thread is still winding down.
        // Worker stays set until ConversionDone, so a click in that interval cannot start a second
        // run.
        if (!orvalo::IsConvertingMode(Mode_) || Worker)
            return;
        orvalo::ConversionSettings settings;
        settings.inputPath = InpFileNameEdit1->text().toStdString();
        settings.outputPath = OutFileNameEdit1->text().toStdString();
        settings.mode = Mode_;
        if (orvalo::IsTextMode(Mode_)) {
            // The tab box wins over the field: with it checked the separator is one tab character,
            // even if the field still holds "*". Binary modes leave both text settings at their
            // defaults.
            settings.separator =
                TabBox1->isChecked() ? std::string(1, '\t') : OutInfoEdit1->text().toStdString();
            settings.formatted = FormatBox1->isChecked();
        }
        settings.blockCount = Facts_.blockCount;

        // Both flags are set before the thread starts: the worker looks at Running from the
        // outset, and an ErrorFlag left from the last run would make this one count as failed.
        ErrorFlag.store(false);
        Running.store(true);
        Worker = std::make_unique<ConvToText>(std::move(settings), Running, PauseGate);
        connect(Worker.get(), &ConvToText::ProgressChanged, Gauge1, &platform::TGauge::SetProgress);
        // Queued, so that ConversionDone runs from the GUI thread's event loop and can delete the
        // worker without being inside its signal.
        connect(Worker.get(), &QThread::finished, this, &TOrvaloForm::ConversionDone,
                Qt::QueuedConnection);
        Worker->start();
        ConvBitBtn1->setText(tr("Остановить"));
        return;
    }

    // Holds the worker at the gate while the question is open. Events still flow meanwhile, so a
    // run that was already past its last block can end and be reported behind the question.
    PauseGate.Close();
    const MessageAnswer answer =
        dialogs_.ShowMessage(this, {tr("Прекратить преобразование ?"), tr("Вопрос"),
                                    MessageIcon::Question, MessageButtons::YesNo});
    // Running is looked at again because the run may have ended while the question was open; a
    // late Yes must not mark it as failed. ErrorFlag is set before Running is cleared, so the
    // ending run is reported as stopped.
    if (answer == MessageAnswer::Yes && Running.load()) {
        ErrorFlag.store(true);
        Running.store(false);
    }
    // Opened whatever the answer: after No the worker carries on, and after Yes it must get past
    // the gate to see that Running is false.
    PauseGate.Open();
}

// Ends a run in the window: drops the worker first, so that the state is settled before the
// message, then reports the outcome and resets the buttons.
void TOrvaloForm::ConversionDone() {
    // A finished signal queued before StopRunAndWait disconnected it can still be delivered after
    // the worker is gone.
    if (!Worker)
        return;
    Running.store(false);
    Worker->wait(); // it has returned from its run; this only lets the thread wind down
    Worker.reset();

    // True for a failed file operation and for a stop the user confirmed alike, so both show the
    // failure text.
    const bool failed = ErrorFlag.load();
    const QString text =
        QString::fromStdString(platform::Tr("FormRules", orvalo::EndOfRunHeading)) +
        QLatin1Char('\r') +
        QString::fromStdString(
            platform::Tr("FormRules", failed ? orvalo::RunFailedText : orvalo::RunSucceededText));
    dialogs_.ShowMessage(this, {text, AttentionCaption(),
                                failed ? MessageIcon::Exclamation : MessageIcon::Information,
                                MessageButtons::Ok});
    ConvBitBtn1->setText(tr("Преобразовать"));
    // The next run needs an input file to be chosen again, since ChooseInputFile is what enables
    // this button.
    ConvBitBtn1->setEnabled(false);
    ViewOutBitBtn1->setEnabled(true);
    QueryBitBtn1->setEnabled(true);
}

// A run still going when the window goes is stopped at the end of its block and waited for, so
// its output is closed properly and no thread outlives the window. Events keep flowing while
// waiting, since the worker may be handing over its progress.
void TOrvaloForm::StopRunAndWait() {
    if (!Worker)
        return;
    // Keeps the end-of-run message from appearing while the window is closing.
    disconnect(Worker.get(), &QThread::finished, this, &TOrvaloForm::ConversionDone);
    Running.store(false);
    // A worker held at the gate would never see that Running is false, and the wait below would
    // not end.
    PauseGate.Open();
    // Waits in slices of 20 ms and handles events between them; a single long wait would deadlock
    // with a worker blocked on its progress call. User input is held back so that no click acts on
    // the window meanwhile.
    while (!Worker->wait(QDeadlineTimer(20)))
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    Worker.reset();
}

void TOrvaloForm::closeEvent(QCloseEvent* event) {
    StopRunAndWait();
    QWidget::closeEvent(event);
}

// The convert button is the window's default button.
void TOrvaloForm::keyPressEvent(QKeyEvent* event) {
    // Enter arrives here from the line edits as well, since they pass it on to their parent. With
    // the button disabled it gets the usual handling.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        ConvBitBtn1->isEnabled()) {
        // Goes through the button's own handler, so during a run Enter brings up the question
        // about stopping.
        ConvBitBtn1->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TOrvaloForm::TabBox1Click() {
    // The separator field is locked while the tab box overrides it; its text is kept for when the
    // box is cleared.
    OutInfoEdit1->setEnabled(!TabBox1->isChecked());
}

// Starts the named helper program with the file as its only argument. If the program is not found,
// the desktop's default application opens the file when openWhenMissing is set; otherwise nothing
// happens.
void TOrvaloForm::StartProgramOnFile(const QString& name, const QString& path,
                                     bool openWhenMissing) {
    const QString program = platform::FindProgram(ExeDir_, name);
    if (!program.isEmpty())
        launcher_.StartDetached(program, {path});
    else if (openWhenMissing)
        launcher_.StartDetached(QStringLiteral("xdg-open"), {path});
}

std::vector<std::filesystem::path> TOrvaloForm::DataFolders() const {
    // encodeName gives the bytes the file system uses for the name, which a path on this platform
    // is made of.
    return orvalo::DataFolders(std::filesystem::path(QFile::encodeName(ExeDir_).toStdString()));
}

void TOrvaloForm::ViewInpBitBtn1Click() {
    // The viewer beside the converter, else the one on PATH.
    QString viewer = platform::FindProgram(ExeDir_, QStringLiteral("bytevis"));
    // With no viewer found, the launcher is still given the full path where one would be beside
    // the converter.
    if (viewer.isEmpty())
        viewer = ExeDir_ + QStringLiteral("bytevis");
    launcher_.StartDetached(viewer, {InpFileNameEdit1->text()});
}

void TOrvaloForm::ViewOutBitBtn1Click() {
    StartProgramOnFile(QStringLiteral("lineva"), OutFileNameEdit1->text(), true);
}

void TOrvaloForm::QueryBitBtn1Click() {
    // No fallback here: the default application for the file would only show it, not make a
    // selection from it.
    StartProgramOnFile(QStringLiteral("selvak"), OutFileNameEdit1->text(), false);
}

void TOrvaloForm::VersionStaticTextClick() {
    // The notes in the chosen language: the name of their file is translated with the texts
    // ("info_en.txt" in English).
    const std::string name = QCoreApplication::translate("TOrvaloForm", "info.txt").toStdString();
    const std::filesystem::path folder = orvalo::FindDataFolder(DataFolders(), name.c_str());
    // When no data folder holds the notes, the path falls back to the program's folder, so the
    // name handed on is complete in either case.
    const std::filesystem::path notes =
        (folder.empty() ? std::filesystem::path(QFile::encodeName(ExeDir_).toStdString())
                        : folder) /
        name;
    // Made absolute so that the path holds whatever folder the started program works in.
    StartProgramOnFile(
        QStringLiteral("lineva"),
        QFileInfo(QFile::decodeName(QByteArray::fromStdString(notes.string()))).absoluteFilePath(),
        true);
}

void TOrvaloForm::ExitBtnClick() {
    // Closing goes through closeEvent, so a run in progress is stopped just as when the window is
    // closed by its frame.
    close();
}
