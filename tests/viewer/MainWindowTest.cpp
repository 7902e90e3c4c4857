/*
 * Tests the main window of a hex editor from the outside: real key events and menu handlers go in,
 * and what comes out is read from status panels, button states, recorded dialog requests and files
 * on disk. A fixture gives the tests a fresh temporary folder, a scripted set of dialogs and a
 * shown window. Dialog answers have to be queued before the key or handler that opens the dialog;
 * where nothing is queued, the file dialogs behave as cancelled. Work the window queues is let
 * through by Settle() before the results are checked. One test runs the built program as a
 * separate process instead.
 */
#include "AboutBox.h"
#include "CutShortSave.h"
#include "GuardedApplication.h"
#include "KeyFence.h"
#include "MenuTable.h"
#include "ScriptedPlatform.h"
#include "StoppingRunner.h"
#include "TerminationSignals.h"
#include "TestFiles.h"
#include "TextAudit.h"
#include "sample1.h"

#include <QAction>
#include <QClipboard>
#include <QDockWidget>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

using namespace testing_support;
using platform::MessageAnswer;
using platform::MessageButtons;

namespace {

// The window under test talks to dialogs_ instead of real dialogs, so a test scripts the user's
// answers there and afterwards reads back what was asked.
class MainWindowTest : public ::testing::Test {
protected:
    // The plain case is a window with no file. Tests of the command line call Create() again with
    // a name, which replaces this window.
    void SetUp() override { Create({}); }

    // Replaces the window but not dialogs_: messages, queued answers and onMessage carry over, so
    // a test that counts messages clears them itself. A failed ASSERT here returns from Create()
    // alone, not from a test body that called it.
    void Create(std::optional<std::filesystem::path> file) {
        // The old window goes first; otherwise make_unique would build the new one while the old
        // one still lived.
        form_.reset();
        form_ = std::make_unique<TForm1>(dialogs_, std::move(file), dir_.Path());
        form_->show();
        // Checks about painting, focus and visibility mean little before the window is really on
        // screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
        Settle();
    }
    // Lets the grid's queued notifications reach the window.
    static void Settle() { QCoreApplication::processEvents(); }

    TBytevisor& Grid() const { return *form_->Grid(); }
    QString Path(const std::string& name) const { return QString::fromStdString(dir_ / name); }
    // Hands the file straight to the grid, without the open dialog. Tests about changes made by
    // other programs open through ffnen1Click() instead, the window's own route. Returns the path
    // as the title and messages spell it.
    QString Load(const std::string& name, const Bytes& bytes) {
        WriteFile(dir_ / name, bytes);
        Grid().LoadFromFile(Path(name));
        Settle();
        return Path(name);
    }
    // A key pressed in the grid, where the focus is.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The int parameter lets callers pass a character such as 'Q' as well as a Qt::Key value:
        // for capital letters and digits the two codes are the same.
        QTest::keyClick(form_->Grid(), static_cast<Qt::Key>(key), modifiers);
        Settle();
    }
    // The item's enabled state as its menu shows it when opened.
    bool EnabledWhenOpened(const char* name) {
        QAction* item = form_->Menus().Item(name);
        // The opening handlers set the item's state, so it has to be read after this call; before
        // it, the item may still show the state of an earlier document.
        form_->Menus().OpenMenusOf(item);
        return item->isEnabled();
    }
    // Numbers start at 1, and the button must exist, since the result of the lookup is used
    // directly.
    bool ButtonEnabled(int number) const {
        return form_->findChild<QToolButton*>(QStringLiteral("SpeedButton%1").arg(number))
            ->isEnabled();
    }

    TempDir dir_;
    ScriptedDialogs dialogs_;
    // Declared last, so destroyed first: the window holds dialogs_ and works in dir_, and both
    // must outlive it.
    std::unique_ptr<TForm1> form_;
};

} // namespace

// Checks the same items and buttons twice, first with no bytes and then with 40, so that a state
// which merely never changes cannot pass.
TEST_F(MainWindowTest, AnEmptyDocumentDisablesWhatNeedsBytes) {
    EXPECT_EQ(form_->windowTitle(), "Редактируемый файл - [Untitled]");
    EXPECT_EQ(form_->size(), QSize(696, 480));
    EXPECT_EQ(form_->PanelText(0), "Смещение : 0");
    EXPECT_EQ(form_->PanelText(1), "");
    EXPECT_EQ(form_->PanelText(2), "");
    EXPECT_EQ(form_->PanelText(3), "Ч") << "a new document is read-only";
    EXPECT_EQ(form_->PanelText(4), "Размер файла : 0");
    // Speichern1 needs a modified document rather than just bytes, which is why it is still
    // disabled after the load further down.
    for (const char* item : {"Speichernunter1", "Print1", "Printpreview1", "Goto1", "Find1",
                             "FindNext1", "Jumpforward1", "Jumpbackward1", "Speichern1"})
        EXPECT_FALSE(EnabledWhenOpened(item)) << item;
    for (const char* item : {"Neu1", "ffnen1", "Printsetup1", "Beenden1", "N8", "Info1"})
        EXPECT_TRUE(EnabledWhenOpened(item)) << item;
    // Index i stands for SpeedButton i + 1, so on an empty document SpeedButton1 alone is enabled.
    const bool buttons[8] = {true, false, false, false, false, false, false, false};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(ButtonEnabled(i + 1), buttons[i]) << "SpeedButton" << i + 1;

    Load("doc.bin", Bytes(40, 0x41));
    EXPECT_EQ(form_->PanelText(4), "Размер файла : 40");
    EXPECT_EQ(form_->PanelText(3), "");
    for (const char* item : {"Speichernunter1", "Print1", "Goto1", "Find1", "Jumpforward1"})
        EXPECT_TRUE(EnabledWhenOpened(item)) << item;
    EXPECT_FALSE(EnabledWhenOpened("Speichern1")) << "not modified";
    // Buttons 2 and 6 stay disabled after the load. Button 2 follows the modified state, as the
    // next test shows by typing.
    const bool loaded[8] = {true, false, true, true, true, false, true, true};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(ButtonEnabled(i + 1), loaded[i]) << "SpeedButton" << i + 1;
}

