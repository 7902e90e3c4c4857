#pragma once

// TFindForm: the dialog in which the user enters what to look for, as text or as hexadecimal
// code. Created once; its text, mode and check box stay from one use to the next.

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace platform {
class TRadioGroup;
}

class TFindForm : public QDialog {
    Q_OBJECT
public:
    explicit TFindForm(QWidget* parent = nullptr);

    [[nodiscard]] QString Text() const;
    [[nodiscard]] bool CodeChosen() const; // "Код" rather than "Строка"
    [[nodiscard]] bool CaseSensitive() const; // "Прописные и строчные буквы различать"

protected:
    // The dialog sees every key first: Enter accepts and Escape cancels from any control.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RadioGroup1Click();

    QLineEdit* Edit1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    platform::TRadioGroup* RadioGroup1 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
};
