/*
 * Runs the ConvToText worker thread against a real event loop and records the progress it reports,
 * the thread each report arrives on, and the shared ErrorFlag. One test converts a generated file
 * to the end, the other starts from an input that does not exist. An application object must exist
 * before the tests run, as its thread is the one compared with.
 */
#include "CallRecordGenerator.h"
#include "ConvToTextU.h"
#include "TestFiles.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

class ConvToTextTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { orvalo::LoadTranslationTables(DATA_DIR); }

    // Runs one worker to its end on this (the GUI) thread's event loop.
    void RunWorker(const orvalo::ConversionSettings& settings) {
        ErrorFlag = false;
        running_ = true;
        ConvToText worker(settings, running_, gate_);
        // The lambda is connected without a receiver object, so it runs on whichever thread emits
        // the signal. The check below thus tests the worker itself.
        QObject::connect(&worker, &ConvToText::ProgressChanged, [this](int percent) {
            percents_.push_back(percent);
            onGuiThread_ =
                onGuiThread_ && QThread::currentThread() == QCoreApplication::instance()->thread();
        });
        QEventLoop loop;
        // Connected before the start, so the end of even the shortest run reaches the loop.
        QObject::connect(&worker, &QThread::finished, &loop, &QEventLoop::quit);
        worker.start();
        loop.exec();
        EXPECT_TRUE(worker.wait(5000));
    }

    TempDir dir_;
    std::atomic<bool> running_{false};
    orvalo::PauseGate gate_;
    std::vector<int> percents_;
    bool onGuiThread_ = true;
};

} // namespace

TEST_F(ConvToTextTest, HandsProgressToTheGuiThreadAndEndsCleanly) {
    cdrgen::GeneratorOptions options;
    options.blocks = 4;
    WriteFile(dir_ / "in.dat", cdrgen::GenerateFile(options));
    RunWorker({dir_ / "in.dat", dir_ / "in.txt", 0, "*", true, 4});
    EXPECT_FALSE(ErrorFlag.load());
    EXPECT_EQ(percents_, (std::vector<int>{0, 25, 50, 75, 100}));
    EXPECT_TRUE(onGuiThread_);
}

TEST_F(ConvToTextTest, FailedRunSetsTheErrorFlag) {
    RunWorker({dir_ / "absent.dat", dir_ / "out.txt", 0, "*", true, 4});
    EXPECT_TRUE(ErrorFlag.load());
    EXPECT_EQ(percents_, std::vector<int>{0});
}
