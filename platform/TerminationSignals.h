#pragma once

// SIGTERM, SIGINT and SIGHUP turned into a Qt signal on the GUI thread, so that a program can
// close in order. The handler only writes a byte into a pipe; everything else happens in the
// event loop. One object per program.

#include <QObject>

class QSocketNotifier;

namespace platform {

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void Received(int signal);

private:
    void Drain();

    QSocketNotifier* notifier_ = nullptr;
};

} // namespace platform
