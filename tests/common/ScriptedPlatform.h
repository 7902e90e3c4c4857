#pragma once

// Stand-ins for the dialogs and the program launcher: they record what a window asked for and
// answer as the test says, so no person is needed.

#include "Dialogs.h"
#include "ProgramLauncher.h"

#include <deque>
#include <functional>
#include <vector>

namespace testing_support {

class ScriptedDialogs final : public platform::Dialogs {
public:
    struct Shown {
        platform::MessageRequest request;
        QWidget* owner;
    };

    platform::MessageAnswer ShowMessage(QWidget* owner,
                                        const platform::MessageRequest& request) override {
        messages.push_back({request, owner});
        if (onMessage)
            return onMessage(request);
        return request.buttons == platform::MessageButtons::YesNo ? platform::MessageAnswer::No
                                                                  : platform::MessageAnswer::Ok;
    }

    QString ChooseOpenFile(QWidget*, const QString& initialFolder) override {
        folders.push_back(initialFolder);
        if (files.empty())
            return {};
        const QString file = files.front();
        files.pop_front();
        return file;
    }

    // Answers a message; by default OK, or No to a question.
    std::function<platform::MessageAnswer(const platform::MessageRequest&)> onMessage;
    // What the file dialog returns next; empty: cancelled.
    std::deque<QString> files;

    std::vector<Shown> messages;
    std::vector<QString> folders;
};

class ScriptedLauncher final : public platform::ProgramLauncher {
public:
    struct Started {
        QString program;
        QStringList arguments;
    };

    bool StartDetached(const QString& program, const QStringList& arguments) override {
        started.push_back({program, arguments});
        return true;
    }

    std::vector<Started> started;
};

} // namespace testing_support
