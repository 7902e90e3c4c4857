#pragma once

// The record panel: a dock beside the grid that reads the call record under the caret (or under
// the start of a selection). It names the block and record, shows a header's characters, or a
// record's 14 fields (offset, length, bytes, characters as the grid shows them, the field as the
// formatted layout writes it) and the whole formatted line as the converter writes it. Plain
// labels and a table, so that a screen reader reads them. It reads the record's 60 bytes on
// each caret move, never more of the file.

#include "CaretFollower.h"

#include <QDockWidget>
#include <QPointer>
#include <QStringList>
#include <array>
#include <cstdint>
#include <vector>

class QLabel;
class QLineEdit;
class QTableWidget;
class TBytevisor;

class TRecordPanel : public QDockWidget {
    Q_OBJECT
public:
    explicit TRecordPanel(TBytevisor& grid, QWidget* parent = nullptr);

    // Reads the place the grid shows now; nothing while the panel is hidden.
    void Refresh();
    // Refreshes once the events at hand are handled (the grid reports one caret move in several
    // notifications), and no sooner than RefreshIntervalMs after the last refresh.
    void ScheduleRefresh();
    [[nodiscard]] bool RefreshPending() const { return follower_.Pending(); }
    static constexpr qint64 RefreshIntervalMs = 50;

    // What the panel shows, for tests and screen readers alike.
    [[nodiscard]] QString PlaceText() const;
    [[nodiscard]] QString HeaderText() const;
    [[nodiscard]] QString LineText() const;
    // The record's or header's problems by the converter's check rules, one per line.
    [[nodiscard]] QString ProblemsText() const;
    [[nodiscard]] QTableWidget* Fields() const { return fields_; }

    // While `second` (none: not) is compared with the document, the panel shows its record at
    // the same place beside, the fields that differ marked.
    void SetCompared(const TBytevisor* second);
    // The compared file's field (1 to 14) as the formatted layout writes it, and whether it
    // differs from the document's.
    [[nodiscard]] QString SecondText(int field) const;
    [[nodiscard]] bool FieldDiffers(int field) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowHeader(std::int64_t block);
    void ShowRecord(std::int64_t recordStart, int field);
    void SelectField(int row);
    void ShowProblems(const QStringList& lines);

    TBytevisor& grid_;
    QLabel* place_ = nullptr;
    QLabel* header_ = nullptr;
    QTableWidget* fields_ = nullptr;
    QLineEdit* line_ = nullptr;
    QLabel* problems_ = nullptr;

    // What is on show, so that a move inside the same record redraws nothing but the mark.
    struct Shown {
        std::int64_t start = -1;
        bool ebcdic = false;
        bool oem = false;
        std::vector<std::uint8_t> bytes;
        std::vector<std::uint8_t> second; // the compared file's record, when it has one
        friend bool operator==(const Shown&, const Shown&) = default;
    } shown_;
    QPointer<const TBytevisor> compared_; // null once that grid is gone
    // The compared file's record beside the document's, the fields that differ marked.
    void ShowSecond(const Shown& now);
    std::int64_t recordStart_ = -1; // the record in the table, -1 for none
    CaretFollower follower_{*this, [this] { Refresh(); }, RefreshIntervalMs};
};