TEST_F(MainWindowTest, TypingThenF2SavesWithABackup) {
    const QString path = Load("data.bin", Bytes{0x10, 0x20, 0x30});
    EXPECT_EQ(form_->windowTitle(), "Редактируемый файл - [" + path + "]");
    // A typed hex digit replaces the high half of the byte at the caret: A over 0x10 gives 0xA0,
    // the first byte expected on disk below.
    Key(Qt::Key_A);
    EXPECT_EQ(form_->PanelText(2), "*");
    EXPECT_TRUE(ButtonEnabled(2));
    EXPECT_TRUE(EnabledWhenOpened("Speichern1"));
    Key(Qt::Key_F2);
    EXPECT_EQ(ReadFile(dir_ / "data.bin"), (Bytes{0xA0, 0x20, 0x30}));
    // The backup has the bytes from before the save, under the document's name with the extension
    // changed to .bak.
    EXPECT_EQ(ReadFile(dir_ / "data.bak"), (Bytes{0x10, 0x20, 0x30}));
    EXPECT_EQ(form_->PanelText(2), "");
    EXPECT_FALSE(ButtonEnabled(2));
    EXPECT_FALSE(Grid().Modified());
    EXPECT_TRUE(dialogs_.messages.empty());
}

// A save under another name that fails must not rename the document or clear its modified mark, or
// the user would believe the work was stored.
TEST_F(MainWindowTest, AFailedSaveKeepsTheDocumentModifiedUnderItsName) {
    const QString path = Load("doc.bin", Bytes{1, 2, 3});
    Key(Qt::Key_F);
    std::filesystem::create_directory(dir_ / "folder");
    // A folder as the chosen name makes the write fail at once, whatever rights the test runs
    // with.
    dialogs_.saveFiles.push_back(Path("folder"));
    form_->Speichernunter1Click();
    // ASSERT rather than EXPECT, because the lines below index the first message and would read
    // past an empty list.
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].request.text,
              "Не могу записать файл\r\n" + Path("folder") + "\r\n" + QStringLiteral("Это папка"));
    EXPECT_EQ(dialogs_.messages[0].request.icon, platform::MessageIcon::Error);
    EXPECT_EQ(dialogs_.messages[0].request.caption, "");
    EXPECT_TRUE(Grid().Modified());
    EXPECT_EQ(Grid().FileName(), path);
    EXPECT_EQ(form_->PanelText(2), "*");
}

TEST_F(MainWindowTest, AFailedSaveSaysWhy) {
    // The document is 64 KiB and the limit below 16 KiB, so the write is bound to run into it.
    Load("doc.bin", Bytes(64 * 1024, 0x11));
    Key(Qt::Key_F);
    // A file-size limit cuts the new file short, as a full disk would.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG; the signal's default action
    // would end the whole test process.
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // The hard limit is kept as it was. Only the soft one is lowered, so an ordinary user may
    // raise it again afterwards.
    rlimit limited = old;
    limited.rlim_cur = 16 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &limited);
    dialogs_.saveFiles.push_back(Path("copy.bin"));
    form_->Speichernunter1Click();
    ::setrlimit(RLIMIT_FSIZE, &old);
    // Limit and handler are put back before the first ASSERT: a failing one leaves the function,
    // and later tests would then run under the 16 KiB limit.
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].request.text, "Не могу записать файл\r\n" + Path("copy.bin") +
                                                     "\r\n" + QStringLiteral("Файл слишком велик"));
    // The cut-off copy is removed, so no file is left that looks like a finished save.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "copy.bin"));
    EXPECT_TRUE(Grid().Modified());
}

// Walks one modified document through three attempts to close: Cancel, Yes with the name dialog
// cancelled, and Yes with a name given.
TEST_F(MainWindowTest, ClosingAModifiedDocumentAsksFirst) {
    Load("doc.bin", Bytes{1, 2, 3});
    Key(Qt::Key_5);
    // Captured by reference below, so assigning to it later changes the reply without installing a
    // new handler.
    MessageAnswer answer = MessageAnswer::Cancel;
    dialogs_.onMessage = [&answer](const platform::MessageRequest&) {
        return answer;
    };

    EXPECT_FALSE(form_->close()) << "Cancel keeps the window";
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    // Refers into the message list, so it is used only until the next close() adds another message
    // there; later checks index the list anew.
    const platform::MessageRequest& question = dialogs_.messages[0].request;
    EXPECT_EQ(question.text, "Файл \r\n" + Path("doc.bin") + " был изменен, сохранить?");
    EXPECT_EQ(question.caption, "Warning");
    EXPECT_EQ(question.buttons, MessageButtons::YesNoCancel);
    EXPECT_EQ(question.icon, platform::MessageIcon::Exclamation);
    EXPECT_TRUE(question.centredOnScreen);

    // The file vanished: the question names "Unnamed File", and Yes asks for a name.
    std::filesystem::remove(dir_ / "doc.bin");
    // No name is queued in saveFiles yet, so the Save as that follows Yes comes back cancelled and
    // the window has to stay.
    answer = MessageAnswer::Yes;
    EXPECT_FALSE(form_->close()) << "Save as cancelled keeps the window";
    EXPECT_EQ(dialogs_.messages[1].request.text, "Файл \r\nUnnamed File был изменен, сохранить?");
    ASSERT_EQ(dialogs_.saveRequests.size(), 1u);
    EXPECT_EQ(dialogs_.saveRequests[0].title, "Save as");

    // The third attempt asks again, gets Yes, and now finds a name to save under.
    dialogs_.saveFiles.push_back(Path("kept.bin"));
    EXPECT_TRUE(form_->close()) << "saved, then closed";
    // Typing 5 over 0x01 changed the high half: 0x51.
    EXPECT_EQ(ReadFile(dir_ / "kept.bin"), (Bytes{0x51, 2, 3}));
}

TEST_F(MainWindowTest, NoClosesWithoutSavingAndEscCloses) {
    Load("doc.bin", Bytes{1, 2, 3});
    Key(Qt::Key_5);
    dialogs_.onMessage = [](const platform::MessageRequest&) {
        return MessageAnswer::No;
    };
    // Esc takes the same path as closing the window, so the question has to appear once; No then
    // lets the window close.
    Key(Qt::Key_Escape);
    EXPECT_EQ(dialogs_.messages.size(), 1u) << "Esc goes through the save question";
    EXPECT_FALSE(form_->isVisible());
    // The edit was made in the working copy, so the opened file still has its old bytes.
    EXPECT_EQ(ReadFile(dir_ / "doc.bin"), (Bytes{1, 2, 3}));
}

// Answering Yes promises that nothing is lost, so a cancelled Save as must also cancel New.
// Answering No is what lets New discard the bytes.
TEST_F(MainWindowTest, NewOnANewDocumentAndYesOpensSaveAs) {
    const std::uint8_t bytes[] = {7, 8};
    // Inserted through the grid's own call, not typed: the status panel marks a new document as
    // read-only.
    Grid().InsertBuffer(bytes, 2, 0);
    Settle();
    dialogs_.onMessage = [](const platform::MessageRequest&) {
        return MessageAnswer::Yes;
    };
    form_->Neu1Click();
    EXPECT_EQ(dialogs_.saveRequests.size(), 1u) << "a new document has no file: Save as";
    EXPECT_EQ(Grid().DataSize(), 2) << "cancelled: New is abandoned";
    dialogs_.onMessage = [](const platform::MessageRequest&) {
        return MessageAnswer::No;
    };
    form_->Neu1Click();
    Settle();
    EXPECT_EQ(Grid().DataSize(), 0);
    EXPECT_EQ(form_->windowTitle(), "Редактируемый файл - [Untitled]");
}

