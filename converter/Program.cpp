// The converter program: the window, or the command-line mode when asked for.

#include "BatchMode.h"
#include "DescriptorOutput.h"
#include "Dialogs.h"
#include "FormRules.h"
#include "IntakeMain.h"
#include "IntakeOptions.h"
#include "Language.h"
#include "Main.h"
#include "ProgramLauncher.h"
#include "StagedFile.h"
#include "UniqueFd.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <csignal>
#include <cstring>
#include <iostream>
#include <new>
#include <unistd.h>

int main(int argc, char** argv) {
    // Before anything is opened: a closed standard stream must never be taken by a file.
    const std::array<bool, 3> closed = platform::ReserveStandardDescriptors();
    // Under a file-size limit a write must fail with an error the run reports, not kill us.
    std::signal(SIGXFSZ, SIG_IGN);
    std::vector<std::string> arguments(argv + 1, argv + argc);
    const platform::LanguageArgument language = platform::TakeLanguageArgument(arguments);
    if (!language.error.empty()) {
        std::cerr << "orvalo: " << language.error << "\nTry 'orvalo --help'.\n";
        return orvalo::ExitUsage;
    }
    if (orvalo::WantsIntake(arguments)) {
        const platform::Translations translations(platform::RunLanguage(language.language),
                                                  QStringLiteral("orvalo"));
        return orvalo::IntakeMain(arguments, std::cout, std::cerr);
    }
    if (orvalo::WantsBatchMode(arguments)) {
        const platform::Translations translations(platform::RunLanguage(language.language),
                                                  QStringLiteral("orvalo"));
        // Interrupted, the batch leaves no partial output behind.
        platform::RemoveStagedFilesOnTermination();
        orvalo::BatchContext context;
        context.showProgress = ::isatty(STDERR_FILENO) == 1;
        context.inputClosed = closed[STDIN_FILENO];
        context.outputClosed = closed[STDOUT_FILENO];
        // Every write to standard output is checked: a report lost to a full disk or a closed
        // stream is a failure, not a success.
        platform::DescriptorOutput standardOutput(STDOUT_FILENO, context.outputClosed);
        std::ostream out(&standardOutput);
        int status = orvalo::ExitFailure;
        try {
            status = orvalo::BatchMain(arguments, out, std::cerr, context);
        } catch (const std::bad_alloc&) {
            std::cerr << "orvalo: out of memory\n";
            return orvalo::ExitFailure;
        }
        if (const int error = standardOutput.Finish(); error != 0) {
            std::cerr << "orvalo: cannot write standard output: " << std::strerror(error) << '\n';
            if (status != orvalo::ExitUsage)
                status = orvalo::ExitFailure;
        }
        return status;
    }

    QApplication app(argc, argv);
    const platform::Translations translations(platform::RunLanguage(language.language),
                                              QStringLiteral("orvalo"));
    QApplication::setApplicationName(QString::fromLatin1(orvalo::ApplicationName));
    QApplication::setApplicationVersion(QString::fromUtf8(orvalo::ApplicationVersion));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/orvalo.svg")));
    platform::SystemDialogs dialogs;
    platform::SystemLauncher launcher;
    TOrvaloForm OrvaloForm(dialogs, launcher);
    OrvaloForm.show();
    if (!arguments.empty())
        OrvaloForm.ChooseInputFile(
            QFileInfo(QFile::decodeName(arguments.front().c_str())).absoluteFilePath());
    return QApplication::exec();
}
