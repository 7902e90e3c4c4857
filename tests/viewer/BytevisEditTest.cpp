/*
 * Drives a number edit in a shown window with key events, clipboard operations and direct setters,
 * and checks its text and value after each. A fixture builds the edit beside a plain line edit,
 * which exists to take the focus away, because tidying of the text happens on leaving. The tests
 * go from normalising and base changes to the filter on typed keys, and then to the range check.
 * With validation on, an editing step is judged by the text it would leave behind, whether it
 * comes from a key, the clipboard or the context menu.
 */
#include "Byteviss.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Each test gets a fresh window and edit, so base, limits and validation set in one test do not
// reach the next.
class BytevisEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_.resize(300, 80);
        // Both edits are children of window_, which deletes them; the plain pointers here own
        // nothing. They are made before show() so that they appear with the window.
        edit_ = new TBytevis(&window_);
        other_ = new QLineEdit(&window_);
        other_->move(0, 40);
        window_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
        edit_->setFocus();
    }
    // Focus to the edit and away again.
    void Leave() {
        // Focus is set on the edit first, so that the second call is a real loss of focus even
        // when the edit did not have it.
        edit_->setFocus();
        other_->setFocus();
    }
    void TypeText(const char* keys) { QTest::keyClicks(edit_, QString::fromLatin1(keys)); }

    QWidget window_;
    TBytevis* edit_ = nullptr;
    QLineEdit* other_ = nullptr;
};

} // namespace

TEST_F(BytevisEditTest, NewControlAndNormalisingOnLeave) {
    EXPECT_EQ(edit_->text(), "0");
    EXPECT_EQ(edit_->Value(), 0);
    // An empty text already reads as 0, but the "0" is written into the edit only when the focus
    // leaves.
    edit_->setText("");
    EXPECT_EQ(edit_->Value(), 0);
    Leave();
    EXPECT_EQ(edit_->text(), "0");

    edit_->SetNumBase(ebDec);
    edit_->setText("007");
    Leave();
    EXPECT_EQ(edit_->text(), "7");

    edit_->SetNumBase(ebHex);
    // FFFFFFFF is 4294967295, which wraps to -1 in a signed 32-bit number. The base change then
    // writes 0, not "-1" or "4294967295".
    edit_->setText("FFFFFFFF");
    EXPECT_EQ(edit_->Value(), -1);
    edit_->SetNumBase(ebDec);
    EXPECT_EQ(edit_->text(), "0") << "a wrapped reading is written back as 0";

    // Negative limits and values are both raised to 0: the minimum of -5 reads back as 0, and
    // setting -1 shows "0".
    edit_->SetMinValue(-5);
    EXPECT_EQ(edit_->MinValue(), 0);
    edit_->SetValue(-1);
    EXPECT_EQ(edit_->text(), "0");
}

TEST_F(BytevisEditTest, BaseChangesConvertTheNumber) {
    // No base is set first, so this also shows that a new control reads hexadecimal: FF is 255,
    // 11111111 in binary and 377 in octal.
    edit_->setText("FF");
    edit_->SetNumBase(ebDec);
    EXPECT_EQ(edit_->text(), "255");
    edit_->SetNumBase(ebBin);
    EXPECT_EQ(edit_->text(), "11111111");
    edit_->SetNumBase(ebOct);
    EXPECT_EQ(edit_->text(), "377");
}

TEST_F(BytevisEditTest, TypingIsFiltered) {
    // Selecting the "0" lets the first accepted key replace it. Of a1g9z, g and z are no hex
    // digits and are dropped, which leaves A19.
    edit_->selectAll();
    TypeText("a1g9z");
    EXPECT_EQ(edit_->text(), "A19") << "lower-case hex letters go in upper case";
    edit_->SetNumBase(ebOct);
    edit_->setText("17");
    // The caret goes to the end so that an accepted 8 or 9 would show up as a longer text.
    edit_->end(false);
    TypeText("89");
    EXPECT_EQ(edit_->text(), "17");
    QTest::keyClick(edit_, Qt::Key_Return);
    QTest::keyClick(edit_, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(edit_->text(), "17") << "Enter and Ctrl+Z are dropped";

    edit_->SetNumBase(ebDec);
    edit_->SetMaxValue(20);
    edit_->SetMinValue(10);
    edit_->SetValidate(true);
    edit_->setText("10");
    edit_->end(false);
    TypeText("5");
    EXPECT_EQ(edit_->text(), "10") << "105 is out of range";
    QTest::keyClick(edit_, Qt::Key_Backspace);
    EXPECT_EQ(edit_->text(), "10") << "1 is below the minimum";
    // The selected 0 is replaced by the 5, giving 15, which lies within 10 to 20. The check looks
    // at the result, not at the key.
    edit_->setSelection(1, 1);
    TypeText("5");
    EXPECT_EQ(edit_->text(), "15");
}

TEST_F(BytevisEditTest, ClipboardKeysAndTheContextMenu) {
    edit_->SetNumBase(ebDec);
    edit_->SetMaxValue(199);
    edit_->SetValidate(true);
    edit_->setText("1234"); // out of range as it stands; each operation is judged on its result
    QApplication::clipboard()->setText("9");
    // Selects "23", two characters from index 1. Pasting 9 over them gives 194, within the maximum
    // of 199, although 1234 was not.
    edit_->setSelection(1, 2);
    QTest::keyClick(edit_, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(edit_->text(), "194");

    edit_->setText("1234");
    edit_->setSelection(1, 2);
    QTest::keyClick(edit_, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(edit_, Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "23") << "copy always passes";
    // Cutting "23" out of 1234 leaves 14, which is in range as no minimum above it is set yet.
    QTest::keyClick(edit_, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(edit_->text(), "14");

    edit_->setText("1234");
    edit_->setCursorPosition(2);
    QTest::keyClick(edit_, Qt::Key_Delete);
    EXPECT_EQ(edit_->text(), "124");
    edit_->SetMinValue(100);
    edit_->setText("124");
    // The caret stands before the 2, so Delete would leave 14; with the minimum now 100, the key
    // is refused.
    edit_->setCursorPosition(1);
    QTest::keyClick(edit_, Qt::Key_Delete);
    EXPECT_EQ(edit_->text(), "124") << "14 is below the minimum";
    QTest::keyClick(edit_, Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(edit_->text(), "124") << "nor may Shift+Delete cut it there";
}

TEST_F(BytevisEditTest, ContextMenuFollowsTheSameRules) {
    edit_->SetNumBase(ebDec);
    edit_->SetMaxValue(50);
    edit_->SetValidate(true);
    edit_->setText("45");
    edit_->setSelection(1, 1);
    QApplication::clipboard()->setText("X");
    // The caller owns the menu, hence the unique_ptr. It is made after the selection and clipboard
    // are set, since the state of its actions depends on both.
    const std::unique_ptr<QMenu> shown(edit_->CreateCheckedContextMenu());
    // Guards against a loop that never meets the paste action and so would pass without checking
    // it.
    bool checked = false;
    for (QAction* action : shown->actions()) {
        if (action->objectName() == "edit-paste") {
            EXPECT_FALSE(action->isEnabled()) << "\"4X\" is no number";
            checked = true;
        }
        if (action->objectName() == "edit-cut") {
            EXPECT_TRUE(action->isEnabled()) << "\"4\" is in range";
        }
        EXPECT_NE(action->objectName(), "edit-undo") << "no undo past the checks";
    }
    EXPECT_TRUE(checked);
}