TEST_F(MainWindowTest, OpenRemembersItsFolderAndReadOnlyBox) {
    WriteFile(dir_ / "a.bin", Bytes{1, 2, 3});
    dialogs_.files.push_back(Path("a.bin"));
    // The tick goes with the file name queued above it: together they are one answer to the open
    // dialog.
    dialogs_.readOnlyTicks.push_back(true);
    Key(Qt::Key_F3);
    Settle();
    ASSERT_EQ(dialogs_.openRequests.size(), 1u);
    EXPECT_EQ(dialogs_.openRequests[0].title, "Open file");
    // The request records the box as the dialog was opened, before the user's tick, so the first
    // one is still clear.
    EXPECT_FALSE(dialogs_.openRequests[0].state.readOnly);
    EXPECT_EQ(Grid().DataSize(), 3);
    EXPECT_EQ(form_->PanelText(3), "Ч");
    // Typing into a read-only document must change nothing, which shows in the save item and
    // button staying disabled.
    Key(Qt::Key_1);
    EXPECT_FALSE(EnabledWhenOpened("Speichern1")) << "read-only";
    EXPECT_FALSE(ButtonEnabled(2));

    dialogs_.onMessage = [](const platform::MessageRequest&) {
        return MessageAnswer::No;
    };
    // No file is queued, so the dialog is cancelled. The point is the request itself, which has to
    // start with the box as the last answer left it.
    form_->ffnen1Click(); // cancelled
    ASSERT_EQ(dialogs_.openRequests.size(), 2u);
    EXPECT_TRUE(dialogs_.openRequests[1].state.readOnly) << "the box stays ticked";
}

// A shortcut whose action is disabled would normally fall through to the focused widget as a plain
// key. Here that would let F2 or Ctrl+V act on the grid, so the spy counts the key presses that
// still arrive.
TEST_F(MainWindowTest, ShortcutsRunOpeningHandlersAndNeverReachTheGrid) {
    struct Spy : QObject {
        int keys = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            // Modifier keys pressed on their own do reach it.
            if (event->type() == QEvent::KeyPress) {
                const int key = static_cast<QKeyEvent*>(event)->key();
                // The comparison adds 1 for an ordinary key and 0 for Ctrl or Shift, which
                // keyClick presses by themselves to build a combination.
                keys += key != Qt::Key_Control && key != Qt::Key_Shift;
            }
            // Returning false passes the event on, so the grid still behaves as it would without
            // the spy.
            return false;
        }
    } spy;
    Grid().installEventFilter(&spy);
    // Disabled on an empty document, consumed all the same.
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_A, Qt::ControlModifier}, std::pair{Qt::Key_V, Qt::ControlModifier},
          std::pair{Qt::Key_F2, Qt::NoModifier}, std::pair{Qt::Key_F7, Qt::NoModifier},
          std::pair{Qt::Key_Insert, Qt::ShiftModifier}})
        Key(key, modifiers);
    EXPECT_EQ(spy.keys, 0);
    // A control: without it, a spy that receives nothing at all would pass the check above.
    Key(Qt::Key_Right);
    EXPECT_EQ(spy.keys, 1) << "other keys reach the grid";

    // The opening handler decides: F2 saves only once the document is modified.
    const QString path = Load("doc.bin", Bytes{1, 2, 3});
    // Not modified yet, so F2 must not save. A missing doc.bak shows it, since a normal save makes
    // that backup.
    Key(Qt::Key_F2);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "doc.bak"));
    Key(Qt::Key_9);
    Key(Qt::Key_F2);
    // Typing 9 over 0x01 gives 0x91, and the second F2 stores it.
    EXPECT_EQ(ReadFile(dir_ / "doc.bin")[0], 0x91);
}

// The window's shortcuts include Ctrl+A, Ctrl+V and Esc, which a text box needs for itself. Each
// box in turn gets the usual editing keys, and the results must be those of a plain line edit.
TEST_F(MainWindowTest, InTheTextBoxesOfTheDocksTheKeysOfTextAreTheBoxes) {
    Load("calls.cdr", Bytes(4096, 0x40));
    // A box in a hidden dock cannot take the focus, so the docks are shown before the boxes are
    // collected.
    for (QDockWidget* dock : form_->findChildren<QDockWidget*>())
        dock->show();
    Settle();
    std::vector<QLineEdit*> boxes;
    for (QDockWidget* dock : form_->findChildren<QDockWidget*>()) {
        for (QLineEdit* box : dock->findChildren<QLineEdit*>()) {
            if (box->isEnabled() && box->isVisible())
                boxes.push_back(box);
        }
    }
    // With no boxes found, the loop below would check nothing and still pass.
    ASSERT_FALSE(boxes.empty());
    // A marker: copy and cut must replace it with "ab". If the window took those keys, the later
    // paste would insert "pasted" instead.
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    for (QLineEdit* box : boxes) {
        // Names the dock side and the box in a failure message, as the same checks run for many
        // boxes.
        SCOPED_TRACE((box->parentWidget()->objectName() + QLatin1Char('/') + box->objectName())
                         .toStdString());
        box->setText(QStringLiteral("ab")); // short enough for the date boxes too
        form_->activateWindow();
        box->setFocus();
        // Focus arrives through the event loop after the window is activated, so it is waited for
        // instead of assumed.
        ASSERT_TRUE(QTest::qWaitFor([box] { return box->hasFocus(); }));
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(box->selectedText(), QStringLiteral("ab"));
        QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_X, Qt::ControlModifier);
        // Cut works on the selection made by Ctrl+A, so the box ends up empty; undo then has to
        // bring "ab" back.
        EXPECT_EQ(box->text(), QString());
        QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(box->text(), QStringLiteral("ab"));
        QTest::keyClick(box, Qt::Key_Home);
        EXPECT_EQ(box->cursorPosition(), 0);
        // Moves the caret behind the restored "ab" and drops any selection, so the paste appends
        // and gives "abab" instead of replacing text.
        QTest::keyClick(box, Qt::Key_End);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(box->text(), QStringLiteral("abab"));
        QTest::keyClick(box, Qt::Key_Escape);
        EXPECT_TRUE(form_->isVisible()) << "Esc in a box is no Exit";
    }
    // None of the keys may have started a command of the window, which would have shown up here as
    // a message or text.
    EXPECT_TRUE(dialogs_.messages.empty());
    EXPECT_TRUE(dialogs_.texts.empty());
}

