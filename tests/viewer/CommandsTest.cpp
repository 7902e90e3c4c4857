// The main window's edit, navigation, view, find, calculator and about commands, driven through
// the window with scripted dialogs and the real clipboard.

#include "Byteviss.h"
#include "CommandRules.h"
#include "MenuTable.h"
#include "ScriptedPlatform.h"
#include "StoppingRunner.h"
#include "TRadioGroup.h"
#include "TestFiles.h"
#include "calch.h"
#include "findf.h"
#include "sample1.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// Gives each test a fresh window, find dialog, calculator and temporary folder. Modal dialogs and
// message boxes go to dialogs_, which answers from the test's script and records what was asked,
// so no test waits for a person.
class CommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        form_ = std::make_unique<TForm1>(dialogs_, std::nullopt, dir_.Path());
        find_ = new TFindForm(form_.get());
        calculator_ = new THexCalc(dialogs_, form_.get());
        form_->SetFindForm(find_);
        form_->SetCalculator(calculator_);
        form_->show();
        // Key presses need a window that is really on screen; a failure here ends the test before
        // its body runs.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
        // The clipboard outlives the window, so what an earlier test copied would otherwise still
        // be there.
        QGuiApplication::clipboard()->clear();
    }

    TBytevisor& Grid() const { return *form_->Grid(); }
    // Goes through a real file, then settles so that the window has handled the notifications of
    // loading before the test looks at it.
    void Load(const Bytes& bytes) {
        WriteFile(dir_ / "doc.bin", bytes);
        Grid().LoadFromFile(QString::fromStdString(dir_ / "doc.bin"));
        Settle();
    }
    // Delivers queued events. The window learns of some changes this way, so its panels can lag
    // behind the grid until this runs.
    static void Settle() { QCoreApplication::processEvents(); }
    // Takes an int so that both Qt key constants and plain characters such as '4' can be passed.
    // It settles afterwards; a test that wants to see the state before notifications arrive must
    // call the command directly.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(form_->Grid(), static_cast<Qt::Key>(key), modifiers);
        Settle();
    }
    // An empty document is answered here, so the grid is never asked for a range of zero bytes.
    Bytes Contents() const {
        std::int64_t count = Grid().DataSize();
        return count == 0 ? Bytes{} : Grid().BufferFromFile(0, count);
    }
    std::int64_t Caret() const { return Grid().GetCursorPosition(); }

    // The person at the find dialog types `text`, chooses text or code and the check box, and
    // presses Enter.
    void AnswerFind(const QString& text, bool code, bool caseSensitive) {
        // The values are captured by copy because the callback runs after this function has
        // returned. It stays in place for later dialogs until a test replaces it.
        dialogs_.onModal = [=](QDialog& dialog) {
            auto& find = static_cast<TFindForm&>(dialog);
            find.findChild<QLineEdit*>("Edit1")->setText(text);
            find.findChild<platform::TRadioGroup*>("RadioGroup1")->Button(code ? 1 : 0)->click();
            // The check box is disabled in code mode, so it is set for text searches alone.
            if (!code)
                find.findChild<QCheckBox*>("CheckBox1")->setChecked(caseSensitive);
            return static_cast<int>(QDialog::Accepted);
        };
    }
    int NotFoundMessages() const {
        return static_cast<int>(
            std::count_if(dialogs_.messages.begin(), dialogs_.messages.end(), [](const auto& m) {
                return m.request.text == QStringLiteral("Данные не найдены.");
            }));
    }

    // Members are destroyed in reverse order, so the window goes before the dialogs and the folder
    // it was given.
    TempDir dir_;
    ScriptedDialogs dialogs_;
    std::unique_ptr<TForm1> form_;
    // Both dialogs are created with the window as their parent, so these pointers are not deleted
    // here.
    TFindForm* find_ = nullptr;
    THexCalc* calculator_ = nullptr;
};

} // namespace

