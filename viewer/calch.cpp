/*
 * Builds and runs a calculator dialog that works as a small state machine over its own widgets.
 * Bytevis1 is the display and second operand, the hidden Bytevis2 keeps the first operand, and the
 * text of Panel1 is the pending operator, empty when there is none. Digits extend the display, an
 * operator moves the value aside, and "=" combines the two and writes the result back. NewNumber_
 * tells DigitClick whether the next digit replaces the display or extends it.
 */
#include "calch.h"

#include "Byteviss.h"
#include "Dialogs.h"
#include "Fonts.h"
#include "TRadioGroup.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Button numbers 1 … 16 and their digits: columns of the grid go 1-2-3-13, 4-5-6-14, …
struct DigitPlace {
    char digit;
    int x, y;
};
// Entry i belongs to button i + 1 and to digitButtons_[i]; RadioGroup1Click relies on that shared
// order. Entry 3, for example, is the digit 2 on Button4.
constexpr DigitPlace DigitPlaces[16] = {
    {'1', 8, 120},   {'5', 8, 152},   {'9', 8, 184},   {'2', 72, 120},
    {'6', 72, 152},  {'0', 72, 184},  {'3', 136, 120}, {'7', 136, 152},
    {'A', 136, 184}, {'4', 200, 120}, {'8', 200, 152}, {'B', 200, 184},
    {'C', 8, 216},   {'D', 72, 216},  {'E', 136, 216}, {'F', 200, 216},
};

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption,
                        const QRect& place) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(place);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter would then click
    // one of them.
    button->setAutoDefault(false);
    return button;
}

// Expects '0' to '9' or a capital 'A' to 'F': '7' gives 7 and 'C' gives 12. The test works because
// the digits come before the letters in the character set.
int DigitValue(char digit) {
    return digit <= '9' ? digit - '0' : digit - 'A' + 10;
}

} // namespace

THexCalc::THexCalc(platform::Dialogs& dialogs, QWidget* parent)
    : QDialog(parent)
    , dialogs_(dialogs) {
    setObjectName(QStringLiteral("HexCalc"));
    setWindowTitle(
        QCoreApplication::translate("THexCalc", "Калькулятор Hex, Oct, Bin, Dec форматов"));
    setFont(platform::NamedFont(QStringLiteral("MS Sans Serif"), 8));
    setFixedSize(348, 277);
    move(381, 238);

    Bytevis1 = new TBytevis(this);
    Bytevis1->setObjectName(QStringLiteral("Bytevis1"));
    Bytevis1->setGeometry(8, 8, 289, 21);
    Bytevis1->installEventFilter(this); // the window sees every key first

    RadioGroup1 = new platform::TRadioGroup(
        QCoreApplication::translate("THexCalc", "Формат представления числа"), this, 4);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    // Taller than the 33 pixels of a group whose caption sits on its frame line: here the caption
    // takes a line of its own above the buttons. The group grows upwards into the free space
    // under the display and keeps its bottom line.
    RadioGroup1->setGeometry(8, 40, 329, 49);
    RadioGroup1->layout()->setContentsMargins(6, 2, 6, 4);
    RadioGroup1->SetItems({QStringLiteral("Hex"), QStringLiteral("Oct"), QStringLiteral("Bin"),
                           QStringLiteral("Dec")});
    // Click is connected at the end of the constructor, so RadioGroup1Click does not run here,
    // before the digit buttons exist. They start enabled, as Hex needs.
    RadioGroup1->SetItemIndex(0);

    for (int i = 0; i < 16; ++i) {
        const DigitPlace& place = DigitPlaces[i];
        const std::string name = "Button" + std::to_string(i + 1);
        digitButtons_[static_cast<std::size_t>(i)] = MakeButton(
            this, name.c_str(), QString(QLatin1Char(place.digit)), {place.x, place.y, 49, 25});
        connect(digitButtons_[static_cast<std::size_t>(i)], &QPushButton::clicked, this,
                [this, digit = place.digit] { DigitClick(digit); });
    }
    const QString signs[4] = {QStringLiteral("+"), QStringLiteral("-"), QStringLiteral("*"),
                              QStringLiteral("/")};
    for (int i = 0; i < 4; ++i) {
        const std::string name = "Button" + std::to_string(17 + i);
        QPushButton* button = MakeButton(this, name.c_str(), signs[i], {264, 120 + 32 * i, 75, 25});
        connect(button, &QPushButton::clicked, this,
                [this, sign = signs[i]] { OperatorClick(sign); });
    }
    connect(MakeButton(this, "Button21", QCoreApplication::translate("THexCalc", "Сброс"),
                       {136, 248, 121, 25}),
            &QPushButton::clicked, this, &THexCalc::Button21Click);
    connect(MakeButton(this, "Button22", QStringLiteral("="), {264, 248, 73, 25}),
            &QPushButton::clicked, this, &THexCalc::Button22Click);
    connect(MakeButton(this, "Button23", QCoreApplication::translate("THexCalc", "Закрыть"),
                       {8, 248, 113, 25}),
            &QPushButton::clicked, this, &QDialog::reject);

    Panel1 = new QLabel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(312, 6, 25, 25);
    Panel1->setAlignment(Qt::AlignCenter);
    QFont panelFont = platform::NamedFont(QStringLiteral("MS Sans Serif"), 12);
    panelFont.setBold(true);
    Panel1->setFont(panelFont);

    // Never shown: it stores the first operand while an operator is pending.
    Bytevis2 = new TBytevis(this);
    Bytevis2->setObjectName(QStringLiteral("Bytevis2"));
    Bytevis2->setGeometry(8, 8, 257, 21);
    Bytevis2->SetMaxLength(8);
    Bytevis2->SetMaxValue(268435455);
    Bytevis2->hide();

    connect(RadioGroup1, &platform::TRadioGroup::Click, this, &THexCalc::RadioGroup1Click);
    FormCreate();
}

