#pragma once

// The command-line mode run in this process, its two streams kept for the test.

#include "BatchMode.h"
#include "TestFiles.h"

#include <gtest/gtest.h>
#include <sstream>

class BatchRunTest : public ::testing::Test {
protected:
    // Runs with the repository's tables; the exit status.
    int Run(std::vector<std::string> arguments) {
        arguments.insert(arguments.end(), {"--tables", DATA_DIR});
        out_.str("");
        err_.str("");
        return orvalo::BatchMain(arguments, out_, err_, {});
    }

    testing_support::TempDir dir_;
    std::ostringstream out_;
    std::ostringstream err_;
};