TEST_F(CommandsTest, FindAndFindNextWalkThroughTheMatches) {
    Load(Bytes{'a', 'a', 'a', 'a'});
    AnswerFind(QStringLiteral("aa"), false, true);
    Key(Qt::Key_F7);
    EXPECT_EQ(form_->LastFound(), 0);
    EXPECT_EQ(Grid().SelFirst(), 0);
    EXPECT_EQ(Grid().SelLast(), 1);
    EXPECT_EQ(Caret(), 1) << "on the match's last byte";
    // Matches may overlap: "aa" lies in "aaaa" at 0, 1 and 2. After the first find at 0, the
    // presses give 1, 2, then a miss with a message, and the press after the miss reports 0 again.
    const std::int64_t expected[] = {1, 2, -1, 0};
    for (std::int64_t found : expected) {
        Key(Qt::Key_F8);
        EXPECT_EQ(form_->LastFound(), found);
    }
    // Must hold before the search below, whose result is dereferenced without comparing it to the
    // end.
    ASSERT_EQ(NotFoundMessages(), 1);
    const auto& message =
        *std::find_if(dialogs_.messages.begin(), dialogs_.messages.end(), [](const auto& m) {
            return m.request.text == QStringLiteral("Данные не найдены.");
        });
    EXPECT_EQ(message.request.caption, "Bytevis");
    EXPECT_EQ(message.request.icon, platform::MessageIcon::None);
}

TEST_F(CommandsTest, FindNextAfterClickingElsewhereFindsTheSameMatchFirst) {
    // "ab" lies at offsets 1 and 4.
    Load(Bytes{'x', 'a', 'b', 'x', 'a', 'b', 'x'});
    AnswerFind(QStringLiteral("6162"), true, false);
    form_->Find1Click();
    EXPECT_EQ(form_->LastFound(), 1);
    Grid().SetSelStart(5); // a click elsewhere drops the selection
    // With the selection gone, Find next reports offset 1 again instead of stepping past it. That
    // selects the match once more, so the following call moves on to 4.
    form_->FindNext1Click();
    EXPECT_EQ(form_->LastFound(), 1);
    form_->FindNext1Click();
    EXPECT_EQ(form_->LastFound(), 4);

    // Find again with the caret on the match's last byte starts there.
    form_->Find1Click();
    EXPECT_EQ(form_->LastFound(), -1) << "from offset 5 on there is no \"ab\"";
    AnswerFind(QStringLiteral("62"), true, false);
    // Puts the caret on the first "b" itself: Find begins at the caret's own byte, not at the one
    // after it.
    Grid().SetSelStart(2);
    form_->Find1Click();
    EXPECT_EQ(form_->LastFound(), 2) << "a one-byte match under the caret is found again";
}

TEST_F(CommandsTest, CaseRulesOemTranslationAndCancelledDialogs) {
    Load(Bytes{'x', 'A', 'B', 'C', 'a', 'b', 'c'});
    AnswerFind(QStringLiteral("abc"), false, false);
    form_->Find1Click();
    EXPECT_EQ(form_->LastFound(), 1) << "ignoring case";
    // Find searches from the caret, which the previous match moved, so it is put back before
    // searching again.
    Grid().SetSelStart(0);
    AnswerFind(QStringLiteral("abc"), false, true);
    form_->Find1Click();
    EXPECT_EQ(form_->LastFound(), 4) << "case-sensitive";

    // A cancelled dialog leaves no search: Find next opens the dialog.
    dialogs_.onModal = {};
    const std::size_t shown = dialogs_.modal.size();
    form_->Find1Click();
    form_->FindNext1Click();
    // One dialog for Find and one for Find next: had a search been kept, Find next would have run
    // it without asking.
    EXPECT_EQ(dialogs_.modal.size(), shown + 2);

    // With OEM characters, a typed Cyrillic word is looked for in code page 866; code never.
    Load(Bytes{0x20, 0x84, 0xA0, 0x20, 0xC4, 0xE0}); // "Да" in 866, then in 1251
    // Turns OEM translation on. The same word now matches the 866 bytes at offset 1 rather than
    // the 1251 bytes at 4, while the typed codes C4 E0 still match the raw bytes at 4.
    form_->ASCIItoANSI1Click();
    Grid().SetSelStart(0);
    AnswerFind(QStringLiteral("Да"), false, true);
    form_->Find1Click();
    EXPECT_EQ(form_->LastFound(), 1);
    Grid().SetSelStart(0);
    AnswerFind(QStringLiteral("C4 E0"), true, false);
    form_->Find1Click();
    EXPECT_EQ(form_->LastFound(), 4);
}