TEST_F(MainWindowTest, EveryMenuHasAcceleratorsOfItsOwn) {
    // The window's original texts keep the letters they always had, even where two share one
    // (Alt and the letter then go from one to the other); every text added since has its own.
    const std::set<std::string> original = {
        "&Файлы: С&войства принтера\tCtrl+S, &Выход\tEsc",
        "&Параметры просмотра: OEM - &Символы, &Сетка",
    };
    // The check goes one way: a clash outside the list fails, while a listed clash that no longer
    // exists goes unnoticed.
    for (const std::string& clash : SharedAccelerators(form_.get())) {
        if (!original.contains(clash))
            ADD_FAILURE() << clash;
    }
}

TEST_F(MainWindowTest, GroupingReturnsToSingleBytesOnActivation) {
    // Two bytes per column is set behind the window's back; activation has to bring it back to 1.
    Grid().SetBytesPerColumn(2);
    form_->FormActivate();
    EXPECT_EQ(Grid().BytesPerColumn(), 1);
}

TEST_F(MainWindowTest, TheCommandLineFileOpensOnFirstActivation) {
    WriteFile(dir_ / "with blank.bin", Bytes(20, 0x33));
    // The name contains a blank on purpose: it must be taken as one name, not cut at the blank.
    Create(dir_ / "with blank.bin");
    form_->FormActivate();
    Settle();
    EXPECT_EQ(Grid().DataSize(), 20);
    EXPECT_EQ(Grid().FileName(), Path("with blank.bin"));

    // Neither a name that does not exist nor a folder opens anything. "with" is also what would be
    // left of the name above if it were split at its blank.
    for (const std::string& file : {dir_ / "with", dir_.Path().string()}) {
        Create(file);
        form_->FormActivate();
        Settle();
        EXPECT_EQ(Grid().FileName(), "Untitled") << file;
        EXPECT_TRUE(dialogs_.messages.empty());
    }
}

TEST_F(MainWindowTest, TheCommandLineFileOpensWithoutActivationOnceTheWindowIsPainted) {
    // Not valid UTF-8: the name reaches the file system byte for byte all the same.
    const std::string name = dir_ / "lat\xE9.bin";
    WriteFile(name, Bytes(20, 0x33));
    Create(name); // shown and painted; no activation comes
    // Polls for up to 100 times 10 ms, about a second, and stops as soon as the bytes are there.
    // FormActivate() is not called before this, so the window has to open the file by itself.
    for (int i = 0; i < 100 && Grid().DataSize() == 0; ++i)
        QTest::qWait(10);
    EXPECT_EQ(Grid().DataSize(), 20);
    EXPECT_EQ(Grid().FilePath(), name);
    // The text form shows U+FFFD for the undecodable byte, so text alone cannot name the file;
    // FilePath() above keeps the real bytes.
    EXPECT_TRUE(Grid().FileName().endsWith(QStringLiteral("lat\uFFFD.bin")));
    Grid().SetSelStart(0);
    // The end of the selection is inclusive: 0 to 19 takes in all 20 bytes, which is why the saved
    // file is 0 bytes long below.
    Grid().SetSelEnd(19);
    Grid().DeleteSelection();
    ASSERT_TRUE(Grid().Modified());
    // The file is already open. If this activation loaded it again, the deletion would be lost and
    // the document would count as unmodified.
    form_->FormActivate();
    Settle();
    EXPECT_TRUE(Grid().Modified()) << "the first activation opens nothing more";

    // Saved under its own name, with its backup beside it.
    form_->Speichern1Click();
    EXPECT_TRUE(dialogs_.messages.empty());
    EXPECT_EQ(std::filesystem::file_size(name), 0u);
    // The backup name is derived from the raw name as well, with the 0xE9 byte intact.
    EXPECT_EQ(ReadFile(dir_ / "lat\xE9.bak"), Bytes(20, 0x33));
    // A dialog's answer names the same file.
    EXPECT_EQ(platform::NativePath(Grid().FileName()), name);
}

TEST_F(MainWindowTest, TheAboutBox) {
    TAboutForm about;
    EXPECT_EQ(about.windowTitle(), "Шестнадцатеричный редактор файлов Bytevis");
    EXPECT_EQ(about.size(), QSize(316, 144));
    EXPECT_EQ(about.findChild<QLabel*>("lblVersion")->text(), "Bytevis - version 1.2.0.1");
    EXPECT_FALSE(about.findChild<QLabel*>("lblCopyright")->text().isEmpty());
    EXPECT_FALSE(about.findChild<QLabel*>("lblContact")->text().isEmpty());
    about.show();
    QTest::keyClick(&about, Qt::Key_Escape);
    EXPECT_FALSE(about.isVisible());
    // A plain QDialog answers Esc with Rejected; this box gives Accepted for it.
    EXPECT_EQ(about.result(), QDialog::Accepted);
    about.show();
    // A place away from the default, so that the check after reopening proves the position was
    // kept and not chosen again.
    about.move(40, 50);
    QTest::keyClick(&about, Qt::Key_Return);
    EXPECT_FALSE(about.isVisible());
    about.show();
    EXPECT_EQ(about.pos(), QPoint(40, 50)) << "where it was left";
    about.close();

    form_->SetAboutForm(&about);
    Key(Qt::Key_F1);
    // The scripted dialogs record the modal window instead of running it, so F1 returns and the
    // pointer can be compared.
    ASSERT_EQ(dialogs_.modal.size(), 1u);
    EXPECT_EQ(dialogs_.modal[0], &about);
}

TEST_F(MainWindowTest, AnUncaughtErrorIsReportedAndTheProgramGoesOn) {
    // The cast holds because the test program's application object is a GuardedApplication; with a
    // plain QApplication it would be invalid.
    auto* app = static_cast<platform::GuardedApplication*>(QCoreApplication::instance());
    QString reported;
    app->SetErrorReporter([&reported](const QString& message) { reported = message; });
    struct Thrower : QObject {
        // Throws from inside event delivery, where an exception must not travel on through Qt's
        // own code.
        bool event(QEvent*) override { throw std::invalid_argument("Invalid SelStart"); }
    } thrower;
    QEvent event(QEvent::User);
    // Delivery goes through the application's notify(), where the exception is caught and its text
    // passed to the reporter. That execution gets past this line is half of the test.
    QCoreApplication::sendEvent(&thrower, &event);
    EXPECT_EQ(reported, "Invalid SelStart");
    // The reporter refers to a local variable, so it is taken out before that variable goes.
    app->SetErrorReporter({});
}

