/*
 * Drives the converter's window through its own widgets, found by object name, and checks what it
 * shows, writes and starts. The fixture makes a temporary folder with the table files the current
 * directory, then builds the form on scripted dialogs and a scripted launcher, which hand out
 * prepared answers and record each request. A conversion runs on a worker that needs the window's
 * event loop, so tests must process events until it has gone. Recorded messages and starts add up
 * over a test, and the expected counts include earlier ones. Tests without the fixture cover
 * translations, message text and the choice of language.
 */
#include "CallRecordGenerator.h"
#include "CheckReports.h"
#include "FormRules.h"
#include "Language.h"
#include "Main.h"
#include "ScriptedPlatform.h"
#include "TGauge.h"
#include "TRadioGroup.h"
#include "TStaticText.h"
#include "TestFiles.h"
#include "TextAudit.h"

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextLayout>
#include <QTranslator>
#include <filesystem>
#include <gtest/gtest.h>

using namespace testing_support;
using platform::MessageAnswer;
using platform::MessageIcon;

namespace {

// Processes events until `done` holds or `ms` pass.
template <typename Predicate>
bool WaitFor(Predicate done, int ms = 5000) {
    // The loop must keep processing events, not sleep: the worker waits for the window to take its
    // progress, and a blocked main thread would hold both up until the time is over.
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        // The condition is tested before the deadline, so a result that is already there counts
        // even with no time left. Running out returns false, which lets the caller's assertion
        // fail instead of hanging.
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Runs for the whole time, with no early end. It serves to show that nothing more happens, such as
// a second report, or to let the worker get as far as it can.
void ProcessEventsFor(int ms) {
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The window, created in a working folder that holds the table files.
class OrvaloFormTest : public ::testing::Test {
protected:
    // The order matters: the form looks for its tables while it is constructed, so they must be in
    // place and the folder current before CreateForm. They are copies, which lets tests delete or
    // move them.
    void SetUp() override {
        previousDir_ = std::filesystem::current_path();
        std::filesystem::copy_file(std::filesystem::path(DATA_DIR) / "ebcdic-ascii",
                                   dir_.Path() / "ebcdic-ascii");
        std::filesystem::copy_file(std::filesystem::path(DATA_DIR) / "ascii-ebcdic",
                                   dir_.Path() / "ascii-ebcdic");
        std::filesystem::current_path(dir_.Path());
        CreateForm();
    }
    // The form goes first, while its working folder and the scripted objects still exist. The
    // previous directory is then restored, so the process does not stay in a folder that belongs
    // to this test.
    void TearDown() override {
        form_.reset();
        std::filesystem::current_path(previousDir_);
    }

    // The old window is destroyed before the next is built; assigning alone would construct the
    // new one while the old still lived. Waiting for exposure matters because clicks and sizes
    // depend on a finished layout.
    void CreateForm() {
        form_.reset();
        form_ = std::make_unique<TOrvaloForm>(dialogs_, launcher_);
        form_->show(); // laid out, so clicks land where a person's would
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    }

    // Looks up by type and object name together. A renamed widget, or one of another class, is
    // reported here under its name.
    template <typename T>
    T* Child(const char* name) const {
        T* child = form_->findChild<T*>(QLatin1String(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    QPushButton* Button(const char* name) const { return Child<QPushButton>(name); }
    // Serves line edits and labels alike, trying the edit first. Labels join a fact's words with
    // spaces that do not break, so these are replaced to let tests write ordinary ones.
    QString Text(const char* name) const {
        if (auto* edit = form_->findChild<QLineEdit*>(QLatin1String(name)))
            return edit->text();
        // As read: a space that does not break is a space.
        return Child<QLabel>(name)->text().replace(QChar::Nbsp, QLatin1Char(' '));
    }

    // A call-record file of `blocks` blocks in the working folder.
    QString MakeInput(const std::string& name, int blocks) {
        // Settings other than the number of blocks stay at the generator's defaults. The name may
        // include a folder, as in "june.calls/day1.dat", but the folder must exist already.
        cdrgen::GeneratorOptions options;
        options.blocks = blocks;
        WriteFile(dir_ / name, cdrgen::GenerateFile(options));
        return QString::fromStdString(dir_ / name);
    }

    // The path is queued before the click, because the dialog is asked for it while the click is
    // being handled.
    void ChooseViaDialog(const QString& path) {
        dialogs_.files.push_back(path);
        QTest::mouseClick(Button("SelFile1"), Qt::LeftButton);
    }

    // Clicks the radio button instead of setting the index, so the window reacts as it would to a
    // person.
    void ChooseOutputType(int index) {
        Child<platform::TRadioGroup>("TypeOutRadioGroup1")->Button(index)->click();
    }
    void ChooseInputType(int index) {
        Child<platform::TRadioGroup>("TypeInpRadioGroup1")->Button(index)->click();
    }

    // The caption and the four enabled flags are compared as one value, so a check of one button
    // also notices a wrong change in another. The stream operator makes failures readable: a
    // chosen file before its run prints as the caption and "1100".
    struct ButtonStates {
        QString convertCaption;
        bool convert, viewInput, viewOutput, query;
        friend bool operator==(const ButtonStates&, const ButtonStates&) = default;
        friend std::ostream& operator<<(std::ostream& out, const ButtonStates& s) {
            return out << s.convertCaption.toStdString() << ' ' << s.convert << s.viewInput
                       << s.viewOutput << s.query;
        }
    };
    ButtonStates States() const {
        return {Button("ConvBitBtn1")->text(), Button("ConvBitBtn1")->isEnabled(),
                Button("ViewInpBitBtn1")->isEnabled(), Button("ViewOutBitBtn1")->isEnabled(),
                Button("QueryBitBtn1")->isEnabled()};
    }

    // Needs both the worker's end and a message. Where a message was recorded earlier, as after a
    // stop question, the second part already holds and the worker's end alone is waited for.
    bool WaitForReport() {
        return WaitFor([this] { return !form_->HasWorker() && !dialogs_.messages.empty(); });
    }

    // Members are destroyed in reverse order, so the form, which uses the dialogs and the
    // launcher, goes before them, and the folder outlives all three.
    TempDir dir_;
    ScriptedDialogs dialogs_;
    ScriptedLauncher launcher_;
    std::unique_ptr<TOrvaloForm> form_;
    std::filesystem::path previousDir_;
};

// The two captions of one button, which starts a run and, while it lasts, asks to stop it.
const QString Convert = QStringLiteral("Преобразовать");
const QString Stop = QStringLiteral("Остановить");

} // namespace

TEST_F(OrvaloFormTest, CreationState) {
    EXPECT_EQ(form_->windowTitle(), "Orvalo");
    EXPECT_EQ(form_->size(), QSize(506, 400));
    EXPECT_TRUE(dialogs_.messages.empty()) << "the tables are found";
    EXPECT_EQ(Text("FileSizeLabel1"), "");
    EXPECT_EQ(Text("InfoInpFileLabel1"), "");
    EXPECT_EQ(Text("OutInfoEdit1"), "*");
    EXPECT_TRUE(Child<QCheckBox>("FormatBox1")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>("TabBox1")->isChecked());
    EXPECT_EQ(Child<QCheckBox>("TabBox1")->text(), "TAB");
    EXPECT_TRUE(Child<QLineEdit>("InpFileNameEdit1")->isReadOnly());
    EXPECT_FALSE(Child<QLineEdit>("OutFileNameEdit1")->isReadOnly());
    EXPECT_EQ(Child<platform::TRadioGroup>("TypeInpRadioGroup1")->ItemIndex(), 0);
    EXPECT_EQ(Child<platform::TRadioGroup>("TypeOutRadioGroup1")->Items(),
              (QStringList{"Текстовый ASCII", "Бинарный ASCII"}));
    // With no file chosen there is nothing to convert, view or query, so all four buttons are off.
    EXPECT_EQ(States(), (ButtonStates{Convert, false, false, false, false}));
    EXPECT_EQ(Child<platform::TGauge>("Gauge1")->Progress(), 0);
    EXPECT_EQ(form_->Mode(), 0);
    // Program and notes paths are made by appending a name directly, as in ExeDir() + "info.txt",
    // so the slash at the end is part of the contract.
    EXPECT_TRUE(form_->ExeDir().endsWith('/'));
}

TEST_F(OrvaloFormTest, MissingTableFileIsReportedAndTheWindowOpensAllTheSame) {
    std::filesystem::remove(dir_.Path() / "ebcdic-ascii");
    // A program folder without tables, and none installed beside it.
    std::filesystem::create_directories(dir_.Path() / "prefix/bin");
    // The form from SetUp found its tables, so a second one is built after the removal. The last
    // argument gives the program's folder, whose surroundings hold no tables either.
    form_.reset();
    form_ = std::make_unique<TOrvaloForm>(dialogs_, launcher_, nullptr,
                                          QString::fromStdString(dir_ / "prefix/bin"));
    // One table of the two is gone, hence one message, and it names that table.
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_TRUE(dialogs_.messages[0].request.text.contains("ebcdic-ascii"))
        << dialogs_.messages[0].request.text.toStdString();
    EXPECT_EQ(dialogs_.messages[0].request.caption, "Orvalo v.1.0.1");
    ChooseViaDialog(MakeInput("a.dat", 1));
    EXPECT_TRUE(Button("ConvBitBtn1")->isEnabled());
}

TEST_F(OrvaloFormTest, ChoosingAFileShowsItsFacts) {
    WriteFile(dir_ / "calls.dat", Bytes(5000, 0xF0));
    // An empty path stands for a cancelled dialog, which must leave the window as it was.
    dialogs_.files.push_back({}); // cancelled first
    QTest::mouseClick(Button("SelFile1"), Qt::LeftButton);
    EXPECT_EQ(Text("InpFileNameEdit1"), "");
    EXPECT_EQ(dialogs_.folders.at(0), "input");

    ChooseViaDialog(QString::fromStdString(dir_ / "calls.dat"));
    EXPECT_EQ(Text("FileSizeLabel1"), "Размер: 5000 байт");
    // 5000 bytes hold two whole blocks of 2048, with 904 bytes over that do not count as a block.
    // At 34 records a block this gives 68.
    EXPECT_EQ(Text("InfoInpFileLabel1"), "Записей: 68 Блоков: 2");
    EXPECT_EQ(Text("OutFileNameEdit1"), QString::fromStdString(dir_ / "calls.txt"));
    EXPECT_EQ(Child<QLineEdit>("InpFileNameEdit1")->toolTip(),
              QString::fromStdString(dir_ / "calls.dat"));
    EXPECT_EQ(Child<QLineEdit>("OutFileNameEdit1")->toolTip(),
              QString::fromStdString(dir_ / "calls.txt"));
    // The input can be converted and viewed. The buttons for the output stay off, since no run has
    // written it yet.
    EXPECT_EQ(States(), (ButtonStates{Convert, true, true, false, false}));
    EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(OrvaloFormTest, TheWindowKeepsItsSizeWhateverTheFile) {
    const QRect before = form_->geometry();
    // The smallest width the layout asks for is noted too: the geometry could stay the same while
    // the layout already demanded more room.
    const int neededBefore = form_->minimumSizeHint().width();
    EXPECT_EQ(before.size(), QSize(506, 400));
    // 300,000 blocks, as a sparse file.
    WriteFile(dir_ / "large.dat", Bytes{});
    // Extending an empty file gives the size without writing its 614,400,000 bytes. At 34 records
    // a block, 300,000 blocks show as 10,200,000 records, a long text for the label.
    std::filesystem::resize_file(dir_ / "large.dat", 300000ull * 2048);
    form_->ChooseInputFile(QString::fromStdString(dir_ / "large.dat"));
    // Layout changes are carried out through events, so without this the geometry might be
    // compared before the window had a chance to grow.
    QCoreApplication::processEvents();
    EXPECT_EQ(Text("InfoInpFileLabel1"), "Записей: 10200000 Блоков: 300000");
    EXPECT_EQ(form_->geometry(), before);
    EXPECT_EQ(form_->minimumSizeHint().width(), neededBefore) << "the facts never widen it";
    const QLabel* facts = Child<QLabel>("InfoInpFileLabel1");
    // The label wraps its text, so the height it needs depends on its width. Being at least that
    // tall means that no line is cut off.
    EXPECT_GE(facts->height(), facts->heightForWidth(facts->width())) << "shown whole";
}

TEST_F(OrvaloFormTest, FactsWrapBetweenEachOtherNeverInside) {
    // Four blocks of 34 records give the 136 expected at the end; the content of the bytes plays
    // no part in the counts.
    WriteFile(dir_ / "four.dat", Bytes(4 * 2048, 0x40));
    form_->ChooseInputFile(QString::fromStdString(dir_ / "four.dat"));
    QCoreApplication::processEvents();
    for (const char* name : {"InfoInpFileLabel1", "FileSizeLabel1"}) {
        const QLabel* label = Child<QLabel>(name);
        // The label's text laid out as it wraps, at its own width and a narrower one.
        for (const int width : {label->width(), 60}) {
            // The layout takes the label's raw text, not the result of Text(), which would replace
            // the very spaces that keep a fact together.
            QTextLayout layout(label->text(), label->font());
            QTextOption option;
            option.setWrapMode(QTextOption::WordWrap);
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                // The width must be set before the line's start and length are read, as it decides
                // how much text the line takes.
                line.setLineWidth(width);
                const QString shown = label->text().mid(line.textStart(), line.textLength());
                // Each fact begins with a word, so a line that starts with a digit shows a break
                // inside one, such as between "Записей:" and "136".
                EXPECT_TRUE(shown.front().isLetter())
                    << name << " " << width << ": " << shown.toStdString();
            }
            layout.endLayout();
        }
    }
    EXPECT_EQ(Text("InfoInpFileLabel1"), "Записей: 136 Блоков: 4");
}

TEST(QtTranslationTest, ThePlatformsOwnTextsAreRussian) {
    // The translations apply while this object lives, so it is named and kept for the whole test;
    // an unnamed temporary would be gone before the first lookup.
    const platform::Translations translations(platform::Language::Russian,
                                              QStringLiteral("orvalo"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Да"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&No"), QStringLiteral("&Нет"));
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
}

TEST(QtTranslationTest, CountsTakeTheFormOfTheirNumberInEitherLanguage) {
    struct Case {
        platform::Language language;
        std::int64_t size, trailing, records;
        const char* counts;
        const char* repeats;
    };
    // Russian picks the form by the last digits: 21 takes the singular "месте", 2 and 8292 take
    // "байта", but 11 takes "байт" although it ends in 1. Blocks and records follow their noun and
    // need no agreement. English only separates 1 from the rest, tried here on each of the counted
    // nouns.
    const Case cases[] = {
        {platform::Language::Russian, 1, 2, 21, "1 байт, блоков 1, записей 21, хвост 2 байта",
         "Повторы записей: 21 в 21 месте"},
        {platform::Language::Russian, 8292, 11, 5, "8292 байта, блоков 1, записей 5, хвост 11 байт",
         "Повторы записей: 5 в 5 местах"},
        {platform::Language::English, 1, 2, 1, "1 byte, 1 block, 1 record, 2 trailing bytes",
         "Repeated records: 1 in 1 place"},
        {platform::Language::English, 8292, 1, 136,
         "8292 bytes, 1 block, 136 records, 1 trailing byte",
         "Repeated records: 136 in 136 places"},
    };
    for (const Case& c : cases) {
        const platform::Translations translations(c.language, QStringLiteral("orvalo"));
        EXPECT_EQ(orvalo::FileCounts(c.size, 1, c.trailing, c.records), c.counts);
        orvalo::RepeatedRecords repeats;
        // Records and places get the same number, so one row tests the agreement of both words.
        repeats.records = c.records;
        repeats.places = c.records;
        EXPECT_EQ(orvalo::RepeatCounts(repeats), c.repeats);
    }
    // The size label is the window's own text: "байт" whatever the number.
    const platform::Translations russian(platform::Language::Russian, QStringLiteral("orvalo"));
    EXPECT_EQ(orvalo::FileSizeText(orvalo::FileFacts::FromSize(8292)), "Размер: 8292 байт");
}

TEST_F(OrvaloFormTest, TablesAreFoundWhereTheyAreInstalled) {
    // Started from elsewhere: not in the current directory, but in PREFIX/share/orvalo.
    std::filesystem::create_directories(dir_.Path() / "prefix/bin");
    std::filesystem::create_directories(dir_.Path() / "prefix/share/orvalo");
    // The tables are moved, not copied, so the current directory cannot supply them and the
    // installed folder is the one place left.
    for (const char* table : {"ebcdic-ascii", "ascii-ebcdic"})
        std::filesystem::rename(dir_.Path() / table, dir_.Path() / "prefix/share/orvalo" / table);
    form_.reset();
    form_ = std::make_unique<TOrvaloForm>(dialogs_, launcher_, nullptr,
                                          QString::fromStdString(dir_ / "prefix/bin"));
    EXPECT_TRUE(dialogs_.messages.empty());
    // 0xC1 is the letter A in EBCDIC, so the table in use holds a real conversion. The empty
    // message list above shows that the lookup itself raised no complaint.
    EXPECT_EQ(orvalo::EbcdicToAscii[0xC1], 'A');
}

TEST_F(OrvaloFormTest, UnreadableChoiceIsReportedAndLeavesFactsAndButtons) {
    ChooseViaDialog(MakeInput("good.dat", 2));
    const ButtonStates before = States();
    // The file does not exist. Both names follow the new choice, while the counts and buttons keep
    // what "good.dat" gave them: 68 records in 2 blocks.
    ChooseViaDialog(QString::fromStdString(dir_ / "gone.dat"));
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_TRUE(dialogs_.messages[0].request.text.contains("gone.dat"));
    EXPECT_EQ(Text("InpFileNameEdit1"), QString::fromStdString(dir_ / "gone.dat"));
    EXPECT_EQ(Text("OutFileNameEdit1"), QString::fromStdString(dir_ / "gone.txt"));
    EXPECT_EQ(Text("InfoInpFileLabel1"), "Записей: 68 Блоков: 2");
    EXPECT_EQ(States(), before);
}

TEST_F(OrvaloFormTest, OutputNamesForEveryMode) {
    // With no input name to build on, the output name is the bare extension.
    ChooseOutputType(1);
    EXPECT_EQ(Text("OutFileNameEdit1"), ".asc") << "before any file is chosen";

    std::filesystem::create_directory(dir_.Path() / "june.calls");
    const QString input = MakeInput("june.calls/day1.dat", 1);
    ChooseViaDialog(input);
    // The folder's name has a dot too, and the output name is cut there, not at the file's own
    // dot: "june.calls/day1.dat" gives "june.txt", beside the folder and without "day1".
    const QString base = QString::fromStdString(dir_ / "june");
    struct Case {
        int input, output;
        int mode;
        const char* extension;
    };
    // The mode is the input index times ten plus the output index, so input 1 with output 1 is
    // mode 11. The binary extension depends on the input type, the text one does not.
    for (const Case c : {Case{0, 0, 0, ".txt"}, Case{0, 1, 1, ".asc"}, Case{1, 0, 10, ".txt"},
                         Case{1, 1, 11, ".ebs"}}) {
        ChooseInputType(c.input);
        ChooseOutputType(c.output);
        EXPECT_EQ(form_->Mode(), c.mode);
        EXPECT_EQ(Text("OutFileNameEdit1"), base + c.extension) << c.mode;
    }
    // The loop ends on ASCII input, and the second output choice now names the other encoding; at
    // creation it named ASCII.
    EXPECT_EQ(Child<platform::TRadioGroup>("TypeOutRadioGroup1")->Items(),
              (QStringList{"Текстовый ASCII", "Бинарный EDCDIC"}));
}

TEST_F(OrvaloFormTest, ItaltelIsTurnedAway) {
    // Starts from the second choice in both groups, so that the return to the first in each is a
    // visible change and not the state the window opened in.
    ChooseInputType(1);
    ChooseOutputType(1);
    ChooseInputType(3);
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    const platform::MessageRequest& shown = dialogs_.messages[0].request;
    EXPECT_EQ(shown.text, "В данной версии не реализовано !");
    EXPECT_EQ(shown.caption, "Внимание !");
    EXPECT_EQ(shown.icon, MessageIcon::Information);
    // The group's index and the button's mark are checked separately, since undoing a choice has
    // to change both.
    EXPECT_EQ(Child<platform::TRadioGroup>("TypeInpRadioGroup1")->ItemIndex(), 0);
    EXPECT_TRUE(Child<platform::TRadioGroup>("TypeInpRadioGroup1")->Button(0)->isChecked());
    EXPECT_EQ(Child<platform::TRadioGroup>("TypeOutRadioGroup1")->ItemIndex(), 0);
    // The second text has two spaces here, where the one at creation has one. The comparison is
    // exact, so tidying either string breaks a test.
    EXPECT_EQ(Child<platform::TRadioGroup>("TypeOutRadioGroup1")->Items(),
              (QStringList{"Текстовый ASCII", "Бинарный  ASCII"}));
    EXPECT_EQ(form_->Mode(), 0);
}

TEST_F(OrvaloFormTest, TabBoxAndTextOptions) {
    auto* tab = Child<QCheckBox>("TabBox1");
    // The TAB takes the place of the typed separator, so the field for it is disabled while the
    // box is on.
    QTest::mouseClick(tab, Qt::LeftButton);
    EXPECT_FALSE(Child<QLineEdit>("OutInfoEdit1")->isEnabled());
    QTest::mouseClick(tab, Qt::LeftButton);
    EXPECT_TRUE(Child<QLineEdit>("OutInfoEdit1")->isEnabled());

    ChooseOutputType(1);
    // These settings shape text output alone. isHidden() asks whether the widget itself was
    // hidden, whatever the state of the window around it.
    for (const char* name : {"FormatBox1", "OutInfoLabel1", "OutInfoEdit1", "TabBox1"})
        EXPECT_TRUE(Child<QWidget>(name)->isHidden()) << name;
    ChooseOutputType(0);
    for (const char* name : {"FormatBox1", "OutInfoLabel1", "OutInfoEdit1", "TabBox1"})
        EXPECT_FALSE(Child<QWidget>(name)->isHidden()) << name;
    // Once the options have come back the caption is in Cyrillic letters. It looks like the Latin
    // "TAB" seen at creation but does not compare equal to it.
    EXPECT_EQ(tab->text(), "ТАВ");
}

TEST_F(OrvaloFormTest, BinaryRunWritesPlainBlocksAndReportsSuccess) {
    const QString input = MakeInput("day.dat", 2);
    ChooseViaDialog(input);
    ChooseOutputType(1);
    // The box keeps its mark while hidden, so the run must ignore it for binary output. The file
    // size checked below, exactly two blocks, would differ if formatting added anything.
    ASSERT_TRUE(Child<QCheckBox>("FormatBox1")->isChecked()) << "hidden but still on";

    // Focus goes to the window itself, so the key reaches the default button and not some field
    // that would take it.
    form_->setFocus();
    QTest::keyClick(form_.get(), Qt::Key_Return); // the convert button is the default button
    EXPECT_EQ(States().convertCaption, Stop);
    ASSERT_TRUE(WaitForReport());

    ASSERT_EQ(dialogs_.messages.size(), 1u);
    const platform::MessageRequest& report = dialogs_.messages[0].request;
    EXPECT_EQ(report.text,
              "Завершение преобразования !\rОшибок при преобразовании не обнаружено !");
    EXPECT_EQ(report.caption, "Внимание !");
    EXPECT_EQ(report.icon, MessageIcon::Information);
    EXPECT_EQ(dialogs_.messages[0].owner, form_.get());
    // After a run the output can be viewed and queried, but converting stays off until a file is
    // chosen again, even the same one.
    EXPECT_EQ(States(), (ButtonStates{Convert, false, true, true, true}));
    EXPECT_EQ(Child<platform::TGauge>("Gauge1")->Progress(), 100);
    EXPECT_EQ(std::filesystem::file_size(dir_ / "day.asc"), 2 * 2048u);
    EXPECT_FALSE(form_->IsRunning());

    ChooseViaDialog(input);
    EXPECT_EQ(States(), (ButtonStates{Convert, true, true, false, false}))
        << "a new choice allows a new run";
    EXPECT_EQ(Child<platform::TGauge>("Gauge1")->Progress(), 0);
}

TEST_F(OrvaloFormTest, TextRunUsesTheTabWhenAsked) {
    ChooseViaDialog(MakeInput("day.dat", 1));
    QTest::mouseClick(Child<QCheckBox>("TabBox1"), Qt::LeftButton);
    QTest::mouseClick(Child<QCheckBox>("FormatBox1"), Qt::LeftButton);
    QTest::mouseClick(Button("ConvBitBtn1"), Qt::LeftButton);
    ASSERT_TRUE(WaitForReport());
    const std::string text = ReadText(dir_ / "day.txt");
    // 34 records of 75 characters make 2550: the 60 of each record and 15 that the text form adds.
    EXPECT_EQ(text.size(), 34u * (60 + 13 + 2));
    // Field 1 is one character, so its TAB is at index 1. Field 2 takes indexes 2 to 4, and its
    // TAB follows at 5.
    EXPECT_EQ(text[1], '\t');
    EXPECT_EQ(text[5], '\t') << "fields 1 and 2 end with a TAB";
}

TEST_F(OrvaloFormTest, StopAnsweredYesEndsAfterTheBlockInProgress) {
    // Five blocks make each one worth 20 percent, so the gauge tells how many were finished.
    ChooseViaDialog(MakeInput("day.dat", 5));
    ChooseOutputType(1);
    QTest::mouseClick(Button("ConvBitBtn1"), Qt::LeftButton);
    // The worker now waits for the gauge to take its first percentage: the run is in block 1.
    dialogs_.onMessage = [](const platform::MessageRequest& request) {
        return request.buttons == platform::MessageButtons::YesNo ? MessageAnswer::Yes
                                                                  : MessageAnswer::Ok;
    };
    // The same button now asks to stop. The question is answered within the click, so it is on
    // record as soon as the click returns.
    QTest::mouseClick(Button("ConvBitBtn1"), Qt::LeftButton);
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].request.text, "Прекратить преобразование ?");
    EXPECT_EQ(dialogs_.messages[0].request.caption, "Вопрос");
    EXPECT_EQ(dialogs_.messages[0].request.icon, MessageIcon::Question);
    EXPECT_EQ(States().convertCaption, Stop) << "stopping";

    QTest::mouseClick(Button("ConvBitBtn1"), Qt::LeftButton); // does nothing while stopping
    // WaitForReport would not do here: the question already counts as a message, so the second one
    // is asked for explicitly.
    ASSERT_TRUE(WaitFor([this] { return dialogs_.messages.size() >= 2 && !form_->HasWorker(); }));
    // Leaves time for a surplus report to arrive before the count is fixed at two.
    ProcessEventsFor(50);
    ASSERT_EQ(dialogs_.messages.size(), 2u) << "one report";
    EXPECT_EQ(dialogs_.messages[1].request.text,
              "Завершение преобразования !\rВозникла ошибка или отказ от преобразования !");
    EXPECT_EQ(dialogs_.messages[1].request.icon, MessageIcon::Exclamation);
    EXPECT_EQ(std::filesystem::file_size(dir_ / "day.asc"), 2048u) << "block 1 and nothing more";
    // One block of five is 20 percent. The gauge stays there after the stop instead of going on to
    // 100 or back to 0.
    EXPECT_EQ(Child<platform::TGauge>("Gauge1")->Progress(), 20);
    EXPECT_EQ(States(), (ButtonStates{Convert, false, true, true, true}));
}

TEST_F(OrvaloFormTest, StopAnsweredNoHoldsTheRunWhileAskingThenGoesOn) {
    ChooseViaDialog(MakeInput("day.dat", 5));
    QTest::mouseClick(Button("ConvBitBtn1"), Qt::LeftButton);
    // -1 is a value the gauge does not show, so it would reveal that the question was not asked.
    int gaugeWhileAsking = -1;
    dialogs_.onMessage = [&](const platform::MessageRequest& request) {
        if (request.buttons != platform::MessageButtons::YesNo)
            return MessageAnswer::Ok;
        // Events are processed while the question is open, as a real dialog would do. Otherwise
        // the gauge would stand still for lack of events, and the check would prove nothing about
        // the worker being held.
        ProcessEventsFor(100); // the worker takes its first percentage, then holds at the gate
        gaugeWhileAsking = Child<platform::TGauge>("Gauge1")->Progress();
        return MessageAnswer::No;
    };
    QTest::mouseClick(Button("ConvBitBtn1"), Qt::LeftButton);
    EXPECT_EQ(gaugeWhileAsking, 0) << "no block completed while the question was open";
    ASSERT_TRUE(WaitForReport());
    // The question and then the report. After "no" the run ends as if it had not been interrupted:
    // no error, and the gauge at 100.
    ASSERT_EQ(dialogs_.messages.size(), 2u);
    EXPECT_TRUE(
        dialogs_.messages[1].request.text.endsWith("Ошибок при преобразовании не обнаружено !"));
    EXPECT_EQ(Child<platform::TGauge>("Gauge1")->Progress(), 100);
}

TEST_F(OrvaloFormTest, ClosingDuringARunStopsItCleanly) {
    ChooseViaDialog(MakeInput("day.dat", 5));
    ChooseOutputType(1);
    QTest::mouseClick(Button("ConvBitBtn1"), Qt::LeftButton);
    ASSERT_TRUE(form_->HasWorker());
    // No events are processed between closing and the checks, so close() itself has to wait for
    // the worker to end.
    form_->close();
    EXPECT_FALSE(form_->HasWorker());
    EXPECT_FALSE(form_->IsRunning());
    EXPECT_EQ(std::filesystem::file_size(dir_ / "day.asc"), 2048u)
        << "the block in progress, complete";
    ProcessEventsFor(30);
    // Closing asks no question either: the list is empty, with neither a question nor a report.
    EXPECT_TRUE(dialogs_.messages.empty()) << "no report after the window has gone";
}

TEST_F(OrvaloFormTest, ProgramsGetThePathAsOneArgument) {
    const std::string tools = dir_ / "tools";
    std::filesystem::create_directory(tools);
    const QByteArray savedPath = qgetenv("PATH");
    // PATH is reduced to an empty folder, so the machine's own programs cannot change the result.
    // It belongs to the whole process and is put back at the end for the tests that follow.
    qputenv("PATH", QByteArray::fromStdString(tools));

    // Spaces, a semicolon, a command substitution and quotes would each be acted on by a shell.
    // The path has to arrive unchanged as a single argument.
    const QString awkward = QString::fromStdString(dir_ / "my calls; $(rm -rf x) 'q'.dat");
    WriteFile(awkward.toStdString(), Bytes(4096, 0xF0));
    ChooseViaDialog(awkward);
    QTest::mouseClick(Button("ViewInpBitBtn1"), Qt::LeftButton);
    ASSERT_EQ(launcher_.started.size(), 1u);
    // The viewer for the input is taken from the program's own folder, not from PATH like the two
    // tools below.
    EXPECT_EQ(launcher_.started[0].program, form_->ExeDir() + "bytevis");
    EXPECT_EQ(launcher_.started[0].arguments, QStringList{awkward});

    // No lineva: the desktop opens the file; no selvak: nothing starts.
    Button("ViewOutBitBtn1")->setEnabled(true);
    // No conversion has run, so the buttons for the output are switched on by hand.
    Button("QueryBitBtn1")->setEnabled(true);
    QTest::mouseClick(Button("ViewOutBitBtn1"), Qt::LeftButton);
    QTest::mouseClick(Button("QueryBitBtn1"), Qt::LeftButton);
    // Two clicks add one start. The viewer falls back on the desktop, while the query program has
    // no substitute.
    ASSERT_EQ(launcher_.started.size(), 2u);
    EXPECT_EQ(launcher_.started[1].program, "xdg-open");
    EXPECT_EQ(launcher_.started[1].arguments, QStringList{Text("OutFileNameEdit1")});

    for (const char* name : {"lineva", "selvak"}) {
        WriteFile(tools + "/" + name, std::string("#!/bin/sh\n"));
        // The search along PATH looks for files that may be executed, so writing the scripts is
        // not enough.
        std::filesystem::permissions(tools + "/" + name, std::filesystem::perms::owner_all);
    }
    QTest::mouseClick(Button("ViewOutBitBtn1"), Qt::LeftButton);
    QTest::mouseClick(Button("QueryBitBtn1"), Qt::LeftButton);
    QTest::mouseClick(Child<platform::TStaticText>("VersionStaticText"), Qt::LeftButton);
    // Two starts from before and three from these clicks: the viewer, the query program and the
    // notes.
    ASSERT_EQ(launcher_.started.size(), 5u);
    EXPECT_EQ(launcher_.started[2].program, QString::fromStdString(tools + "/lineva"));
    EXPECT_EQ(launcher_.started[2].arguments, QStringList{Text("OutFileNameEdit1")});
    EXPECT_EQ(launcher_.started[3].program, QString::fromStdString(tools + "/selvak"));
    EXPECT_EQ(launcher_.started[4].arguments, QStringList{form_->ExeDir() + "info.txt"});
    qputenv("PATH", savedPath);
}

TEST(DialogsTest, ACarriageReturnStartsASecondLine) {
    EXPECT_EQ(platform::DisplayText("Завершение преобразования !\rОшибок нет !"),
              "Завершение преобразования !\nОшибок нет !");
    // The pair counts as one line end; replacing each character by itself would leave an empty
    // line between.
    EXPECT_EQ(platform::DisplayText("a\r\nb"), "a\nb");
}

// The window under English: every text it shows and every message it gives in English, each
// fitting its widget at the window's own size.
TEST_F(OrvaloFormTest, InEnglishEveryTextIsEnglishAndFits) {
    // The Russian window is destroyed first and the new one built after the translations are in
    // place, because its texts are set during creation.
    form_.reset();
    const platform::Translations english(platform::Language::English, QStringLiteral("orvalo"));
    CreateForm();
    EXPECT_EQ(form_->size(), QSize(506, 400));
    // Reports each Cyrillic or cut-off text as a failure of its own without stopping, so one run
    // lists them all, along with the state the window was in.
    const auto checkWindow = [this](const char* state) {
        for (const std::string& text : CyrillicTexts(form_.get()))
            ADD_FAILURE() << state << ": " << text;
        for (const std::string& text : ClippedTexts(form_.get()))
            ADD_FAILURE() << state << ": " << text;
    };
    checkWindow("at start");
    EXPECT_EQ(Button("ConvBitBtn1")->text(), "Convert");

    ChooseViaDialog(MakeInput("day.dat", 2));
    checkWindow("with a file chosen");
    EXPECT_EQ(Text("InfoInpFileLabel1"), "Records: 68 Blocks: 2");
    ChooseInputType(1);
    ChooseOutputType(1);
    checkWindow("ASCII to binary");
    // This adds a message before the conversion's, so the report is read below as the last message
    // and at least two are expected.
    ChooseInputType(3); // turned away, with a message
    ChooseOutputType(0);
    checkWindow("back to text");

    form_->setFocus();
    QTest::keyClick(form_.get(), Qt::Key_Return);
    ASSERT_TRUE(WaitForReport());
    ASSERT_GE(dialogs_.messages.size(), 2u);
    EXPECT_EQ(dialogs_.messages.back().request.text,
              "The conversion has ended.\rThe conversion ran without errors.");
    EXPECT_EQ(dialogs_.messages.back().request.caption, "Orvalo");
    // The notes in English.
    QTest::mouseClick(Child<platform::TStaticText>("VersionStaticText"), Qt::LeftButton);
    ASSERT_FALSE(launcher_.started.empty());
    // The notes follow the language as well: "info_en.txt" here, where the Russian window opens
    // "info.txt".
    EXPECT_TRUE(
        launcher_.started.back().arguments.value(0).endsWith(QStringLiteral("/info_en.txt")))
        << launcher_.started.back().arguments.value(0).toStdString();
    // Goes through the whole list, so the refusal of input type 3 is checked along with the
    // report.
    for (const auto& shown : dialogs_.messages) {
        EXPECT_FALSE(HasCyrillic(shown.request.text)) << shown.request.text.toStdString();
        EXPECT_FALSE(HasCyrillic(shown.request.caption)) << shown.request.caption.toStdString();
    }
}

TEST(LanguageTest, EnglishOnlyWhenTheDesktopNamesItBeforeRussian) {
    using platform::Language;
    // The lists are in order of preference. The first entry that is English or Russian decides,
    // others are passed over, and Russian stands when neither is named: "de-DE, en-US" gives
    // English, "de-DE, fr-FR" Russian.
    const std::pair<QStringList, Language> cases[] = {
        {{}, Language::Russian},
        {{"C"}, Language::Russian},
        {{"en-US"}, Language::English},
        {{"en_GB", "ru_RU"}, Language::English},
        {{"ru-RU", "en-US"}, Language::Russian},
        {{"de-DE", "en-US"}, Language::English},
        {{"de-DE", "fr-FR"}, Language::Russian},
        {{"uk-UA", "ru-RU", "en-US"}, Language::Russian},
    };
    for (const auto& [languages, expected] : cases)
        EXPECT_EQ(platform::ChooseLanguage(languages), expected)
            << languages.join(QLatin1Char(',')).toStdString();

    // The option and its value are removed from the vector, so later parsing does not meet them.
    // Everything after "--" is an operand, which is why the second "--lang ru" stays and does not
    // override "en".
    std::vector<std::string> arguments{"--lang", "en", "day.cdr", "--", "--lang", "ru"};
    platform::LanguageArgument taken = platform::TakeLanguageArgument(arguments);
    EXPECT_EQ(taken.language, Language::English);
    EXPECT_EQ(arguments, (std::vector<std::string>{"day.cdr", "--", "--lang", "ru"}));
    arguments = {"--check", "a", "--lang=ru"};
    taken = platform::TakeLanguageArgument(arguments);
    EXPECT_EQ(taken.language, Language::Russian);
    EXPECT_EQ(arguments, (std::vector<std::string>{"--check", "a"}));
    // A missing value and an unknown language both give an error. The loop takes copies, because
    // the call may change the vector it is given.
    for (std::vector<std::string> wrong :
         {std::vector<std::string>{"--lang"}, std::vector<std::string>{"--lang", "de"}}) {
        EXPECT_FALSE(platform::TakeLanguageArgument(wrong).error.empty());
    }
}
