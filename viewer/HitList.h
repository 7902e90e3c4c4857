#pragma once

// "Найти все": a dock that lists every match of a search, with its count, each match's offset
// and the bytes around it (read when a row comes into view); a click on a row goes to it. The
// list is let go when the document changes under it.

#include <QAbstractTableModel>
#include <QDockWidget>
#include <cstdint>
#include <vector>

class QLabel;
class QTableView;
class TBytevisor;

class THitModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit THitModel(TBytevisor& grid, QObject* parent = nullptr);

    void SetHits(std::vector<std::int64_t> hits, std::int64_t length);
    void Clear() { SetHits({}, 0); }
    [[nodiscard]] std::int64_t Hit(int row) const { return hits_[static_cast<std::size_t>(row)]; }
    [[nodiscard]] std::int64_t Length() const { return length_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Bytes shown on either side of a match.
    static constexpr std::int64_t Around = 4;

private:
    TBytevisor& grid_;
    std::vector<std::int64_t> hits_;
    std::int64_t length_ = 0;
};

class THitList : public QDockWidget {
    Q_OBJECT
public:
    explicit THitList(TBytevisor& grid, QWidget* parent = nullptr);

    // Shows `hits` of a pattern of `length` bytes, of `total` matches in all (more than the
    // hits when the list was cut short).
    void Show(std::vector<std::int64_t> hits, std::int64_t length, std::int64_t total);
    void Clear();
    [[nodiscard]] QString CountText() const;
    [[nodiscard]] THitModel& Model() const { return *model_; }
    [[nodiscard]] QTableView* View() const { return view_; }
    // Selects match `row` in the grid.
    void GoTo(int row);

    // The most matches listed; all are counted.
    static constexpr std::size_t MostListed = 1'000'000;

private:
    TBytevisor& grid_;
    QLabel* count_ = nullptr;
    QTableView* view_ = nullptr;
    THitModel* model_ = nullptr;
};
