#pragma once

// The application object of a program whose commands may throw: an exception that no window
// catches ends at the event loop, which reports its message and goes on.

#include <QApplication>
#include <functional>

namespace platform {

class GuardedApplication : public QApplication {
public:
    using ErrorReporter = std::function<void(const QString& message)>;

    GuardedApplication(int& argc, char** argv);

    // Who shows the message; without one it goes to standard error.
    void SetErrorReporter(ErrorReporter reporter) { reporter_ = std::move(reporter); }

    bool notify(QObject* receiver, QEvent* event) override;

private:
    ErrorReporter reporter_;
};

} // namespace platform