TEST_F(CommandsTest, TheFindDialogRemembersItsStateAndClosesOnKeys) {
    TFindForm& find = *find_;
    EXPECT_EQ(find.windowTitle(), "Редактор данных для поиска");
    EXPECT_EQ(find.size(), QSize(401, 142));
    auto* checkBox = find.findChild<QCheckBox*>("CheckBox1");
    find.findChild<platform::TRadioGroup*>("RadioGroup1")->Button(1)->click();
    EXPECT_FALSE(checkBox->isEnabled()) << "code mode";
    find.findChild<platform::TRadioGroup*>("RadioGroup1")->Button(0)->click();
    EXPECT_TRUE(checkBox->isEnabled());
    for (const auto& [key, result] : {std::pair{Qt::Key_Return, QDialog::Accepted},
                                      std::pair{Qt::Key_Escape, QDialog::Rejected}}) {
        find.show();
        find.findChild<QLineEdit*>("Edit1")->setText(QStringLiteral("kept"));
        // The key goes to the check box rather than a button, so the dialog itself has to act on
        // Enter and Escape.
        QTest::keyClick(checkBox, key);
        EXPECT_FALSE(find.isVisible());
        EXPECT_EQ(find.result(), result);
    }
    // The last pass closed the dialog with Escape, so the text survives a cancel too.
    EXPECT_EQ(find.Text(), "kept");

    // Enter gives OK whichever control has the focus, the Cancel button too.
    for (const char* control : {"Edit1", "Button1", "Button2", "CheckBox1"}) {
        find.show();
        QWidget* focused = find.findChild<QWidget*>(control);
        focused->setFocus();
        QTest::keyClick(focused, Qt::Key_Return);
        EXPECT_FALSE(find.isVisible()) << control;
        EXPECT_EQ(find.result(), QDialog::Accepted) << control;
    }
}

