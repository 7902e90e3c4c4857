#pragma once

// TBytevis: a one-line edit holding one non-negative whole number in base 16, 10, 8 or 2. Only
// keystrokes and clipboard operations that leave a valid digit string (and, with Validate, a
// number inside MinValue … MaxValue) get through; the text is normalised when the focus leaves.

#include "RadixNumber.h"

#include <QLineEdit>
#include <algorithm>

class QMenu;

class TBytevis : public QLineEdit {
    Q_OBJECT
public:
    explicit TBytevis(QWidget* parent = nullptr);

    [[nodiscard]] TEditBase NumBase() const { return rules_.base; }
    void SetNumBase(TEditBase base);
    [[nodiscard]] std::int32_t MinValue() const { return rules_.minValue; }
    void SetMinValue(std::int32_t value);
    [[nodiscard]] std::int32_t MaxValue() const { return rules_.maxValue; }
    void SetMaxValue(std::int32_t value);
    [[nodiscard]] bool Validate() const { return rules_.validate; }
    void SetValidate(bool value);
    // Read from the text each time; writing shows the clamped number.
    [[nodiscard]] std::int32_t Value() const;
    void SetValue(std::int32_t value);

    bool AutoSelect = true;
    // The most characters the user may type or paste; 0 for no limit. Unlike QLineEdit's own
    // limit, it never cuts a text the program sets.
    [[nodiscard]] int MaxLength() const { return maxLength_; }
    void SetMaxLength(int length) { maxLength_ = std::max(length, 0); }

    // The checks on the current text, selection and clipboard.
    [[nodiscard]] virtual bool IsValidChar(char key) const;
    [[nodiscard]] bool CanCopy() const { return radix::RadixRules::CanCopy(); }
    [[nodiscard]] bool CanPaste() const;
    [[nodiscard]] bool CanCut() const;
    [[nodiscard]] bool CanDelete() const;

    // The edit's standard menu with each action enabled only when the rules above allow it.
    [[nodiscard]] QMenu* CreateCheckedContextMenu();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    [[nodiscard]] radix::EditState State() const;
    void ReapplyValue() { SetValue(Value()); }

    // Whether replacing the selection with `count` characters stays within MaxLength.
    [[nodiscard]] bool RoomFor(int count) const;

    radix::RadixRules rules_;
    int maxLength_ = 0;
};
