#pragma once

// Stand-ins for the dialogs and the program launcher: they record what a window asked for and
// answer as the test says, so no person is needed.

#include "Dialogs.h"
#include "ProgramLauncher.h"

#include <QCoreApplication>
#include <QDialog>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace testing_support {

class ScriptedDialogs final : public platform::Dialogs {
public:
    struct Shown {
        platform::MessageRequest request;
        QWidget* owner;
    };
    struct SaveAsked {
        QString title;
        QString filter;
        QString folder;
    };
    struct TextAsked {
        QString caption;
        QString prompt;
        QString text;
    };

    platform::MessageAnswer ShowMessage(QWidget* owner,
                                        const platform::MessageRequest& request) override {
        messages.push_back({request, owner});
        if (onMessage)
            return onMessage(request);
        switch (request.buttons) {
        case platform::MessageButtons::YesNo:
            return platform::MessageAnswer::No;
        case platform::MessageButtons::YesNoCancel:
            return platform::MessageAnswer::Cancel;
        case platform::MessageButtons::Ok:
            break;
        }
        return platform::MessageAnswer::Ok;
    }

    QString ChooseOpenFile(QWidget*, const QString& initialFolder) override {
        folders.push_back(initialFolder);
        return Next(files);
    }

    platform::OpenFileAnswer ChooseFileToOpen(QWidget*,
                                              const platform::OpenFileRequest& request) override {
        openRequests.push_back(request);
        platform::OpenFileAnswer answer{Next(files), request.state};
        if (!readOnlyTicks.empty()) {
            answer.state.readOnly = readOnlyTicks.front();
            readOnlyTicks.pop_front();
        }
        return answer;
    }

    QString ChooseFileToSave(QWidget*, const QString& title, const QString& filter,
                             const QString& folder) override {
        saveRequests.push_back({title, filter, folder});
        return Next(saveFiles);
    }

    platform::SaveFileAnswer ChooseFileAndTypeToSave(QWidget*, const QString& title,
                                                     const QStringList& filters,
                                                     const QString& folder) override {
        saveRequests.push_back({title, filters.join(QStringLiteral(";;")), folder});
        return {Next(saveFiles), saveType};
    }

    std::optional<QString> AskText(QWidget*, const QString& caption, const QString& prompt,
                                   const QString& text) override {
        textRequests.push_back({caption, prompt, text});
        if (texts.empty())
            return std::nullopt;
        std::optional<QString> answer = texts.front();
        texts.pop_front();
        return answer;
    }

    void SetUpPrinter(QWidget*, QPrinter& printer) override {
        ++printerSetups;
        if (onPrinterSetup)
            onPrinterSetup(printer);
    }

    // Reports into `progress`; cancels once `cancelAfter` pages are done (0: never).
    class Progress final : public platform::ProgressReport {
    public:
        Progress(std::vector<std::pair<int, int>>& reports, int cancelAfter)
            : reports_(reports)
            , cancelAfter_(cancelAfter) {}
        bool Report(int done, int total) override {
            reports_.emplace_back(done, total);
            return cancelAfter_ == 0 || done < cancelAfter_;
        }

    private:
        std::vector<std::pair<int, int>>& reports_;
        int cancelAfter_;
    };

    std::unique_ptr<platform::ProgressReport> ShowProgress(QWidget*, const QString&) override {
        ++progressWindows;
        return std::make_unique<Progress>(progress, cancelAfter);
    }

    // Records the window; Report answers through `onWorkProgress` (by default: go on).
    class WorkProgress final : public platform::ProgressReport {
    public:
        explicit WorkProgress(ScriptedDialogs& owner)
            : owner_(owner) {}
        bool Report(int done, int) override {
            QCoreApplication::processEvents();
            return !owner_.onWorkProgress || owner_.onWorkProgress(done);
        }

    private:
        ScriptedDialogs& owner_;
    };

    std::unique_ptr<platform::ProgressReport> ShowWorkProgress(QWidget*, const QString& caption,
                                                               const QString& text) override {
        workProgress.push_back({caption, text});
        return std::make_unique<WorkProgress>(*this);
    }

    int RunModal(QDialog& dialog) override {
        modal.push_back(&dialog);
        if (onModal)
            return onModal(dialog);
        return QDialog::Rejected;
    }

    // Answers a message; by default OK, No to a yes-no question, Cancel to a yes-no-cancel one.
    std::function<platform::MessageAnswer(const platform::MessageRequest&)> onMessage;
    // What the open dialogs return next; empty: cancelled.
    std::deque<QString> files;
    // The state of the open dialog's read-only box when the user leaves it; none: untouched.
    std::deque<bool> readOnlyTicks;
    // What the save dialog returns next; empty: cancelled.
    std::deque<QString> saveFiles;
    // The file type the save dialog says was chosen where it offers several.
    int saveType = 0;
    // What the input box returns next; nullopt or none left: cancelled.
    std::deque<std::optional<QString>> texts;
    // Plays the part of the person in front of a modal dialog; by default it is cancelled.
    std::function<int(QDialog&)> onModal;
    // What the person chooses in the printer setup.
    std::function<void(QPrinter&)> onPrinterSetup;
    int cancelAfter = 0;

    std::vector<Shown> messages;
    std::vector<QString> folders;
    std::vector<platform::OpenFileRequest> openRequests;
    std::vector<SaveAsked> saveRequests;
    std::vector<TextAsked> textRequests;
    std::vector<QDialog*> modal;
    int printerSetups = 0;
    int progressWindows = 0;
    // The work progress windows shown: caption and text.
    std::vector<std::pair<QString, QString>> workProgress;
    // Whether the work goes on, told the percent done; none: it goes on.
    std::function<bool(int percent)> onWorkProgress;
    std::vector<std::pair<int, int>> progress;

private:
    static QString Next(std::deque<QString>& queue) {
        if (queue.empty())
            return {};
        QString value = queue.front();
        queue.pop_front();
        return value;
    }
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