TEST_F(CommandsTest, GoToAndSteps) {
    Load(Bytes(100, 0));
    struct Case {
        const char* text;
        std::int64_t caret; // -1: "Invalid position"
    };
    // The document has 100 bytes, so 99 is the last valid position and 100 is refused like text
    // that is no number.
    const Case cases[] = {{"26", 26},   {"$1A", 26}, {"$1a", 26},   {"0x1A", 26},
                          {"0X1a", 26}, {"1A", -1},  {" 0x1A", -1}, {"26 ", -1},
                          {"", -1},     {"100", -1}, {"99", 99}};
    for (const Case& c : cases) {
        // A known starting point: the prompt must offer it as its text, and a refused jump must
        // leave the caret there.
        Grid().SetSelStart(5);
        dialogs_.texts.push_back(QString::fromUtf8(c.text));
        // Cleared for each row so that the count below covers this jump alone.
        dialogs_.messages.clear();
        Key(Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(dialogs_.textRequests.back().caption, "Перейти по адресу...");
        EXPECT_EQ(dialogs_.textRequests.back().text, "5");
        if (c.caret < 0) {
            ASSERT_EQ(dialogs_.messages.size(), 1u) << c.text;
            EXPECT_EQ(dialogs_.messages[0].request.text, "Invalid position");
            EXPECT_EQ(Caret(), 5);
        } else {
            EXPECT_EQ(Caret(), c.caret) << c.text;
        }
    }
    EXPECT_EQ(Grid().DataSize(), 100) << "Ctrl+A never appends";

    Grid().SetSelStart(50);
    // Text that is not a number leaves the amount at 256, while negative numbers, zero and
    // hexadecimal input are taken. The last row leaves a step of 16 for the moves below.
    for (const auto& [typed, amount] :
         {std::pair{"abc", 256}, std::pair{"-16", -16}, std::pair{"0", 0}, std::pair{"$10", 16}}) {
        dialogs_.texts.push_back(QString::fromUtf8(typed));
        form_->Amount40001Click();
        EXPECT_EQ(form_->StepAmount(), amount) << typed;
    }
    // F4 steps forward and F5 back by the amount: 50 + 16 is 66, and two steps back give 34.
    Key(Qt::Key_F4);
    EXPECT_EQ(Caret(), 66);
    Key(Qt::Key_F5);
    Key(Qt::Key_F5);
    EXPECT_EQ(Caret(), 34);
    dialogs_.texts.push_back(QStringLiteral("-16"));
    form_->Amount40001Click();
    Key(Qt::Key_F4);
    EXPECT_EQ(Caret(), 18) << "a negative step goes back";
    // From 18 a step of 1000 would end far past the data, so the caret is held at offset 99.
    dialogs_.texts.push_back(QStringLiteral("1000"));
    form_->Amount40001Click();
    Key(Qt::Key_F4);
    EXPECT_EQ(Caret(), 99) << "stops on the last byte";

    // The Step menu shows the amount when it opens.
    QMenu* jump = form_->findChild<QMenu*>("Jump1");
    // The caption is refreshed when the menu is about to open, so the signal is sent by hand
    // instead of showing the menu.
    emit jump->aboutToShow();
    EXPECT_EQ(form_->Menus().Item("Amount40001")->text(), "Шаг на, байт : 1000");
}

TEST_F(CommandsTest, CopyAndPasteKeepEveryByteInsideTheViewer) {
    Load(Bytes{0x41, 0x00, 0x42, 0x43});
    // The start is set first because setting it drops any selection. The end is inclusive, so 0 to
    // 2 covers three bytes, the zero among them.
    Grid().SetSelStart(0);
    Grid().SetSelEnd(2);
    Key(Qt::Key_Insert, Qt::ControlModifier);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), "A") << "other programs see the text up to the zero byte";
    Grid().SetSelStart(3);
    // The viewer pastes from its own byte format, which the text form could not replace: that
    // stops before the zero. The three bytes go in ahead of the 0x43 under the caret.
    Key(Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(Contents(), (Bytes{0x41, 0x00, 0x42, 0x41, 0x00, 0x42, 0x43}));

    // Plain text from another program: up to its first zero character, in code page 1251.
    QGuiApplication::clipboard()->setText(QStringLiteral("Да") + QChar(0) + QStringLiteral("x"));
    Grid().SetSelStart(0);
    Key(Qt::Key_Insert, Qt::ShiftModifier);
    const Bytes pasted = Contents();
    // Two new bytes followed by the old first byte 0x41 show that neither the zero nor the "x"
    // behind it was pasted.
    EXPECT_EQ(Bytes(pasted.begin(), pasted.begin() + 3), (Bytes{0xC4, 0xE0, 0x41}));

    // Nothing on the clipboard: Paste is disabled and Shift+Ins does nothing.
    QGuiApplication::clipboard()->clear();
    const Bytes before = Contents();
    Key(Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(Contents(), before);
}

TEST_F(CommandsTest, ShiftDelAndShiftInsActOnASelectionMadeByTheProgram) {
    // Each byte equals its offset, so the results show directly which positions were removed or
    // moved.
    Load(Bytes{0, 1, 2, 3, 4, 5, 6, 7});
    Grid().SetSelStart(2); // as Go to and Find select
    Grid().SetSelEnd(4);
    // The Shift key goes down on its own before Del arrives.
    QTest::keyPress(form_->Grid(), Qt::Key_Shift, Qt::ShiftModifier);
    Key(Qt::Key_Delete, Qt::ShiftModifier);
    QTest::keyRelease(form_->Grid(), Qt::Key_Shift, Qt::NoModifier);
    EXPECT_EQ(Contents(), (Bytes{0, 1, 5, 6, 7}));

    // Selects the bytes 0 and 1. Pasting the cut 2, 3, 4 over them leaves 2 to 7.
    Grid().SetSelStart(0);
    Grid().SetSelEnd(1);
    QTest::keyPress(form_->Grid(), Qt::Key_Shift, Qt::ShiftModifier);
    Key(Qt::Key_Insert, Qt::ShiftModifier);
    QTest::keyRelease(form_->Grid(), Qt::Key_Shift, Qt::NoModifier);
    EXPECT_EQ(Contents(), (Bytes{2, 3, 4, 5, 6, 7})) << "the clipboard replaced the selection";
}

TEST_F(CommandsTest, CutShowsTheSmallerDocumentOnceTheNotificationArrives) {
    Load(Bytes(10, 0x55));
    Grid().SetSelStart(2);
    Grid().SetSelEnd(5);
    // The selection panel is filled by a notification too, so it has to be delivered before the
    // check.
    Settle();
    EXPECT_EQ(form_->PanelText(1), "Выделено : 2 - 5");
    // Called directly, since the Key helper would settle and hide the moment when the grid has
    // changed but the panel has not.
    form_->Ausschneiden1Click();
    EXPECT_EQ(form_->PanelText(4), "Размер файла : 10") << "until the notification arrives";
    Settle();
    // Offsets 2 to 5 are four bytes, which leaves 6 of 10.
    EXPECT_EQ(Grid().DataSize(), 6);
    EXPECT_EQ(form_->PanelText(4), "Размер файла : 6");
    EXPECT_EQ(form_->PanelText(1), "");
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data(BytesMimeType), QByteArray(4, 0x55));
    Key(Qt::Key_Backspace, Qt::AltModifier);
    EXPECT_EQ(Grid().DataSize(), 10) << "undone";
}

