#pragma once

// Looks through the texts a window shows: any still in Cyrillic under English, and any wider
// than the widget that shows it.

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTabWidget>
#include <QWidget>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

// The letter after "&" in a menu item's text ("&&" is no accelerator), lower-cased; none when
// it has none.
inline QChar Accelerator(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text[i + 1].toLower();
    }
    return {};
}

// The items of each menu of `root` (and of the bar's own titles) that share an accelerator with
// an item before them, as "menu: item, item".
inline std::vector<std::string> SharedAccelerators(QWidget* root) {
    std::vector<std::string> shared;
    const auto check = [&shared](const QString& menu, const QList<QAction*>& actions) {
        std::map<QChar, QString> seen;
        for (const QAction* action : actions) {
            const QChar key = Accelerator(action->text());
            if (key.isNull() || action->isSeparator())
                continue;
            if (const auto [at, fresh] = seen.emplace(key, action->text()); !fresh)
                shared.push_back((menu + QStringLiteral(": ") + at->second + QStringLiteral(", ") +
                                  action->text())
                                     .toStdString());
        }
    };
    for (const QMenu* menu : root->findChildren<QMenu*>())
        check(menu->title(), menu->actions());
    for (const QMenuBar* bar : root->findChildren<QMenuBar*>())
        check(QStringLiteral("menu bar"), bar->actions());
    return shared;
}

inline bool HasCyrillic(const QString& text) {
    static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    return text.contains(cyrillic);
}

// Every text of `root` and its children (titles, labels, buttons, tabs, hints, actions and
// their menus), each as "object: text".
inline std::vector<std::pair<std::string, QString>> ShownTexts(QWidget* root) {
    std::vector<std::pair<std::string, QString>> texts;
    const auto add = [&texts](const QObject* owner, const QString& text) {
        if (!text.isEmpty())
            texts.emplace_back(owner->objectName().toStdString() + " (" +
                                   owner->metaObject()->className() + ")",
                               text);
    };
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        add(widget, widget->windowTitle());
        add(widget, widget->toolTip());
        add(widget, widget->statusTip());
        add(widget, widget->accessibleName());
        if (auto* label = qobject_cast<QLabel*>(widget))
            add(widget, label->text());
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            add(widget, button->text());
        if (auto* box = qobject_cast<QGroupBox*>(widget))
            add(widget, box->title());
        if (auto* edit = qobject_cast<QLineEdit*>(widget))
            add(widget, edit->placeholderText());
        if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
            for (int i = 0; i < tabs->count(); ++i)
                add(widget, tabs->tabText(i));
        }
        if (auto* menu = qobject_cast<QMenu*>(widget))
            add(widget, menu->title());
        for (QAction* action : widget->actions()) {
            add(action, action->text());
            add(action, action->toolTip());
            add(action, action->statusTip());
        }
    }
    return texts;
}

// "object: text" of every shown text that holds a Cyrillic letter.
inline std::vector<std::string> CyrillicTexts(QWidget* root) {
    std::vector<std::string> found;
    for (const auto& [owner, text] : ShownTexts(root)) {
        if (HasCyrillic(text))
            found.push_back(owner + ": " + text.toStdString());
    }
    return found;
}

// Visible labels and buttons whose text needs more width than they have.
inline std::vector<std::string> ClippedTexts(QWidget* root) {
    std::vector<std::string> found;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisible())
            continue;
        QString text;
        if (auto* label = qobject_cast<QLabel*>(widget); label != nullptr && !label->wordWrap())
            text = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            text = button->text();
        if (text.isEmpty())
            continue;
        // A push button's hint is at least the style's smallest button, whatever its text: for
        // one, the text and the button's margins are what must fit.
        const auto* push = qobject_cast<QPushButton*>(widget);
        const int needed =
            push != nullptr
                ? push->fontMetrics().horizontalAdvance(QString(text).remove(QLatin1Char('&'))) +
                      2 * push->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, push)
                : widget->minimumSizeHint().width();
        if (needed > widget->width())
            found.push_back(widget->objectName().toStdString() + " \"" + text.toStdString() +
                            "\" needs " + std::to_string(needed) + " px, has " +
                            std::to_string(widget->width()));
    }
    return found;
}

} // namespace testing_support