TEST_F(MainWindowTest, ATerminationSignalClosesWithoutQuestions) {
    // Has to exist before the raise() below: with SIGTERM's default action the test process would
    // end there.
    platform::TerminationSignals terminations;
    QSignalSpy received(&terminations, &platform::TerminationSignals::Received);
    Load("doc.bin", Bytes{1, 2, 3});
    Key(Qt::Key_7);
    // Kept as a copy, because the grid that knows the name is gone by the time the file's absence
    // is checked.
    const std::string working = Grid().WorkingFileName();
    ASSERT_TRUE(std::filesystem::exists(working));
    QObject::connect(&terminations, &platform::TerminationSignals::Received, form_.get(),
                     [this] { form_->CloseWithoutQuestions(); });
    ::raise(SIGTERM);
    // Runs the event loop for up to two seconds: the signal is reported there and not inside
    // raise() itself.
    ASSERT_TRUE(received.wait(2000));
    EXPECT_FALSE(form_->isVisible());
    EXPECT_TRUE(dialogs_.messages.empty());
    // Closing hides the window; the working copy goes when the window is destroyed, so it is
    // looked for after this.
    form_.reset();
    EXPECT_FALSE(std::filesystem::exists(working));
    EXPECT_EQ(ReadFile(dir_ / "doc.bin"), (Bytes{1, 2, 3}));
}

TEST(BytevisProgramTest, VersionHelpAndATerminatedRun) {
    TempDir dir;
    const std::string out = dir / "out.txt";
    const std::string exe = BYTEVIS_EXE;
    // std::system() returns a wait status, and 0 means that the shell and the program both ended
    // normally with code 0.
    EXPECT_EQ(std::system((exe + " --version > '" + out + "'").c_str()), 0);
    EXPECT_EQ(ReadText(out), "Bytevis 1.2.0.1\n");
    EXPECT_EQ(std::system((exe + " --help > '" + out + "'").c_str()), 0);
    EXPECT_NE(ReadText(out).find("bytevis [--] [FILE]"), std::string::npos);

    // Started on a file, then terminated: it ends in order and leaves no working copy.
    WriteFile(dir / "doc.bin", Bytes(5000, 0x42));
    // TMPDIR points at the test's folder, so a leftover working copy would show up in the listing
    // below. The program runs in the background, gets 1.5 seconds to start and open the file, then
    // SIGTERM. The final wait makes its exit code the shell's own; death by the signal would give
    // 128 + 15 = 143 and fail the check.
    const std::string command = "TMPDIR='" + dir.Path().string() + "' QT_QPA_PLATFORM=offscreen " +
                                exe + " '" + (dir / "doc.bin") +
                                "' 2>/dev/null & pid=$!; sleep 1.5; kill -TERM $pid; wait $pid";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_NE(entry.path().extension(), ".KVHT") << entry.path();
}

TEST_F(MainWindowTest, AHorizontalScrollBarWhenTheColumnsDoNotFit) {
    Load("doc.bin", Bytes(4096, 0x41));
    struct Case {
        int bytesPerLine;
        bool scrollBar;
    };
    // Wide and narrow cases alternate, so the bar has to disappear again as well as appear.
    for (const Case c : {Case{64, true}, Case{16, false}, Case{32, true}, Case{8, false}}) {
        Grid().SetBytesPerLine(c.bytesPerLine);
        Settle();
        EXPECT_EQ(Grid().horizontalScrollBar()->isVisible(), c.scrollBar) << c.bytesPerLine;
    }
    // The loop ended with 8 bytes per line, where there is no bar to move.
    Grid().SetBytesPerLine(64);
    Settle();
    Grid().horizontalScrollBar()->setValue(Grid().horizontalScrollBar()->maximum());
    // The first visible column plus the number of visible ones must reach the column count; a
    // maximum that is too small would leave the last columns out of reach.
    EXPECT_EQ(Grid().LeftCol() + Grid().VisibleColCount(), Grid().ColCount())
        << "the last column is reached";
}

TEST_F(MainWindowTest, AFileThatCannotBeOpenedSaysWhyAndKeepsTheDocument) {
    const QString kept = Load("kept.bin", Bytes{1, 2, 3});
    // Opening a FIFO for reading can block until a writer comes, so a program that did not refuse
    // it by its kind would hang here.
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0644), 0);
    WriteFile(dir_ / "secret.bin", Bytes{9});
    ::chmod((dir_ / "secret.bin").c_str(), 0);
    struct Case {
        const char* name;
        const char* reason;
    };
    std::vector<Case> cases = {{"none.bin", "Нет такого файла"}, {"fifo", "Это не обычный файл"}};
    // Under the superuser the file without permissions opens normally, so the case would fail for
    // the wrong reason.
    if (::geteuid() != 0) // the superuser reads everything
        cases.push_back({"secret.bin", "Нет прав на чтение"});
    for (const Case& c : cases) {
        // Each case expects exactly one message, so those of the case before are dropped.
        dialogs_.messages.clear();
        dialogs_.files.push_back(Path(c.name));
        form_->ffnen1Click();
        Settle();
        ASSERT_EQ(dialogs_.messages.size(), 1u) << c.name;
        EXPECT_EQ(dialogs_.messages[0].request.text,
                  Path(c.name) + QStringLiteral("\r\n") + QString::fromUtf8(c.reason));
        EXPECT_EQ(dialogs_.messages[0].request.icon, platform::MessageIcon::Error);
        // The failure has to be found before the open document is given up: name and size are
        // still those of kept.bin.
        EXPECT_EQ(Grid().FileName(), kept) << "the document stays";
        EXPECT_EQ(Grid().DataSize(), 3);
    }

    // From the command line: a FIFO says so over the empty window, a missing name says nothing.
    dialogs_.messages.clear();
    Create(dir_ / "fifo");
    form_->FormActivate();
    Settle();
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_TRUE(dialogs_.messages[0].request.text.endsWith(QStringLiteral("Это не обычный файл")));
    EXPECT_EQ(Grid().FileName(), "Untitled");
    dialogs_.messages.clear();
    Create(dir_ / "none.bin");
    form_->FormActivate();
    Settle();
    EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(MainWindowTest, AFileChangedByAnotherProgram) {
    WriteFile(dir_ / "doc.bin", Bytes(100, 0x11));
    dialogs_.files.push_back(Path("doc.bin"));
    form_->ffnen1Click();
    Settle();
    // Offset 40 lies inside both the old 100 bytes and the 60 that replace them, so the caret can
    // be kept on reload.
    Grid().SetSelStart(40);
    // Plays the other program: rewrites the file with a chosen length and fill byte, then gives it
    // a new time stamp.
    const auto changeOnDisk = [&](std::size_t size, std::uint8_t value) {
        WriteFile(dir_ / "doc.bin", Bytes(size, value));
        // A modification time of its own, whatever the clock's resolution.
        static int tick = 0;
        // The counter is static and goes up with each call, so the times are 1000001, 1000002 and
        // so on. Two rewrites in quick succession therefore never share a modification time. The
        // braces are evaluated left to right, so both entries get the same value.
        const timespec times[2] = {{1000000 + ++tick, 0}, {1000000 + tick, 0}};
        ::utimensat(AT_FDCWD, (dir_ / "doc.bin").c_str(), times, 0);
    };
    std::vector<QString> asked;
    MessageAnswer answer = MessageAnswer::Yes;
    dialogs_.onMessage = [&](const platform::MessageRequest& request) {
        asked.push_back(request.text);
        return answer;
    };

    // Unmodified: asked; Yes loads it again, the caret keeps its offset.
    changeOnDisk(60, 0x22);
    form_->FormActivate();
    Settle();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Файл изменён другой программой. Загрузить заново?");
    EXPECT_EQ(Grid().DataSize(), 60);
    EXPECT_EQ(Grid().ReadByte(0), 0x22);
    EXPECT_EQ(Grid().GetCursorPosition(), 40);
    // The reload has to remember the new state of the file as well, or this second activation
    // would ask again.
    form_->FormActivate();
    EXPECT_EQ(asked.size(), 1u) << "nothing more to say";

    // No keeps the working copy, and the same change is not asked about again.
    answer = MessageAnswer::No;
    changeOnDisk(30, 0x33);
    form_->FormActivate();
    form_->FormActivate();
    // Two activations add one question, from 1 to 2: the refused change is remembered.
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(Grid().DataSize(), 60);

    // Modified: told once. The file was cut short under the document: the bytes it did not
    // change are gone, and no save may write zeros in their place.
    Grid().SetSelStart(0);
    // After Tab the typing goes to the text side of the grid, where Q, which is no hex digit, can
    // be entered.
    Key(Qt::Key_Tab);
    Key('Q');
    ASSERT_TRUE(Grid().Modified());
    changeOnDisk(20, 0x44);
    form_->FormActivate();
    form_->FormActivate();
    // Again one message for two activations, from 2 to 3.
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_TRUE(asked[2].startsWith(QStringLiteral("Файл изменён другой программой.")));
    // Even with Yes as the standing answer the save must not happen, since the bytes it needs no
    // longer exist.
    answer = MessageAnswer::Yes;
    form_->Speichern1Click();
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_TRUE(asked[3].contains(QStringLiteral("стал короче"))) << asked[3].toStdString();
    EXPECT_EQ(ReadFile(dir_ / "doc.bin"), Bytes(20, 0x44)) << "the other version stays";
    EXPECT_TRUE(Grid().Modified());
}