TEST_F(CommandsTest, ViewCommandsAndTheirCheckMarks) {
    // Check marks are brought up to date as a menu is about to open, so sending that signal is
    // enough to test them.
    const auto open = [this](const char* name) {
        emit form_->findChild<QMenu*>(name)->aboutToShow();
    };
    const auto checked = [this](const char* name) {
        return form_->Menus().Item(name)->isChecked();
    };
    form_->Menus().Item("_32")->trigger();
    EXPECT_EQ(Grid().BytesPerLine(), 32);
    // Changes the grid without using the menu: the mark must follow the grid's real setting, not
    // the item last chosen.
    Grid().SetBytesPerLine(64);
    open("View1");
    EXPECT_TRUE(checked("_64"));
    EXPECT_FALSE(checked("_32"));
    form_->Menus().Item("N4Bytesperblock1")->trigger();
    EXPECT_EQ(Grid().BytesPerColumn(), 4);
    open("Blocksize1");
    EXPECT_TRUE(checked("N4Bytesperblock1"));
    form_->Menus().Item("Bottomline1")->trigger();
    EXPECT_EQ(Grid().CaretStyle(), csBottomLine);
    form_->Menus().Item("Dec1")->trigger();
    EXPECT_EQ(Grid().OffsetDisplay(), bytegrid::odDec);
    open("Offsetdisplay1");
    EXPECT_TRUE(checked("Dec1"));

    form_->Menus().Item("ASCIItoANSI1")->trigger();
    EXPECT_TRUE(Grid().OEMTranslate());
    // Checked without opening the menu, so this mark has to be right as soon as the command has
    // run.
    EXPECT_TRUE(checked("ASCIItoANSI1"));
    form_->Menus().Item("Grid1")->trigger();
    open("View1");
    EXPECT_EQ(Grid().GridLineWidth(), 1);
    EXPECT_TRUE(checked("Grid1"));
    // Markers are shown at the start, so a single trigger switches them off.
    form_->Menus().Item("Showmarkers1")->trigger();
    open("View1");
    EXPECT_FALSE(Grid().ShowMarkerColumn());
    EXPECT_FALSE(checked("Showmarkers1"));
}

TEST_F(CommandsTest, TheCalculatorKeepsItsNumber) {
    dialogs_.onModal = [](QDialog& dialog) {
        static_cast<THexCalc&>(dialog).Display()->SetValue(0x2A);
        // The number is kept although the dialog reports a cancel: closing the calculator is not a
        // choice between taking and dropping the value.
        return static_cast<int>(QDialog::Rejected);
    };
    Key(Qt::Key_F6);
    EXPECT_EQ(form_->CalcValue(), 0x2A);
    // This time the callback reads the display without setting it, so the value must have been
    // handed back by the window.
    dialogs_.onModal = [](QDialog& dialog) {
        EXPECT_EQ(static_cast<THexCalc&>(dialog).Display()->Value(), 0x2A);
        return static_cast<int>(QDialog::Rejected);
    };
    Key(Qt::Key_F6);
    EXPECT_EQ(dialogs_.modal.size(), 2u);
}

