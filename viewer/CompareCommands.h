#pragma once

// Comparing the document with a second file, side by side: the file opens read-only in a second
// grid beside the first, with the same view settings; scrolling, the caret and Go to move both;
// bytes that differ at the same offset are painted pink in both, bytes beyond the shorter one's
// end grey. The differences are counted through the long-work runner (again after edits), and
// the next and previous run of them are a command away.

#include "ByteComparison.h"
#include "UniqueFd.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QSplitter;
class QTimer;
class TBytevisor;

namespace platform {
class Dialogs;
}

class CompareCommands : public QObject {
    Q_OBJECT
public:
    // `status` is the status bar's panel the comparison speaks in, hidden while there is none;
    // `configure` gives the second grid the window's look.
    CompareCommands(TBytevisor& grid, platform::Dialogs& dialogs, QLabel& status,
                    std::function<void(TBytevisor&)> configure);
    ~CompareCommands() override;

    [[nodiscard]] bool Comparing() const { return second_ != nullptr; }
    [[nodiscard]] TBytevisor* Second() const { return second_; }
    [[nodiscard]] QString StatusText() const;
    // The window's caption with the compared file named.
    [[nodiscard]] QString Caption(const QString& base) const;

    // Opens `file` beside the document; false, having said why, when it cannot be read.
    bool CompareWith(const std::filesystem::path& file);
    // "Сравнить с файлом...": asks for the file.
    void CompareClick();
    // "Закончить сравнение": the second grid goes; the document stays as it is.
    void EndClick();
    // Both carets to the first byte of the next or previous run of differing bytes.
    void NextClick();
    void PreviousClick();
    // Counts the differences now (through the runner); what the status panel says.
    void Count();

signals:
    // The comparison started or ended: the caption and the menus change.
    void ComparisonChanged();

private:
    [[nodiscard]] bytegrid::ByteComparison Comparison() const;
    void Follow(TBytevisor& from, TBytevisor& to);
    void CopyView();
    void Jump(bool forward);
    void Say(const QString& text);

    TBytevisor& grid_;
    platform::Dialogs& dialogs_;
    QLabel& status_;
    std::function<void(TBytevisor&)> configure_;
    QPointer<TBytevisor> second_; // null once gone, whichever grid goes first
    QSplitter* splitter_ = nullptr;
    std::filesystem::path file_;
    platform::UniqueFd secondFd_; // the compared file, read apart from its grid by long work
    QTimer* recount_ = nullptr;
    bool following_ = false;
    QString folder_;
};
