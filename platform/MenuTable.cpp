/*
 * Builds a window's menus and runs their commands from the keyboard. AddMenu and AddItem record
 * each menu's parent and each item's shortcut, chain of menus and command; the application-wide
 * event filter looks up a pressed key in those records and hands the item to Trigger. Trigger
 * refreshes the item's state through the opening handlers before it decides whether the command
 * runs.
 */
#include "MenuTable.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <algorithm>

namespace platform {

MenuTable::MenuTable(QWidget* window, QMenuBar* bar)
    : QObject(window)
    , window_(window)
    , bar_(bar) {
    // Key events reach the application's filters before the focused control.
    QApplication::instance()->installEventFilter(this);
}

MenuTable::~MenuTable() {
    // The application may be gone already, and its filter list with it.
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->removeEventFilter(this);
}

QMenu* MenuTable::AddMenu(QMenu* parent, const char* name, const QString& caption, Handler onOpen) {
    QMenu* menu = parent != nullptr ? parent->addMenu(caption) : bar_->addMenu(caption);
    menu->setObjectName(QLatin1String(name));
    menu->menuAction()->setObjectName(QLatin1String(name));
    // Recorded so that Chain can climb from a submenu to the bar and Open can find the handler.
    menus_.push_back({menu, parent, onOpen});
    if (onOpen)
        connect(menu, &QMenu::aboutToShow, this, [onOpen] { onOpen(); });
    return menu;
}

QAction* MenuTable::AddItem(QMenu* menu, const char* name, const QString& caption,
                            const QKeySequence& shortcut, Handler command) {
    // The key is shown beside the caption; it is not registered with Qt.
    QString text = caption;
    // QMenu shows what follows a tab in its shortcut column.
    if (!shortcut.isEmpty())
        text += QLatin1Char('\t') + shortcut.toString(QKeySequence::NativeText);
    QAction* action = menu->addAction(text);
    action->setObjectName(QLatin1String(name));
    // An item chosen in an open menu needs no Trigger: Qt has already sent aboutToShow for the
    // menus that were opened. The lambda copies command, which is moved from only in the next
    // step.
    connect(action, &QAction::triggered, this, [command] { command(); });
    entries_.push_back({action, shortcut, Chain(menu), std::move(command)});
    return action;
}

void MenuTable::AddSeparator(QMenu* menu) {
    menu->addSeparator();
}

// Climbs from the menu to the bar, putting each parent in front: for an item in Recent under File
// the result is File, Recent. A menu the table did not add ends the climb.
std::vector<QMenu*> MenuTable::Chain(QMenu* menu) const {
    std::vector<QMenu*> chain;
    for (QMenu* at = menu; at != nullptr;) {
        chain.insert(chain.begin(), at);
        const auto found = std::find_if(menus_.begin(), menus_.end(),
                                        [at](const Menu& m) { return m.menu == at; });
        at = found != menus_.end() ? found->parent : nullptr;
    }
    return chain;
}

void MenuTable::Open(QMenu* menu) const {
    for (const Menu& m : menus_) {
        if (m.menu == menu && m.onOpen)
            m.onOpen();
    }
}

// The pointer leads into entries_, so a later AddItem may invalidate it.
const MenuTable::Entry* MenuTable::EntryFor(const QAction* item) const {
    const auto entry = std::find_if(entries_.begin(), entries_.end(),
                                    [item](const Entry& e) { return e.action == item; });
    return entry != entries_.end() ? &*entry : nullptr;
}

void MenuTable::OpenMenusOf(QAction* item) const {
    if (const Entry* entry = EntryFor(item)) {
        for (QMenu* menu : entry->menus)
            Open(menu);
    }
}

bool MenuTable::Trigger(QAction* item) {
    const Entry* entry = EntryFor(item);
    if (entry == nullptr)
        return false;
    OpenMenusOf(item);
    // Checked only now, since the handlers just run may have changed it.
    if (!entry->action->isEnabled())
        return false;
    // Called directly, so QAction::triggered is not emitted and the command runs once.
    entry->command();
    return true;
}

QAction* MenuTable::Item(const char* name) const {
    for (const Entry& entry : entries_) {
        if (entry.action->objectName() == QLatin1String(name))
            return entry.action;
    }
    return nullptr;
}

const MenuTable::Entry* MenuTable::EntryFor(const QKeySequence& key) const {
    // The first entry wins when two share a key; items without a shortcut are skipped.
    for (const Entry& entry : entries_) {
        if (!entry.shortcut.isEmpty() && entry.shortcut == key)
            return &entry;
    }
    return nullptr;
}

namespace {

// A widget text is typed into.
bool IsTextBox(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(widget) != nullptr ||
           qobject_cast<const QTextEdit*>(widget) != nullptr ||
           qobject_cast<const QPlainTextEdit*>(widget) != nullptr;
}

// A key a text box uses: to select, copy, cut, paste, undo, move within its line, or Esc.
bool IsTextBoxKey(const QKeyEvent* key) {
    for (const QKeySequence::StandardKey standard :
         {QKeySequence::SelectAll, QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Paste,
          QKeySequence::Undo, QKeySequence::Redo, QKeySequence::MoveToStartOfLine,
          QKeySequence::MoveToEndOfLine, QKeySequence::SelectStartOfLine,
          QKeySequence::SelectEndOfLine, QKeySequence::MoveToPreviousWord,
          QKeySequence::MoveToNextWord, QKeySequence::SelectPreviousWord,
          QKeySequence::SelectNextWord, QKeySequence::DeleteStartOfWord,
          QKeySequence::DeleteEndOfWord}) {
        if (key->matches(standard))
            return true;
    }
    // These count with any modifiers, so even Ctrl+Home stays with the text box.
    switch (key->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Insert:
        return true;
    default:
        return false;
    }
}

} // namespace

bool MenuTable::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // The filter sees the whole application's events; those of other windows, dialogs among them,
    // pass.
    if (widget == nullptr || widget->window() != window_)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // In a text box the keys of text are the box's: claimed from the shortcuts, handed to the
    // box, and dropped where the box leaves one (an Esc) rather than passed up to the window.
    if (QWidget* focus = QApplication::focusWidget();
        focus != nullptr && focus->window() == window_ && IsTextBox(focus) && IsTextBoxKey(key)) {
        // Accepting a ShortcutOverride makes Qt send the key as an ordinary press and not as a
        // shortcut.
        if (type == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        // False lets the box itself have the press; when the box ignores it, Qt offers it to the
        // parent, where true stops it.
        return watched != focus;
    }
    // The keypad's keys count as the main keys (its Ins and Del among them).
    const QKeyCombination combination(key->modifiers() & ~Qt::KeypadModifier,
                                      static_cast<Qt::Key>(key->key()));
    // Only the keypad flag was masked out, so Ctrl with the keypad's Del is looked up as Ctrl+Del.
    const Entry* entry = EntryFor(QKeySequence(combination));
    // A key with no entry goes on to the focused control.
    if (entry == nullptr)
        return false;
    if (type == QEvent::ShortcutOverride) {
        event->accept(); // delivered as a key press, which is taken below
        return true;
    }
    Trigger(entry->action);
    return true;
}

} // namespace platform
