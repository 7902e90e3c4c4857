/*
 * Builds radio buttons in a grid and keeps itemIndex_ in step with them in both directions. A
 * user's choice arrives through toggled and goes to SetItemIndex, while a choice made in code
 * checks the button from there. Both paths meet in SetItemIndex, where Click is emitted.
 */
#include "TRadioGroup.h"

#include <QGridLayout>
#include <QRadioButton>
#include <algorithm>

namespace platform {

TRadioGroup::TRadioGroup(const QString& caption, QWidget* parent, int columns)
    : QGroupBox(caption, parent)
    , layout_(new QGridLayout(this))
    , columns_(std::max(columns, 1)) {}

void TRadioGroup::SetItems(const QStringList& items) {
    while (QLayoutItem* item = layout_->takeAt(0))
        delete item; // the layout entry only; the buttons go below
    for (QRadioButton* button : buttons_)
        delete button;
    buttons_.clear();
    itemIndex_ = -1;
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        // Radio buttons of one parent exclude each other; the group's index follows the user.
        connect(button, &QRadioButton::toggled, this, [this, i](bool checked) {
            if (checked)
                SetItemIndex(i);
        });
        // With 2 columns, item 3 lands in row 1, column 1. The constructor keeps columns_ at 1 or
        // more, so the division is valid.
        layout_->addWidget(button, i / columns_, i % columns_);
        buttons_.push_back(button);
    }
    // The row after the last one takes the spare height, which keeps the buttons at the top: 5
    // items in 2 columns fill rows 0 to 2, and row 3 stretches.
    layout_->setRowStretch(static_cast<int>((items.size() + columns_ - 1) / columns_), 1);
}

QStringList TRadioGroup::Items() const {
    QStringList items;
    for (const QRadioButton* button : buttons_)
        items << button->text();
    return items;
}

void TRadioGroup::SetItemIndex(int index) {
    if (index == itemIndex_ || index < -1 || index >= static_cast<int>(buttons_.size()))
        return;
    // Must be stored before setChecked, whose toggled signal calls back into this method. The
    // nested call then finds the index unchanged and returns, so Click is emitted once.
    itemIndex_ = index;
    if (index >= 0 && !buttons_[index]->isChecked())
        buttons_[index]->setChecked(true);
    emit Click();
}

QRadioButton* TRadioGroup::Button(int index) const {
    return index >= 0 && index < static_cast<int>(buttons_.size()) ? buttons_[index] : nullptr;
}

} // namespace platform
