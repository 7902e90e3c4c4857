#pragma once

// The data inspector: a dock that reads the bytes at the caret as numbers, mainframe decimals,
// record dates and times, Unix times and text, one row a form, in the byte order its box
// chooses. A row's value typed anew (double-click or Enter) is written at the caret over as many
// bytes, as one change the user can undo; a value that cannot be written is refused with its
// reason and changes nothing.

#include "ByteInspector.h"
#include "CaretFollower.h"

#include <QDockWidget>
#include <optional>

class QComboBox;
class QTableWidget;
class TBytevisor;

namespace platform {
class Dialogs;
}

class TDataInspector : public QDockWidget {
    Q_OBJECT
public:
    TDataInspector(TBytevisor& grid, platform::Dialogs& dialogs, QWidget* parent = nullptr);

    // Reads the bytes at the caret; nothing while the dock is hidden.
    void Refresh();
    // Refreshes soon, at most 20 times a second (the grid reports a move in several notes).
    void ScheduleRefresh() { follower_.Schedule(); }
    [[nodiscard]] bool RefreshPending() const { return follower_.Pending(); }

    [[nodiscard]] bool BigEndian() const;
    void SetBigEndian(bool big);
    // The value shown in `row`.
    [[nodiscard]] QString ValueText(bytegrid::InspectorRow row) const;
    // Writes what `text` stands for in the form of `row` at `at` (the caret when not given);
    // false, after telling the user why, when it cannot be written.
    bool WriteValue(bytegrid::InspectorRow row, const QString& text,
                    std::optional<std::int64_t> at = std::nullopt);
    // Where the rows' values were read: an edit begun now writes there, wherever the caret
    // goes before it ends (a click into the grid ends it).
    [[nodiscard]] std::int64_t ShownAt() const { return shownAt_; }
    [[nodiscard]] QTableWidget* Rows() const { return rows_; }

    static constexpr qint64 RefreshIntervalMs = 50;
    // The most bytes one typed value writes (a text pasted into the text row).
    static constexpr int MostWrittenBytes = 1 << 20;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] bytegrid::ByteInspector Inspector() const;
    void Refuse(const QString& reason);

    TBytevisor& grid_;
    platform::Dialogs& dialogs_;
    QComboBox* order_ = nullptr;
    QTableWidget* rows_ = nullptr;
    CaretFollower follower_;
    std::int64_t shownAt_ = 0;
};
