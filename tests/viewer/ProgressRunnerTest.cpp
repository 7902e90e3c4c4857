#include "ProgressRunner.h"

#include "ScriptedPlatform.h"
#include "StoppingRunner.h"

#include <QApplication>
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
    EXPECT_TRUE(dialogs_.workProgress.empty());
}

TEST_F(ProgressRunnerTest, LongWorkShowsItsProgressAndCancelStopsIt) {
    const std::pair<bytegrid::WorkKind, const char*> kinds[] = {
        {bytegrid::WorkKind::Loading, "Открытие файла"},
        {bytegrid::WorkKind::Saving, "Запись файла"},
        {bytegrid::WorkKind::Moving, "Перемещение данных"},
        {bytegrid::WorkKind::Searching, "Поиск"},
    };
    for (const auto& [kind, caption] : kinds) {
        SCOPED_TRACE(caption);
        dialogs_.workProgress.clear();
        std::vector<int> percents;
        dialogs_.onWorkProgress = [&](int percent) {
            percents.push_back(percent);
            return false; // Cancel
        };
        bool stopSeen = false;
        EXPECT_FALSE(held_.Run(kind, "/tmp/Данные 1.bin", [&](bytegrid::WorkControl& control) {
            control.Report(25, 100); // held until stopped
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
    EXPECT_THROW(runner_.Run(bytegrid::WorkKind::Moving, "/tmp/doc.bin",
                             [](bytegrid::WorkControl&) { throw std::runtime_error("no room"); }),
                 std::runtime_error);
}

TEST_F(ProgressRunnerTest, StopAllStopsTheRunningWorkAndAnyLater) {
    dialogs_.onWorkProgress = [this](int) {
        runner_.StopAll(); // as a termination signal does
        return true;
    };
    const auto work = [](bytegrid::WorkControl& control) {
        control.Step(1, 2);
    };
    EXPECT_FALSE(held_.Run(bytegrid::WorkKind::Saving, "/tmp/doc.bin", work));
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
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* progress = qobject_cast<QProgressDialog*>(window);
            if (progress == nullptr || !progress->isVisible())
                continue;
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