void THexCalc::FormCreate() {
    NewNumber_ = true;
}

// The filter is installed on the display alone. Escape pressed there closes the dialog before the
// display can handle the key; other events pass through.
bool THexCalc::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        reject();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Appends as text, so the digit is read in the current base. A display of "7" and a click on 5
// give "75", while "0" or a finished number is replaced by "5".
void THexCalc::DigitClick(char digit) {
    if (Bytevis1->text() == QLatin1String("0") || NewNumber_)
        Bytevis1->clear();
    Bytevis1->setText(Bytevis1->text() + QLatin1Char(digit));
    NewNumber_ = false;
}

// While an operator is pending, another one is ignored: after 5 + a click on * leaves the + in
// place until "=" or a reset.
void THexCalc::OperatorClick(const QString& sign) {
    if (!Panel1->text().isEmpty())
        return;
    // The display keeps showing the first operand; NewNumber_ makes the next digit replace it.
    Bytevis2->SetValue(Bytevis1->Value());
    Panel1->setText(sign);
    NewNumber_ = true;
}

// Applies the pending operator with Bytevis2 on the left and the display on the right. For 5 - 7
// the unsigned difference is 0xFFFFFFFE, which becomes -2 as a signed result.
void THexCalc::Button22Click() {
    const QString sign = Panel1->text();
    if (sign.isEmpty())
        return;
    // Wrapping 32-bit arithmetic, done unsigned so that overflow is defined.
    const auto a = static_cast<std::uint32_t>(Bytevis2->Value());
    const auto b = static_cast<std::uint32_t>(Bytevis1->Value());
    std::int32_t result = 0;
    if (sign == QLatin1String("+")) {
        result = static_cast<std::int32_t>(a + b);
    } else if (sign == QLatin1String("-")) {
        result = static_cast<std::int32_t>(a - b);
    } else if (sign == QLatin1String("*")) {
        result = static_cast<std::int32_t>(a * b);
    } else {
        // Returning here keeps the operator and the first operand, so the user can type another
        // divisor and press "=" again.
        if (b == 0) {
            dialogs_.ShowMessage(
                this, {QCoreApplication::translate("THexCalc", "На ноль делить нельзя !!!"),
                       QString(), platform::MessageIcon::Error, platform::MessageButtons::Ok});
            return;
        }
        result = static_cast<std::int32_t>(a) / static_cast<std::int32_t>(b);
    }
    // The result stays in the display, so a following operator takes it as the first operand,
    // while a digit starts a new number.
    Bytevis1->SetValue(result);
    Panel1->clear();
    NewNumber_ = true;
}

// Clears both operands and the operator but keeps the base. NewNumber_ needs no change, as
// DigitClick replaces a "0" anyway.
void THexCalc::Button21Click() {
    Bytevis1->setText(QStringLiteral("0"));
    Bytevis2->setText(QStringLiteral("0"));
    Panel1->clear();
}

// Switches both operands together, so the stored one follows the display. Bases must keep the
// order of the captions given to SetItems.
void THexCalc::RadioGroup1Click() {
    static constexpr TEditBase Bases[4] = {ebHex, ebOct, ebBin, ebDec};
    const int item = RadioGroup1->ItemIndex();
    // An index outside the table, such as -1 for no choice, changes nothing.
    if (item < 0 || item > 3)
        return;
    const TEditBase base = Bases[item];
    Bytevis1->SetNumBase(base);
    Bytevis2->SetNumBase(base);
    const int radix = radix::Radix(base);
    // Leaves just the digits valid in the base: with a radix of 8, the button 7 stays enabled and
    // 8 to F are disabled.
    for (int i = 0; i < 16; ++i)
        digitButtons_[static_cast<std::size_t>(i)]->setEnabled(DigitValue(DigitPlaces[i].digit) <
                                                               radix);
}
