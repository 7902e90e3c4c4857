#include "Byteviss.h"
#include "ScriptedPlatform.h"
#include "TRadioGroup.h"
#include "calch.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

class CalculatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        calc_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&calc_));
    }

    QPushButton* Button(const QString& caption) const {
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
    void ChooseBase(int item) {
        calc_.findChild<platform::TRadioGroup*>("RadioGroup1")->Button(item)->click();
    }
    QString Display() const { return calc_.Display()->text(); }
    QString Pending() const { return calc_.findChild<QLabel*>("Panel1")->text(); }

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
        Press({"Сброс"});
        Press(c.presses);
        EXPECT_EQ(Display(), c.display) << c.presses.join(' ').toStdString();
    }
}

TEST_F(CalculatorTest, DivisionByZeroLeavesEverything) {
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
    calc_.Display()->setText("FFFFFFFF");
    Press({"+", "5", "="});
    EXPECT_EQ(Display(), "5");
}

TEST_F(CalculatorTest, BasesEnableTheirDigits) {
    Press({"F", "F"});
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
    Press({"5", "+"});
    ChooseBase(2);
    Press({"1", "1", "="});
    EXPECT_EQ(Display(), "1000");
}

TEST_F(CalculatorTest, ResetAndEscapeAndStateAcrossOpenings) {
    Press({"6", "*"});
    Press({"Сброс"});
    EXPECT_EQ(Pending(), "");
    Press({"="});
    EXPECT_EQ(Display(), "0");

    Press({"9", "+"});
    calc_.Display()->setFocus();
    QTest::keyClick(calc_.Display(), Qt::Key_Escape);
    EXPECT_FALSE(calc_.isVisible());
    calc_.Display()->SetValue(0x20); // the main window hands over its number
    calc_.show();
    EXPECT_EQ(Pending(), "+");
    Press({"="});
    EXPECT_EQ(Display(), "29");
}
