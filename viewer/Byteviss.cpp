/*
 * Puts a check in front of each way text can enter or leave a one-line number edit, then lets
 * QLineEdit do the actual change. State() gives the rules a snapshot of text, start and selection
 * length; when they agree, insert, paste, cut, del or backspace runs. No number is stored: Value()
 * parses the text on each call, and SetValue() clamps and writes it back. Changes of base or
 * limits and loss of focus all end in SetValue(), so the shown text then follows the current
 * rules.
 */
#include "Byteviss.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>

namespace {

// Keys that only move the caret or the selection.
bool IsNavigation(int key) {
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Up:
    case Qt::Key_Down:
        return true;
    default:
        return false;
    }
}

} // namespace

TBytevis::TBytevis(QWidget* parent)
    : QLineEdit(parent) {
    // Text may only arrive through the checked roads below.
    setDragEnabled(false);
    // Dropped or composed text would reach the edit without passing keyPressEvent(), where
    // characters are checked.
    setAcceptDrops(false);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    SetValue(0);
}

std::int32_t TBytevis::Value() const {
    return radix::TextToValue(text().toStdString(), rules_.base);
}

void TBytevis::SetValue(std::int32_t value) {
    setText(QString::fromStdString(radix::ValueToText(rules_.ClampValue(value), rules_.base)));
}

void TBytevis::SetNumBase(TEditBase base) {
    // Read before the base changes, since the digits mean something only in the old one: "FF" in
    // base 16 is 255 and becomes "255" in base 10.
    const std::int32_t value = Value();
    rules_.base = base;
    SetValue(value);
}

void TBytevis::SetMinValue(std::int32_t value) {
    rules_.minValue = std::max(value, 0);
    ReapplyValue();
}

void TBytevis::SetMaxValue(std::int32_t value) {
    rules_.maxValue = std::max(value, 0);
    ReapplyValue();
}

void TBytevis::SetValidate(bool value) {
    rules_.validate = value;
    ReapplyValue();
}

radix::EditState TBytevis::State() const {
    // selectionStart() is -1 without a selection, so the caret stands in. With one, the caret may
    // be at either end, but the replacement begins at the start.
    const int start = hasSelectedText() ? selectionStart() : cursorPosition();
    return {text().toStdString(), start, static_cast<int>(selectedText().size())};
}

bool TBytevis::IsValidChar(char key) const {
    return rules_.IsValidChar(key, State());
}

bool TBytevis::CanPaste() const {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    std::optional<std::string> clipboard;
    if (data != nullptr && data->hasText())
        clipboard = data->text().toStdString();
    // The second test may use data because clipboard is filled only when data is not null and has
    // text.
    return rules_.CanPaste(State(), clipboard) &&
           (!clipboard || RoomFor(static_cast<int>(data->text().size())));
}

bool TBytevis::RoomFor(int count) const {
    // The selection is replaced, so its characters are free again: with a limit of 8, a full text
    // with 3 selected takes 3 more but not 4.
    return maxLength_ == 0 || text().size() - selectedText().size() + count <= maxLength_;
}

bool TBytevis::CanCut() const {
    return rules_.CanCut(State());
}

bool TBytevis::CanDelete() const {
    return rules_.CanDelete(State());
}

void TBytevis::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool ctrl = modifiers & Qt::ControlModifier;
    const int key = event->key();
    // Accepted in advance, so a refused key stops here instead of travelling on to the parent
    // widget.
    event->accept();

    // Insert and Delete: Shift first, then Ctrl.
    if (key == Qt::Key_Insert || key == Qt::Key_Delete) {
        if (key == Qt::Key_Insert && shift) {
            if (CanPaste())
                paste();
        } else if (key == Qt::Key_Delete && shift) {
            if (CanCut())
                cut();
        } else if (key == Qt::Key_Insert && ctrl) {
            copy();
        } else if (key == Qt::Key_Delete) {
            // Ctrl+Delete also lands here and acts as plain Delete, while Insert without Shift or
            // Ctrl does nothing.
            if (CanDelete())
                del();
        }
        return;
    }
    if (IsNavigation(key)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Escape) {
        event->ignore(); // the focus chain and the window see these
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        if (CanPaste())
            paste();
        return;
    }
    if (event->matches(QKeySequence::Cut)) {
        if (CanCut())
            cut();
        return;
    }
    if (key == Qt::Key_Backspace) {
        // The rules know Backspace as character code 8, so it goes through the same check as typed
        // characters.
        if (IsValidChar(8))
            backspace();
        return;
    }
    // A character: upper-cased, checked, then inserted in place of the selection. Every other
    // control character (Enter, Ctrl+Z, Ctrl+A …) is dropped.
    const QString typed = event->text();
    if (ctrl || typed.size() != 1 || typed[0].unicode() >= 0x80)
        return;
    char character = static_cast<char>(typed[0].unicode());
    if (character >= 'a' && character <= 'z')
        character = static_cast<char>(character - 'a' + 'A');
    if (IsValidChar(character) && RoomFor(1))
        insert(QString(QLatin1Char(character)));
}

void TBytevis::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // A mouse click is left out because the press that follows places the caret and would drop the
    // selection again.
    if (AutoSelect && event->reason() != Qt::MouseFocusReason)
        selectAll();
}

void TBytevis::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    ReapplyValue();
}

// The edit's own menu follows the rules of the keys: what would leave an invalid text is
// disabled. There is no undo, which could bring back any earlier text.
QMenu* TBytevis::CreateCheckedContextMenu() {
    auto* menu = new QMenu(this);
    const bool editable = !isReadOnly();
    const bool selected = hasSelectedText();
    const auto add = [menu](const char* name, const QString& text, QKeySequence keys, bool enabled,
                            auto slot) {
        QAction* action = menu->addAction(text, keys, slot);
        action->setObjectName(QLatin1String(name));
        action->setEnabled(enabled);
    };
    // The slots run without a further check, so each flag has to carry the whole rule at the time
    // the menu is built.
    add("edit-cut", tr("Cu&t"), QKeySequence::Cut, editable && selected && CanCut(),
        [this] { cut(); });
    add("edit-copy", tr("&Copy"), QKeySequence::Copy, selected, [this] { copy(); });
    add("edit-paste", tr("&Paste"), QKeySequence::Paste, editable && CanPaste(),
        [this] { paste(); });
    add("edit-delete", tr("Delete"), QKeySequence(), editable && selected && CanCut(),
        [this] { del(); });
    menu->addSeparator();
    add("select-all", tr("Select All"), QKeySequence::SelectAll, !text().isEmpty(),
        [this] { selectAll(); });
    return menu;
}

void TBytevis::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = CreateCheckedContextMenu();
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void TBytevis::inputMethodEvent(QInputMethodEvent* event) {
    event->ignore();
}
