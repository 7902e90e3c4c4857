/*
 * Tests work that runs behind a progress window with a Cancel button, and the fence that keeps
 * keys meant for that window from the one behind it. Run returns true when the work reached its
 * end and false when it was stopped, and lets the work's exceptions through. Where the window must
 * appear, HeldRunner wraps the runner and holds the work back, so the tests do not depend on its
 * speed. The fence gets its time from a clock that the test moves by hand.
 */
#include "ProgressRunner.h"

#include "KeyFence.h"
#include "ScriptedPlatform.h"
#include "StoppingRunner.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace testing_support;

namespace {

class ProgressRunnerTest : public ::testing::Test {
protected:
    QWidget owner_;
    ScriptedDialogs dialogs_;
    // The order of the members matters: the runner takes the dialogs and the owner, and the held
    // runner takes the runner, so each is built after what it uses.
    ProgressRunner runner_{dialogs_, &owner_};
    HeldRunner held_{runner_};
};

} // namespace

TEST_F(ProgressRunnerTest, ShortWorkShowsNothing) {
    bool ran = false;
    EXPECT_TRUE(runner_.Run(bytegrid::WorkKind::Saving, "/tmp/doc.bin",
                            [&](bytegrid::WorkControl& control) {
                                control.Step(1, 1);
                                ran = true;
                            }));
    EXPECT_TRUE(ran);
    // The work ends at once, before a window is due, so the script has recorded none.
    EXPECT_TRUE(dialogs_.workProgress.empty());
}

TEST_F(ProgressRunnerTest, LongWorkShowsItsProgressAndCancelStopsIt) {
    const std::pair<bytegrid::WorkKind, const char*> kinds[] = {
        {bytegrid::WorkKind::Loading, "Открытие файла"},
        {bytegrid::WorkKind::Saving, "Запись файла"},
        {bytegrid::WorkKind::Moving, "Перемещение данных"},
        {bytegrid::WorkKind::Searching, "Поиск"},
        {bytegrid::WorkKind::Sorting, "Сортировка"},
    };
    for (const auto& [kind, caption] : kinds) {
        SCOPED_TRACE(caption);
        // The fixture serves all the kinds in turn; without this the size check below would count
        // the windows of earlier rounds.
        dialogs_.workProgress.clear();
        std::vector<int> percents;
        // The handler refers to this round's percents, so it is set anew for each kind.
        dialogs_.onWorkProgress = [&](int percent) {
            percents.push_back(percent);
            return false; // Cancel
        };
        bool stopSeen = false;
        EXPECT_FALSE(held_.Run(kind, "/tmp/Данные 1.bin", [&](bytegrid::WorkControl& control) {
            control.Report(25, 100); // held until stopped
            // Report returns after the stop instead of ending the work, so the work can look at
            // the request itself.
            stopSeen = control.StopRequested();
            control.Step(50, 100);
        }));
        EXPECT_TRUE(stopSeen);
        ASSERT_EQ(dialogs_.workProgress.size(), 1U);
        EXPECT_EQ(dialogs_.workProgress[0].first, QString::fromUtf8(caption));
        EXPECT_EQ(dialogs_.workProgress[0].second, QStringLiteral("/tmp/Данные 1.bin"));
        ASSERT_FALSE(percents.empty());
        EXPECT_EQ(percents.front(), 25);
    }
}

TEST_F(ProgressRunnerTest, AWorksFailureReachesTheCaller) {
    // The exception comes out of Run with its own type, so a caller can catch it as if it had
    // called the work directly.
    EXPECT_THROW(runner_.Run(bytegrid::WorkKind::Moving, "/tmp/doc.bin",
                             [](bytegrid::WorkControl&) { throw std::runtime_error("no room"); }),
                 std::runtime_error);
}

TEST_F(ProgressRunnerTest, StopAllStopsTheRunningWorkAndAnyLater) {
    dialogs_.onWorkProgress = [this](int) {
        runner_.StopAll(); // as a termination signal does
        // True means that Cancel was not pressed, so the stop can come from StopAll alone.
        return true;
    };
    const auto work = [](bytegrid::WorkControl& control) {
        control.Step(1, 2);
    };
    EXPECT_FALSE(held_.Run(bytegrid::WorkKind::Saving, "/tmp/doc.bin", work));
    // This goes to the plain runner, with nothing held: the earlier StopAll stays in force, so
    // even short work now returns false.
    EXPECT_FALSE(runner_.Run(bytegrid::WorkKind::Saving, "/tmp/doc.bin", work));
}

