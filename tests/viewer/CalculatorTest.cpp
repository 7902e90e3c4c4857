/*
 * Works the calculator window by clicking its buttons, choosing a number base and typing Escape,
 * then reads the display and the label of the pending operator. Helpers find the controls by
 * caption or object name, so the tests depend on those as much as on the arithmetic. The first
 * operand and the operator live in the window between presses, and several tests check how long
 * they last: through a base change, a refused division, and hiding and showing again. Message
 * boxes go to scripted dialogs, which record them for the tests.
 */
#include "Byteviss.h"
#include "ScriptedPlatform.h"
#include "TRadioGroup.h"
#include "calch.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// The calculator is built anew for each test and starts in hexadecimal with "0" on the display.
class CalculatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        calc_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&calc_));
    }

    QPushButton* Button(const QString& caption) const {
        // The caption must match exactly, and the first match wins. A caption that is not there is
        // recorded as a test failure.
        for (QPushButton* button : calc_.findChildren<QPushButton*>()) {
            if (button->text() == caption)
                return button;
        }
        ADD_FAILURE() << "no button " << caption.toStdString();
        return nullptr;
    }
    // Clicks the buttons named by the captions in turn ("Сброс" and the like as single words).
    void Press(const QStringList& captions) {
        for (const QString& caption : captions)
            QTest::mouseClick(Button(caption), Qt::LeftButton);
    }
    // Items stand in the order hexadecimal, octal, binary, decimal, counted from 0; the click goes
    // through the same path as a user's choice.
    void ChooseBase(int item) {
        calc_.findChild<platform::TRadioGroup*>("RadioGroup1")->Button(item)->click();
    }
    QString Display() const { return calc_.Display()->text(); }
    QString Pending() const { return calc_.findChild<QLabel*>("Panel1")->text(); }

    // Must stay declared before calc_, which takes it in its initialiser; members are built in
    // this order and destroyed in reverse.
    ScriptedDialogs dialogs_;
    THexCalc calc_{dialogs_};
};

} // namespace

TEST_F(CalculatorTest, WindowAndControls) {
    EXPECT_EQ(calc_.windowTitle(), "Калькулятор Hex, Oct, Bin, Dec форматов");
    EXPECT_EQ(calc_.size(), QSize(348, 277));
    EXPECT_EQ(calc_.minimumSize(), calc_.maximumSize()) << "a fixed dialog size";
    EXPECT_EQ(Button("1")->geometry(), QRect(8, 120, 49, 25));
    EXPECT_EQ(Button("F")->geometry(), QRect(200, 216, 49, 25));
    EXPECT_EQ(Button("=")->geometry(), QRect(264, 248, 73, 25));
    EXPECT_EQ(calc_.findChild<QPushButton*>("Button9")->text(), "A");
    EXPECT_FALSE(calc_.findChild<TBytevis*>("Bytevis2")->isVisible());
    EXPECT_EQ(Display(), "0");
    EXPECT_TRUE(calc_.NewNumber());
}

TEST_F(CalculatorTest, Arithmetic) {
    struct Case {
        QStringList presses;
        QString display;
    };
    // The operands are hexadecimal: 3 * 4 shows C, and 10000 * 10000 is 2^32, which wraps to 0 in
    // 32 bits. A negative difference shows 0, and division drops the remainder. A second + in a
    // row does not add again. After a calculation a digit starts a new number, but "=" with
    // nothing pending leaves the number open, so 4 = 5 gives 45.
    const Case cases[] = {
        {{"1", "+", "2", "="}, "3"},
        {{"1", "+", "2", "=", "*", "4", "="}, "C"},
        {{"3", "-", "5", "="}, "0"},
        {{"7", "/", "2", "="}, "3"},
        {{"2", "+", "+", "3", "="}, "5"},
        {{"1", "0", "0", "0", "0", "*", "1", "0", "0", "0", "0", "="}, "0"},
        {{"0", "0"}, "0"},
        {{"4", "=", "5"}, "45"},
        {{"1", "+", "2", "=", "7"}, "7"},
    };
    for (const Case& c : cases) {
        // One calculator serves all the cases, so the reset key has to clear the number and
        // operator left by the case before.
        Press({"Сброс"});
        Press(c.presses);
        EXPECT_EQ(Display(), c.display) << c.presses.join(' ').toStdString();
    }
}

TEST_F(CalculatorTest, LongFirstOperandsKeepEveryDigit) {
    struct Case {
        int base; // item of the radio group
        QStringList presses;
        QString display;
    };
    // Each first operand has nine digits, and a lost digit would show in the sum: octal 777777777
    // + 1 carries through every place to 1000000000.
    const Case cases[] = {
        {3, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "+", "1", "="}, "123456790"},
        {2, {"1", "0", "0", "0", "0", "0", "0", "0", "0", "+", "1", "="}, "100000001"},
        {1, {"7", "7", "7", "7", "7", "7", "7", "7", "7", "+", "1", "="}, "1000000000"},
    };
    for (const Case& c : cases) {
        Press({"Сброс"});
        ChooseBase(c.base);
        Press(c.presses);
        EXPECT_EQ(Display(), c.display) << c.presses.join(' ').toStdString();
    }
    // A base change with an operand pending converts the whole operand.
    Press({"Сброс"});
    ChooseBase(3);
    // 300 is 100101100 in binary, so adding 1 after the change of base must show 100101101.
    Press({"3", "0", "0", "+"});
    ChooseBase(2);
    Press({"1", "="});
    EXPECT_EQ(Display(), "100101101");
}

