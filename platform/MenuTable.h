#pragma once

// A window's menu bar as the programs expect it. Each menu may have an opening handler that
// sets its items' enabled states and check marks, run every time the menu opens. A shortcut
// key acts as choosing its item from the opened menus: the opening handlers of every menu that
// holds the item run first, top down, then the item's command, only when the item came out
// enabled. A shortcut key is consumed even when its item is disabled, so the window's controls
// never see it.
//
// Qt's own action shortcuts do neither, so the items' keys are only shown in the menus, and
// the table takes them from the window's key events before the focused control does.

#include <QKeySequence>
#include <QObject>
#include <functional>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace platform {

class MenuTable : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void()>;

    // The table serves the keys of `window` and builds into `bar`.
    MenuTable(QWidget* window, QMenuBar* bar);
    ~MenuTable() override;

    // A menu in the bar (`parent` null) or a submenu of `parent`.
    QMenu* AddMenu(QMenu* parent, const char* name, const QString& caption, Handler onOpen = {});
    QAction* AddItem(QMenu* menu, const char* name, const QString& caption,
                     const QKeySequence& shortcut, Handler command);
    void AddSeparator(QMenu* menu);

    // Runs the opening handlers of every menu that holds the item, top down, as opening them
    // would.
    void OpenMenusOf(QAction* item) const;
    // What the item's shortcut does. True when the command ran.
    bool Trigger(QAction* item);
    // The item with this object name, or null.
    [[nodiscard]] QAction* Item(const char* name) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        QAction* action;
        QKeySequence shortcut;
        std::vector<QMenu*> menus; // from the bar down to the one holding the item
        Handler command;
    };
    struct Menu {
        QMenu* menu;
        QMenu* parent;
        Handler onOpen;
    };

    [[nodiscard]] const Entry* EntryFor(const QKeySequence& key) const;
    [[nodiscard]] const Entry* EntryFor(const QAction* item) const;
    [[nodiscard]] std::vector<QMenu*> Chain(QMenu* menu) const;
    void Open(QMenu* menu) const;

    QWidget* window_;
    QMenuBar* bar_;
    std::vector<Entry> entries_;
    std::vector<Menu> menus_;
};

} // namespace platform
