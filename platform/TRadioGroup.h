#pragma once

// A titled group of radio buttons with one item index. Choosing another item, by the user or in
// code, emits Click once, as a group click handler expects.

#include <QGroupBox>
#include <QStringList>
#include <vector>

class QGridLayout;
class QRadioButton;

namespace platform {

class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    // Items are laid out in `columns` columns, filled row by row.
    explicit TRadioGroup(const QString& caption, QWidget* parent = nullptr, int columns = 1);

    // Replaces the items; no item is selected afterwards (index -1).
    void SetItems(const QStringList& items);
    [[nodiscard]] QStringList Items() const;

    [[nodiscard]] int ItemIndex() const { return itemIndex_; }
    // Selects an item; emits Click when the index changes.
    void SetItemIndex(int index);

    [[nodiscard]] QRadioButton* Button(int index) const;

signals:
    void Click();

private:
    QGridLayout* layout_;
    int columns_;
    std::vector<QRadioButton*> buttons_;
    int itemIndex_ = -1;
};

} // namespace platform
