// The viewer program: the main window and the windows it shows, created once each, until the
// main window closes.

#include "AboutBox.h"
#include "BytevisVersion.h"
#include "Dialogs.h"
#include "GuardedApplication.h"
#include "TerminationSignals.h"
#include "Translation.h"
#include "calch.h"
#include "findf.h"
#include "sample1.h"

#include <QIcon>
#include <cstring>
#include <iostream>

namespace {

constexpr const char* Usage = "Usage: bytevis [FILE]\n"
                              "A hexadecimal viewer and editor. Opens FILE, if given, in the\n"
                              "window; the file changes only when it is saved.\n"
                              "\n"
                              "  --help, --version    this text; the version\n";

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::cout << Usage;
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << "Bytevis " << BytevisVersion << '\n';
        return 0;
    }

    platform::GuardedApplication app(argc, argv);
    QApplication::setApplicationName(ProgramTitle);
    QApplication::setApplicationVersion(QString::fromLatin1(BytevisVersion));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/bytevis.svg")));
    platform::InstallQtTranslation(app);

    platform::SystemDialogs dialogs;
    TForm1 Form1(dialogs, QApplication::arguments().mid(1));
    TAboutForm AboutForm(&Form1);
    TFindForm FindForm(&Form1);
    THexCalc HexCalc(dialogs, &Form1);
    Form1.SetAboutForm(&AboutForm);
    Form1.SetFindForm(&FindForm);
    Form1.SetCalculator(&HexCalc);
    app.SetErrorReporter([&Form1](const QString& message) { Form1.ShowError(message); });

    // A termination signal closes the window in order, asking nothing: the working copy goes
    // with it.
    platform::TerminationSignals terminations;
    QObject::connect(&terminations, &platform::TerminationSignals::Received, &Form1,
                     [&Form1] { Form1.CloseWithoutQuestions(); });

    Form1.show();
    return QApplication::exec();
}