TEST(ProgressWindowTest, TheCancelButtonOfTheRealWindowStopsTheWork) {
    QWidget owner;
    owner.show();
    platform::SystemDialogs dialogs;
    ProgressRunner runner(dialogs, &owner);
    HeldRunner held(runner);
    QString caption;
    QString label;
    QTimer clicker; // the user, looking for the window and pressing its Cancel
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        // Run gives no access to the window it opens, so the timer looks for it among the
        // application's top-level windows.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* progress = qobject_cast<QProgressDialog*>(window);
            if (progress == nullptr || !progress->isVisible())
                continue;
            // The texts are copied before the click, because the click stops the work and the
            // window may go with it.
            caption = progress->windowTitle();
            label = progress->findChild<QLabel*>()->text();
            for (QPushButton* button : progress->findChildren<QPushButton*>()) {
                if (button->text() == QStringLiteral("Отмена"))
                    button->click();
            }
        }
    });
    clicker.start(10);
    EXPECT_FALSE(held.Run(bytegrid::WorkKind::Moving, "/tmp/doc.bin",
                          [](bytegrid::WorkControl& control) { control.Step(1, 2); }));
    EXPECT_EQ(caption, "Перемещение данных");
    EXPECT_EQ(label, "/tmp/doc.bin");
}

namespace {

// A window that counts the key presses that reach it.
class KeyCounter final : public QWidget {
public:
    int presses = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++presses; }
};

// Sends a key event through the application, as the window system's would come.
void Send(QWidget& to, QEvent::Type type, Qt::Key key, bool autoRepeat = false) {
    // sendEvent delivers before it returns, so the counts can be checked straight after a call.
    QKeyEvent event(type, key, Qt::NoModifier, QString(), autoRepeat);
    QApplication::sendEvent(&to, &event);
}

} // namespace

TEST(KeyFenceTest, KeysMeantForTheProgressWindowStayThere) {
    std::chrono::steady_clock::time_point now{};
    KeyFence fence([&now] { return now; });
    KeyCounter progress; // the progress window, which has the keys while it shows
    KeyCounter window;
    const auto seconds = [](double s) {
        return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(s));
    };

    // Pressed while the progress window showed: its repeats and release never get through.
    fence.Raise();
    Send(progress, QEvent::KeyPress, Qt::Key_Down);
    fence.Lower();
    now += seconds(2);
    // A held key arrives as pairs of release and press marked as repeats. They are kept back even
    // two seconds later, so this does not run out with time.
    Send(window, QEvent::KeyPress, Qt::Key_Down, true);
    Send(window, QEvent::KeyRelease, Qt::Key_Down, true);
    Send(window, QEvent::KeyPress, Qt::Key_Down, true);
    // The real release is kept back too, but it frees the key, and the next press gets through.
    Send(window, QEvent::KeyRelease, Qt::Key_Down);
    EXPECT_EQ(window.presses, 0);
    Send(window, QEvent::KeyPress, Qt::Key_Down);
    EXPECT_EQ(window.presses, 1) << "a new press, once let go";

    // A key pressed and let go while it showed holds nothing back.
    fence.Raise();
    Send(progress, QEvent::KeyPress, Qt::Key_Up);
    Send(progress, QEvent::KeyRelease, Qt::Key_Up);
    fence.Lower();
    // The press and its release both came while the fence was up, so no key is pending and Up
    // passes at once.
    Send(window, QEvent::KeyPress, Qt::Key_Up);
    EXPECT_EQ(window.presses, 2);

    // Esc just after it closed was meant for it; later, Esc is Esc again.
    now += seconds(0.4);
    Send(window, QEvent::KeyPress, Qt::Key_Escape);
    EXPECT_EQ(window.presses, 2);
    now += seconds(0.2);
    Send(window, QEvent::KeyPress, Qt::Key_Escape);
    EXPECT_EQ(window.presses, 3);
    // Down and Up both arrived: the fence does not keep keys from the progress window itself.
    EXPECT_EQ(progress.presses, 2);
}