// The document reads unchanged bytes from the opened file on demand. Three ways of changing that
// file are therefore kept apart: cut short, where saving is refused; overwritten, where it asks;
// and replaced by a rename, where the old bytes are still whole.
TEST_F(MainWindowTest, TheBytesOfTheOpenedFileChangedUnderTheDocumentAreNeverWrittenSilently) {
    const Bytes original = RandomBytes(64 * 1024, 5);
    std::vector<QString> asked;
    MessageAnswer answer = MessageAnswer::No;
    dialogs_.onMessage = [&](const platform::MessageRequest& request) {
        asked.push_back(request.text);
        return answer;
    };
    // Starts a case from the original bytes plus one edit. The list of questions is emptied last,
    // so the counts that follow cover only what comes after opening.
    const auto open = [&] {
        WriteFile(dir_ / "doc.bin", original);
        dialogs_.files.push_back(Path("doc.bin"));
        form_->ffnen1Click();
        Settle();
        Key(Qt::Key_Tab);
        Key('Q'); // a change of the document's own
        asked.clear();
    };
    const auto saveAs = [&] {
        // A copy from an earlier attempt would spoil the check on whether this attempt wrote one.
        std::filesystem::remove(dir_ / "copy.bin");
        dialogs_.saveFiles.push_back(Path("copy.bin"));
        form_->Speichernunter1Click();
    };

    // Cut short by another program: "Записать как" is refused, and so is a comparison.
    open();
    // Leaves the first 4096 of 65536 bytes, in the same file the document has open.
    ASSERT_EQ(::truncate((dir_ / "doc.bin").c_str(), 4096), 0);
    saveAs();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].contains(QStringLiteral("стал короче")));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "copy.bin"));
    // Counted before the command, to show that Compare1 gives up with a message and does not first
    // ask for a file.
    const std::size_t requests = dialogs_.openRequests.size();
    form_->Menus().Trigger(form_->Menus().Item("Compare1"));
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(dialogs_.openRequests.size(), requests) << "no file was asked for";

    // Overwritten in place: asked; No writes nothing, Yes writes what the document now reads.
    Create({});
    dialogs_.onMessage = [&](const platform::MessageRequest& request) {
        asked.push_back(request.text);
        return answer;
    };
    open();
    // The same length as before, so the size alone gives nothing away.
    WriteFile(dir_ / "doc.bin", Bytes(original.size(), 0x55));
    saveAs();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].contains(QStringLiteral("новой версии"))) << asked[0].toStdString();
    EXPECT_FALSE(std::filesystem::exists(dir_ / "copy.bin"));
    // Same situation, other answer: the copy is now written at full length.
    answer = MessageAnswer::Yes;
    saveAs();
    EXPECT_EQ(ReadFile(dir_ / "copy.bin").size(), original.size());

    // Replaced under its name: the document's bytes are whole; the copy is written without a
    // word, and saving over the other program's version asks first.
    Create({});
    dialogs_.onMessage = [&](const platform::MessageRequest& request) {
        asked.push_back(request.text);
        return answer;
    };
    open();
    // Q overwrote the first byte, so the expected copy is the original with that byte taken from
    // the grid.
    Bytes expected = original;
    expected[0] = Grid().ReadByte(0);
    WriteFile(dir_ / "new.bin", Bytes(100, 0x66));
    // A rename gives the name to another file. The document still has the old one open, and its
    // bytes stay readable until it is closed.
    std::filesystem::rename(dir_ / "new.bin", dir_ / "doc.bin");
    saveAs();
    for (const QString& text : asked) // at most told, as the watch tells, that the file changed
        EXPECT_FALSE(text.contains(QStringLiteral("Всё равно"))) << text.toStdString();
    EXPECT_EQ(ReadFile(dir_ / "copy.bin"), expected);
}

// Other tests call FormActivate() to trigger the check; this one does not, so the notice has to
// come from the system watching the file.
TEST_F(MainWindowTest, AChangeByAnotherProgramIsToldWhileTheWindowStaysActive) {
    Load("doc.bin", Bytes(100, 0x11));
    form_->ffnen1Click(); // nothing chosen: the document stays
    dialogs_.files.push_back(Path("doc.bin"));
    form_->ffnen1Click();
    Settle();
    std::vector<QString> asked;
    // Installed before the write below, since the notice may arrive at any time the event loop
    // runs after it.
    dialogs_.onMessage = [&](const platform::MessageRequest& request) {
        asked.push_back(request.text);
        return MessageAnswer::No;
    };
    WriteFile(dir_ / "doc.bin", Bytes(50, 0x22));
    // No activation: the system tells of the change.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !asked.empty(); }, 5000));
    // One write may cause several notifications, but the user is to be asked once.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Файл изменён другой программой. Загрузить заново?");
}

