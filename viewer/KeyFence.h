#pragma once

// Keeps keys meant for a progress window from reaching the window behind it. A key pressed
// while a progress window shows, and its repeats, are dropped once the window has closed until
// the key is let go; and an Esc that arrives just after the window closed is dropped: the user
// meant to cancel work that ended a moment before, not to close the program.

#include <QObject>
#include <chrono>
#include <functional>
#include <set>

class KeyFence final : public QObject {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // Watches the application's key events from its construction on.
    explicit KeyFence(Clock clock = &std::chrono::steady_clock::now);
    ~KeyFence() override;
    KeyFence(const KeyFence&) = delete;
    KeyFence& operator=(const KeyFence&) = delete;

    // A progress window shows; and it has closed.
    void Raise();
    void Lower();

    // How long after a progress window closed an Esc is still taken as meant for it.
    static constexpr std::chrono::milliseconds EscapeGrace{500};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Clock clock_;
    bool raised_ = false;
    std::set<int> held_; // keys pressed while raised and not yet let go
    std::chrono::steady_clock::time_point lowered_{};
    bool everLowered_ = false;
};
