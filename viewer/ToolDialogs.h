#pragma once

// The dialogs of the editor's tools: checksums of a range, a fill pattern, and what to replace
// with what. Each only asks and shows; the work is done by the tools behind them.

#include "Checksums.h"

#include <QDialog>
#include <array>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// "Контрольные суммы": which checksums, each shown in a box it can be copied from.
class TChecksumsDialog : public QDialog {
    Q_OBJECT
public:
    explicit TChecksumsDialog(QWidget* parent = nullptr);

    // Computes the chosen checksums; nothing when the user stopped it.
    std::function<std::optional<bytegrid::ChecksumValues>(bytegrid::ChecksumChoice)> compute;

    void SetRangeText(const QString& text);
    [[nodiscard]] bytegrid::ChecksumChoice Choice() const;
    void SetChoice(bytegrid::ChecksumChoice choice);
    // Computes and shows the chosen checksums (the others' boxes are emptied).
    void Compute();
    void ClearValues();
    [[nodiscard]] QString Value(bytegrid::ChecksumKind kind) const;
    // Puts a checksum on the clipboard.
    void Copy(bytegrid::ChecksumKind kind) const;

private:
    QLabel* range_ = nullptr;
    std::array<QCheckBox*, bytegrid::ChecksumKindCount> chosen_{};
    std::array<QLineEdit*, bytegrid::ChecksumKindCount> values_{};
};

// "Заполнить": a pattern given as hexadecimal code or as text.
class TFillDialog : public QDialog {
    Q_OBJECT
public:
    explicit TFillDialog(QWidget* parent = nullptr);

    [[nodiscard]] QString Pattern() const;
    [[nodiscard]] bool CodeChosen() const;
    void SetPattern(const QString& pattern, bool code);

private:
    QLineEdit* pattern_ = nullptr;
    QRadioButton* code_ = nullptr;
    QRadioButton* text_ = nullptr;
};

// "Заменить": what to find, what to put there, as text or code, the next match or all of them.
class TReplaceDialog : public QDialog {
    Q_OBJECT
public:
    // The dialog's results beside Rejected.
    enum Result { ReplaceNext = 2, ReplaceAll = 3 };

    explicit TReplaceDialog(QWidget* parent = nullptr);

    [[nodiscard]] QString FindText() const;
    [[nodiscard]] QString ReplaceText() const;
    [[nodiscard]] bool CodeChosen() const;
    [[nodiscard]] bool CaseSensitive() const;
    void Set(const QString& find, const QString& replace, bool code, bool caseSensitive);

private:
    QLineEdit* find_ = nullptr;
    QLineEdit* replace_ = nullptr;
    QRadioButton* code_ = nullptr;
    QRadioButton* text_ = nullptr;
    QCheckBox* case_ = nullptr;
};