TEST_F(MainWindowTest, ARewriteThatPutsTheTimeBackIsNoticed) {
    WriteFile(dir_ / "doc.bin", Bytes(100, 0x11));
    dialogs_.files.push_back(Path("doc.bin"));
    form_->ffnen1Click();
    Settle();
    struct stat before {};
    ASSERT_EQ(::stat((dir_ / "doc.bin").c_str(), &before), 0);
    // Rewritten in place, the same size, the modification time put back (as `touch -r`,
    // `cp -p`, `rsync -t` do): only the change time tells, once the clock has moved on.
    struct stat after {};
    // The kernel sets the change time itself and utimensat() cannot put it back, but its clock
    // moves in steps. The rewrite is repeated every 2 ms until the change time differs from the
    // first one; otherwise there would be nothing to notice.
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        WriteFile(dir_ / "doc.bin", Bytes(100, 0x22));
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir_ / "doc.bin").c_str(), times, 0), 0);
        ASSERT_EQ(::stat((dir_ / "doc.bin").c_str(), &after), 0);
    } while (after.st_ctim.tv_sec == before.st_ctim.tv_sec &&
             after.st_ctim.tv_nsec == before.st_ctim.tv_nsec);
    // Confirms the setup: size and modification time match the old file, so the question below can
    // rest on the change time alone.
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    std::vector<QString> asked;
    dialogs_.onMessage = [&](const platform::MessageRequest& request) {
        asked.push_back(request.text);
        return MessageAnswer::No;
    };
    form_->FormActivate();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Файл изменён другой программой. Загрузить заново?");
    // And a save over it asks first.
    Key(Qt::Key_A);
    form_->Speichern1Click();
    // The second question comes from the save. No is the standing answer, so the other program's
    // bytes stay on disk.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(ReadFile(dir_ / "doc.bin"), Bytes(100, 0x22));
}

TEST_F(MainWindowTest, EscMeantForAProgressWindowThatJustClosedKeepsTheProgramOpen) {
    Load("doc.bin", Bytes(100, 0x11));
    // A search that ends once its progress window has shown, as the user presses Esc.
    std::atomic<bool> shown{false};
    dialogs_.onWorkProgress = [&](int) {
        shown = true;
        return true;
    };
    // The work ends by itself soon after the progress window has reported once, so Run() returns
    // true: finished, not stopped.
    EXPECT_TRUE(Grid().Runner().Run(
        bytegrid::WorkKind::Searching, dir_ / "doc.bin", [&](bytegrid::WorkControl& control) {
            while (!shown) {
                control.Step(1, 2);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }));
    ASSERT_EQ(dialogs_.workProgress.size(), 1u);
    // Sent right after the progress window closed, within the grace time in which Esc is
    // swallowed.
    Key(Qt::Key_Escape);
    EXPECT_TRUE(form_->isVisible()) << "the Esc was meant for the progress window";
    // Later, Esc closes as ever.
    std::this_thread::sleep_for(KeyFence::EscapeGrace);
    // The whole grace time has passed, so the same key now closes the window; the document is
    // unmodified and no question is due.
    Key(Qt::Key_Escape);
    EXPECT_FALSE(form_->isVisible());
}

TEST_F(MainWindowTest, AStoppedSaveSaysNothingAndKeepsTheDocument) {
    const QString doc = Load("doc.bin", Bytes{1, 2, 3});
    StoppingRunner stopping;
    Grid().SetWorkRunner(&stopping);
    // Makes the runner stop the work, as a user cancelling would; setting it to 0 further down
    // lets the save run through.
    stopping.stopAt = 1;
    EXPECT_EQ(form_->windowTitle(), "Редактируемый файл - [" + doc + "]");

    Key(Qt::Key_7);
    const Bytes edited{0x71, 2, 3};
    form_->Speichern1Click();
    EXPECT_TRUE(Grid().Modified());
    EXPECT_EQ(ReadFile(dir_ / "doc.bin"), (Bytes{1, 2, 3}));
    // A stopped save must leave no trace, so no backup may appear beside the untouched file
    // either.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "doc.bak"));
    EXPECT_TRUE(dialogs_.messages.empty());
    // Exactly one piece of work was started: the stop did not lead to a second try.
    EXPECT_EQ(stopping.kinds, (std::vector{bytegrid::WorkKind::Saving}));

    stopping.stopAt = 0;
    form_->Speichern1Click();
    // The edit survived the stopped save and can still be stored: 7 typed over 0x01 gives 0x71.
    EXPECT_EQ(ReadFile(dir_ / "doc.bin"), edited);
}

TEST_F(MainWindowTest, ATerminationSignalStopsASaveAndLeavesTheOldFile) {
    platform::TerminationSignals terminations;
    QObject::connect(&terminations, &platform::TerminationSignals::Received, form_.get(),
                     [this] { form_->CloseWithoutQuestions(); });
    const QString doc = Load("doc.bin", Bytes{1, 2, 3});
    Key(Qt::Key_7);
    // Wraps the grid's own runner, so it has to be made before it takes that runner's place.
    HeldRunner held(Grid().Runner()); // the disk is slow: the save runs until stopped
    Grid().SetWorkRunner(&held);
    bool raised = false;
    dialogs_.onWorkProgress = [&](int) {
        // std::exchange returns the old value and sets the flag, so the signal is raised at the
        // first progress report and not at later ones.
        if (!std::exchange(raised, true))
            ::raise(SIGTERM);
        return true;
    };
    // The save is stopped from within its own progress, so this call returns only after the signal
    // has been dealt with.
    form_->Speichern1Click();
    Settle();
    ASSERT_EQ(dialogs_.workProgress.size(), 1U);
    EXPECT_EQ(dialogs_.workProgress[0].first, "Запись файла");
    EXPECT_EQ(dialogs_.workProgress[0].second, doc);
    EXPECT_FALSE(form_->isVisible());
    EXPECT_TRUE(dialogs_.messages.empty());
    EXPECT_EQ(ReadFile(dir_ / "doc.bin"), (Bytes{1, 2, 3}));
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path()))
        files.push_back(entry.path().filename().string());
    // The window is closed but not yet destroyed, so the working copy still counts; a third file
    // would be a partly written save.
    EXPECT_EQ(files.size(), 2U) << "the document and the working copy, nothing half-written";
}

