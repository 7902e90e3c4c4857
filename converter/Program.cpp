// The converter program: the window, or the command-line mode when asked for.

#include "BatchMode.h"
#include "Dialogs.h"
#include "FormRules.h"
#include "Main.h"
#include "ProgramLauncher.h"
#include "Translation.h"

#include <QApplication>
#include <QFileInfo>
#include <csignal>
#include <iostream>
#include <unistd.h>

int main(int argc, char** argv) {
    // Under a file-size limit a write must fail with an error the run reports, not kill us.
    std::signal(SIGXFSZ, SIG_IGN);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (orvalo::WantsBatchMode(arguments))
        return orvalo::BatchMain(arguments, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);

    QApplication app(argc, argv);
    platform::InstallQtTranslation(app);
    QApplication::setApplicationName(QString::fromUtf8(orvalo::ApplicationTitle));
    QApplication::setApplicationVersion(QString::fromUtf8(orvalo::ApplicationVersion));
    platform::SystemDialogs dialogs;
    platform::SystemLauncher launcher;
    TOrvaloForm OrvaloForm(dialogs, launcher);
    OrvaloForm.show();
    const QStringList given = QApplication::arguments().mid(1);
    if (!given.isEmpty())
        OrvaloForm.ChooseInputFile(QFileInfo(given.first()).absoluteFilePath());
    return QApplication::exec();
}
