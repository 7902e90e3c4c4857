#pragma once

// When a view that follows the grid's caret refreshes: once the events at hand are handled (the
// grid reports one caret move in several notifications), and no sooner than an interval after
// its last refresh, since a held key moves the caret faster than anyone reads.

#include <QElapsedTimer>
#include <QObject>
#include <functional>

class CaretFollower {
public:
    CaretFollower(QObject& owner, std::function<void()> refresh, qint64 intervalMs)
        : owner_(owner)
        , refresh_(std::move(refresh))
        , intervalMs_(intervalMs) {}

    // Asks for a refresh; one already asked for covers this one.
    void Schedule();
    [[nodiscard]] bool Pending() const { return pending_; }
    // Told by the refresh as it starts, whoever started it.
    void Started();

private:
    QObject& owner_;
    std::function<void()> refresh_;
    qint64 intervalMs_;
    bool pending_ = false;
    QElapsedTimer sinceLast_;
};
