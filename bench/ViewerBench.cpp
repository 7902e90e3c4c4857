// The viewer program's start on a large file, as bench/viewer.sh runs it beside cp.
//
//   viewer_bench startup FILE   seconds from the start of the program to the first frame of
//                               the main window painted with FILE's bytes; then the document
//                               is scrolled to its end and the peak memory is reported
//
// Prints: "startup SECONDS peak KIB".

#include "AboutBox.h"
#include "Dialogs.h"
#include "GuardedApplication.h"
#include "calch.h"
#include "sample1.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;

long PeakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Notes the first paint of the grid that shows a document.
class FirstFrame : public QObject {
public:
    explicit FirstFrame(TBytevisor& grid)
        : grid_(grid) {}
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && grid_.DataSize() > 0)
            painted = true;
        return QObject::eventFilter(watched, event);
    }

private:
    TBytevisor& grid_;
};

} // namespace

int main(int argc, char** argv) {
    const auto start = Clock::now();
    if (argc != 3 || std::strcmp(argv[1], "startup") != 0) {
        std::fprintf(stderr, "usage: viewer_bench startup FILE\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    platform::GuardedApplication app(qtArgc, argv);
    platform::SystemDialogs dialogs;
    TForm1 form(dialogs, {QString::fromLocal8Bit(argv[2])});
    TAboutForm about(&form);
    THexCalc calculator(dialogs, &form);
    FirstFrame frame(*form.Grid());
    form.Grid()->viewport()->installEventFilter(&frame);
    form.show();
    form.activateWindow();
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    while (!frame.painted && Clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!frame.painted) {
        std::fprintf(stderr, "no frame with the document was painted\n");
        return 1;
    }
    // To the end, row by row as far as the scroll bar goes, and painted there.
    QScrollBar* bar = form.Grid()->verticalScrollBar();
    bar->setValue(bar->maximum());
    form.Grid()->viewport()->repaint();
    QCoreApplication::processEvents();
    std::printf("startup %.3f peak %ld\n", seconds, PeakKiB());
    return 0;
}