TEST_F(MainWindowTest, ADeletionMovesNoDataAndAsksNothing) {
    constexpr std::size_t MiB = std::size_t{1} << 20;
    // Large enough that moving 3 MiB down by one byte would be real work with a progress report.
    const Bytes bytes = RandomBytes(3 * MiB, 5);
    Load("doc.bin", bytes);
    Key(Qt::Key_Delete, Qt::ControlModifier); // the first byte: everything after it follows
    EXPECT_TRUE(dialogs_.workProgress.empty()) << "no progress, nothing to cancel";
    EXPECT_EQ(Grid().DataSize(), static_cast<std::int64_t>(bytes.size()) - 1);
    EXPECT_EQ(Grid().ReadByte(0), bytes[1]);
    // Undo has to give back the very same bytes and also the unmodified state, since the document
    // equals its file again.
    Grid().Undo();
    std::int64_t count = Grid().DataSize();
    EXPECT_EQ(Grid().BufferFromFile(0, count), bytes);
    EXPECT_FALSE(Grid().Modified());
}

TEST_F(MainWindowTest, SavingInPlaceIsAViewSettingAndACutShortOneIsOfferedBackOnOpen) {
    QAction* item = form_->Menus().Item("SaveInPlace1");
    form_->Menus().OpenMenusOf(item);
    EXPECT_FALSE(item->isChecked()) << "off by default";
    EXPECT_TRUE(item->toolTip().contains(QStringLiteral("резервная копия")));
    item->trigger();
    // The check mark is brought up to date when the menu opens, so the menu is opened again after
    // the change.
    form_->Menus().OpenMenusOf(item);
    EXPECT_TRUE(item->isChecked());
    const std::filesystem::path file = dir_ / "doc.bin";
    const Bytes original(100, 0x11);
    Load("doc.bin", original);
    Key(Qt::Key_A);
    Key(Qt::Key_F2);
    EXPECT_EQ(ReadFile(file)[0], 0xA1);
    // In contrast to the normal save, which left a .bak file in the test of F2.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "doc.bak")) << "no backup in place";
    EXPECT_TRUE(dialogs_.messages.empty());

    // A save killed between the journal and the data: Yes puts the file back before it opens,
    // No opens it as the save left it. Either way the journal is gone.
    const std::vector<RangeChange> changes = {{10, Bytes(5, 0x22)}, {50, Bytes(5, 0x33)}};
    Bytes halfSaved = original;
    // What such a save leaves: bytes 10 to 14 already have 0x22, while bytes 50 to 54 still have
    // the old 0x11.
    std::fill_n(halfSaved.begin() + 10, 5, 0x22);
    for (const auto& [answer, opened] :
         {std::pair{MessageAnswer::Yes, original}, std::pair{MessageAnswer::No, halfSaved}}) {
        WriteFile(file, original);
        KillInPlaceSave(file, changes, KilledAt::Data, 1);
        dialogs_.messages.clear();
        // The capture copies the value under the same name, because a structured binding could not
        // be captured directly before C++20.
        dialogs_.onMessage = [answer = answer](const platform::MessageRequest&) {
            return answer;
        };
        dialogs_.files.push_back(Path("doc.bin"));
        form_->ffnen1Click();
        Settle();
        ASSERT_EQ(dialogs_.messages.size(), 1u);
        EXPECT_EQ(dialogs_.messages[0].request.text,
                  "Найден журнал незавершённого сохранения. Восстановить файл?");
        EXPECT_EQ(dialogs_.messages[0].request.buttons, MessageButtons::YesNo);
        std::int64_t count = Grid().DataSize();
        // The grid and the file on disk are compared with the same bytes: restoring must happen on
        // disk and before the load, not just in the view.
        EXPECT_EQ(Grid().BufferFromFile(0, count), opened);
        EXPECT_EQ(ReadFile(file), opened);
        EXPECT_FALSE(std::filesystem::exists(bytegrid::JournalPath(file)));
    }

    // Killed while the journal was written: the file was never touched, and nobody is asked.
    KillInPlaceSave(file, changes, KilledAt::Journal);
    dialogs_.messages.clear();
    dialogs_.files.push_back(Path("doc.bin"));
    form_->ffnen1Click();
    Settle();
    EXPECT_TRUE(dialogs_.messages.empty());
    EXPECT_FALSE(std::filesystem::exists(bytegrid::JournalPath(file)));
}

TEST_F(MainWindowTest, WhileAChangedFileIsAskedAboutTheDocumentShowsWhatItRead) {
    // 300000 bytes make five pages, the last starting at 262144. Reading byte 1000 touches the
    // first page, while byte 299999 lies in the last.
    constexpr std::size_t Size = 300000; // pages of 64 KiB: the last ones never read below
    const Bytes bytes = RandomBytes(Size, 12);
    const auto open = [&](const std::string& name) {
        WriteFile(dir_ / name, bytes);
        dialogs_.files.push_back(Path(name));
        form_->ffnen1Click();
        Settle();
        // Not just a check: this read brings the first page into memory, which the second half of
        // the test relies on.
        ASSERT_EQ(Grid().ReadByte(1000), bytes[1000]);
    };
    open("doc.bin");
    dialogs_.onMessage = [](const platform::MessageRequest&) {
        return MessageAnswer::No;
    };

    // Replaced by a rename: the old file is still open, and every byte of it still reads.
    WriteFile(dir_ / "new.bin", Bytes(10, 0x77));
    std::filesystem::rename(dir_ / "new.bin", dir_ / "doc.bin");
    form_->FormActivate();
    Settle();
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    std::int64_t count = Grid().DataSize();
    // Includes pages not read before the rename, so they must come from the old file that is still
    // open.
    EXPECT_EQ(Grid().BufferFromFile(0, count), bytes);

    // Cut short in place and rewritten: what was read stays, past the new end reads nothing.
    open("cut.bin");
    dialogs_.messages.clear();
    {
        // Opened without O_TRUNC and changed through the descriptor, so it stays the same file the
        // document has open. The block closes it before the window looks.
        const platform::UniqueFd other(::open((dir_ / "cut.bin").c_str(), O_WRONLY | O_CLOEXEC));
        ASSERT_EQ(::ftruncate(other.Get(), 2000), 0);
        // Byte 1000 is now 0x77 on disk, so the check below can tell the remembered page from a
        // fresh read.
        ASSERT_TRUE(platform::WriteFullyAt(other.Get(), Bytes(2000, 0x77).data(), 2000, 0));
    }
    form_->FormActivate();
    Settle();
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(Grid().DataSize(), static_cast<std::int64_t>(Size)) << "No: the document stays";
    EXPECT_EQ(Grid().ReadByte(1000), bytes[1000]) << "as read before";
    // Offset 299999 is far beyond the new end at 2000 and its page was not read earlier, so the
    // grid has no value for it and returns 0.
    EXPECT_EQ(Grid().ReadByte(Size - 1), 0) << "never read, gone: nothing";
}
