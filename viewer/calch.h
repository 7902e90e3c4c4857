#pragma once

// THexCalc: a four-function integer calculator in hexadecimal, octal, binary or decimal. Created
// once; its display, pending operator, first operand and base survive from one opening to the
// next.

#include <QDialog>
#include <array>

class QLabel;
class QPushButton;
class TBytevis;

namespace platform {
class Dialogs;
class TRadioGroup;
} // namespace platform

class THexCalc : public QDialog {
    Q_OBJECT
public:
    explicit THexCalc(platform::Dialogs& dialogs, QWidget* parent = nullptr);

    // The display, which the main window writes and reads back.
    [[nodiscard]] TBytevis* Display() const { return Bytevis1; }
    [[nodiscard]] bool NewNumber() const { return NewNumber_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void DigitClick(char digit);
    void OperatorClick(const QString& sign);
    void RadioGroup1Click();
    void Button21Click(); // "Сброс"
    void Button22Click(); // "="

    platform::Dialogs& dialogs_;
    TBytevis* Bytevis1 = nullptr;
    platform::TRadioGroup* RadioGroup1 = nullptr;
    std::array<QPushButton*, 16> digitButtons_{}; // Button1 … Button16
    QLabel* Panel1 = nullptr;
    TBytevis* Bytevis2 = nullptr;
    bool NewNumber_ = true;
};