TEST_F(CommandsTest, RedoBringsBackWhatUndoTookAndANewChangeForgetsIt) {
    Load(Bytes{0x10, 0x20, 0x30});
    auto* redoButton = form_->findChild<QToolButton*>(QStringLiteral("RedoButton"));
    ASSERT_NE(redoButton, nullptr);
    EXPECT_FALSE(redoButton->isEnabled());
    // The digits replace the two halves of the first byte in turn: 10 becomes 40, then 41. Each
    // digit is an undo step of its own, so two undos are needed below.
    Key('4');
    Key('1');
    EXPECT_EQ(Contents(), (Bytes{0x41, 0x20, 0x30}));
    Key(Qt::Key_Backspace, Qt::AltModifier);
    Key(Qt::Key_Backspace, Qt::AltModifier);
    EXPECT_EQ(Contents(), (Bytes{0x10, 0x20, 0x30}));
    EXPECT_TRUE(redoButton->isEnabled());
    // Menu items get their enabled state when their menus open, unlike the button, which is right
    // without that.
    form_->Menus().OpenMenusOf(form_->Menus().Item("Redo1"));
    EXPECT_TRUE(form_->Menus().Item("Redo1")->isEnabled());
    Key(Qt::Key_Backspace, Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_EQ(Contents(), (Bytes{0x40, 0x20, 0x30}));
    EXPECT_EQ(Caret(), 0) << "on the low digit, where the first digit left it";
    // The first redo came from the keyboard and the second comes from the button; both take from
    // the same history, which is now used up.
    redoButton->click();
    Settle();
    EXPECT_EQ(Contents(), (Bytes{0x41, 0x20, 0x30}));
    EXPECT_FALSE(redoButton->isEnabled());

    // Takes back one step so that there is something to redo, which the next change must discard.
    Key(Qt::Key_Backspace, Qt::AltModifier);
    EXPECT_TRUE(Grid().CanRedo());
    // Z is not a hex digit, so the focus first moves to the column where characters are typed.
    Key(Qt::Key_Tab);
    Key('Z'); // a new change
    EXPECT_FALSE(Grid().CanRedo());
    form_->Menus().OpenMenusOf(form_->Menus().Item("Redo1"));
    EXPECT_FALSE(form_->Menus().Item("Redo1")->isEnabled());
}

TEST_F(CommandsTest, AStoppedSearchMovesNothingAndFindNextStartsItAgain) {
    constexpr std::int64_t MiB = 1 << 20;
    Bytes bytes(3 * MiB, 0);
    // Both matches lie beyond the first 2 MiB, so a search from offset 10 has a long way to go and
    // can be stopped before it reaches one.
    const std::int64_t matches[] = {2 * MiB + 5, 2 * MiB + MiB / 2};
    for (const std::int64_t at : matches) {
        bytes[static_cast<std::size_t>(at)] = 0x61;
        bytes[static_cast<std::size_t>(at) + 1] = 0x62;
    }
    Load(bytes);
    StoppingRunner stopping;
    Grid().SetWorkRunner(&stopping);
    AnswerFind(QStringLiteral("6162"), true, false);
    Grid().SetSelStart(10);

    // With stopAt at 1 the runner breaks the work off; 0 lets it run to its end.
    stopping.stopAt = 1;
    form_->Find1Click();
    // The caret stays at 10 and an anchor of -1 means that nothing is selected, so the stopped
    // search left no trace in the grid.
    EXPECT_EQ(Caret(), 10);
    EXPECT_EQ(Grid().SelAnchor(), -1);
    EXPECT_TRUE(dialogs_.messages.empty()) << "a stopped search says nothing";
    stopping.stopAt = 0;
    // Unlike a cancelled dialog, a stopped search is remembered: Find next runs it from offset 10
    // and reaches the match at 2 MiB + 5.
    form_->FindNext1Click();
    EXPECT_EQ(form_->LastFound(), matches[0]) << "from where the stopped Find began";

    stopping.stopAt = 1;
    // Stopped while looking for the second match, it must keep the first one found and selected,
    // because the next call continues from there.
    form_->FindNext1Click();
    EXPECT_EQ(form_->LastFound(), matches[0]);
    EXPECT_EQ(Grid().SelFirst(), matches[0]);
    EXPECT_EQ(Grid().SelLast(), matches[0] + 1);
    stopping.stopAt = 0;
    form_->FindNext1Click();
    EXPECT_EQ(form_->LastFound(), matches[1]);
    EXPECT_TRUE(dialogs_.messages.empty());
}