TEST_F(CalculatorTest, TheRadioGroupShowsItsCaptionAndWholeButtons) {
    const auto* group = calc_.findChild<platform::TRadioGroup*>("RadioGroup1");
    // initFrom takes over only the widget's general state. The title and the parts wanted have to
    // be filled in by hand, or the style would work out the rectangles for a box without a
    // caption.
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = group->title();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    const QRect frame = group->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                       QStyle::SC_GroupBoxFrame, group);
    const QRect label = group->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                       QStyle::SC_GroupBoxLabel, group);
    EXPECT_TRUE(group->rect().contains(label)) << "the caption is not cut";
    for (int i = 0; i < 4; ++i) {
        const QRadioButton* button = group->Button(i);
        const QRect place = button->geometry();
        EXPECT_GE(place.height(), button->sizeHint().height()) << i;
        EXPECT_GE(place.top(), label.bottom()) << "below the caption: " << i;
        // A button's geometry is in the coordinates of the group, as the style's rectangles are,
        // so they can be compared directly.
        EXPECT_TRUE(frame.contains(place)) << "inside the frame: " << i;
    }
    EXPECT_LE(group->geometry().bottom(), Button("1")->geometry().top()) << "above the keys";
    EXPECT_GE(group->geometry().top(), calc_.Display()->geometry().bottom()) << "below the display";
}

TEST_F(CalculatorTest, DivisionByZeroLeavesEverything) {
    // The refused division keeps the 7 and the operator and sets the display to take a new
    // divisor, so 2 and "=" then finish 7 / 2 as 3.
    Press({"7", "/", "0", "="});
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].request.text, "На ноль делить нельзя !!!");
    EXPECT_EQ(dialogs_.messages[0].request.icon, platform::MessageIcon::Error);
    EXPECT_EQ(dialogs_.messages[0].owner, &calc_);
    EXPECT_EQ(Pending(), "/");
    EXPECT_EQ(Display(), "0");
    Press({"2", "="});
    EXPECT_EQ(Display(), "3");
    EXPECT_EQ(Pending(), "");
}

TEST_F(CalculatorTest, WrappedDisplayGivesAZeroOperand) {
    // The text reads as -1 in a signed 32-bit number. The calculator takes such an operand as 0,
    // so the sum is 5, not 4.
    calc_.Display()->setText("FFFFFFFF");
    Press({"+", "5", "="});
    EXPECT_EQ(Display(), "5");
}

TEST_F(CalculatorTest, BasesEnableTheirDigits) {
    Press({"F", "F"});
    // FF becomes 255 in decimal and 11111111 in binary; the choice converts the display and also
    // decides which digit keys can be pressed.
    ChooseBase(3);
    EXPECT_EQ(Display(), "255");
    for (const char* digit : {"0", "5", "9"})
        EXPECT_TRUE(Button(digit)->isEnabled()) << digit;
    for (const char* digit : {"A", "F"})
        EXPECT_FALSE(Button(digit)->isEnabled()) << digit;
    ChooseBase(2);
    EXPECT_EQ(Display(), "11111111");
    EXPECT_TRUE(Button("1")->isEnabled());
    EXPECT_FALSE(Button("2")->isEnabled());

    Press({"Сброс"});
    ChooseBase(0);
    // The pending 5 was entered in hexadecimal and the second operand, 11, in binary: 5 + 3 is 8,
    // shown as 1000.
    Press({"5", "+"});
    ChooseBase(2);
    Press({"1", "1", "="});
    EXPECT_EQ(Display(), "1000");
}

TEST_F(CalculatorTest, ResetAndEscapeAndStateAcrossOpenings) {
    Press({"6", "*"});
    Press({"Сброс"});
    EXPECT_EQ(Pending(), "");
    // With the operator cleared, "=" has nothing to work out. A 6 * left behind would not show in
    // the display alone, so the label is checked as well.
    Press({"="});
    EXPECT_EQ(Display(), "0");

    Press({"9", "+"});
    calc_.Display()->setFocus();
    // Escape hides the window without resetting it, so the 9 and the + are still there when it is
    // shown again.
    QTest::keyClick(calc_.Display(), Qt::Key_Escape);
    EXPECT_FALSE(calc_.isVisible());
    calc_.Display()->SetValue(0x20); // the main window hands over its number
    calc_.show();
    EXPECT_EQ(Pending(), "+");
    // 9 + 20 in hexadecimal is 29: the number set from outside serves as the second operand.
    Press({"="});
    EXPECT_EQ(Display(), "29");
}
