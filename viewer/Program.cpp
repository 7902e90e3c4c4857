// The viewer program: the main window and the windows it shows, created once each, until the
// main window closes.

#include "AboutBox.h"
#include "BytevisVersion.h"
#include "Dialogs.h"
#include "GuardedApplication.h"
#include "Language.h"
#include "PlainTranslation.h"
#include "ProgramArguments.h"
#include "TerminationSignals.h"
#include "calch.h"
#include "findf.h"
#include "sample1.h"

#include <QIcon>
#include <iostream>

namespace {

// The synopsis and the options' names are the same in every language.
constexpr const char* Usage = QT_TRANSLATE_NOOP(
    "BytevisProgram", "Использование: bytevis [--] [FILE]\n"
                      "Шестнадцатеричный просмотр и редактор файлов. Открывает FILE, если он\n"
                      "указан, в окне; файл меняется только при сохранении.\n"
                      "\n"
                      "  --lang ru|en         язык окна (по умолчанию - язык рабочего стола:\n"
                      "                       английский, если он стоит там раньше русского,\n"
                      "                       иначе русский)\n"
                      "  --help, --version    этот текст; версия\n"
                      "  --                   следующий аргумент - FILE, даже если он\n"
                      "                       совпадает с одним из параметров\n");

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> given(argv + 1, argv + argc);
    const platform::LanguageArgument language = platform::TakeLanguageArgument(given);
    if (!language.error.empty()) {
        std::cerr << "bytevis: " << language.error << "\nTry 'bytevis --help'.\n";
        return 2;
    }
    const ProgramArguments arguments = ParseProgramArguments(given);
    switch (arguments.request) {
    case ProgramArguments::Request::Help: {
        const platform::Translations translations(platform::RunLanguage(language.language),
                                                  QStringLiteral("bytevis"));
        std::cout << platform::Tr("BytevisProgram", Usage);
        return 0;
    }
    case ProgramArguments::Request::Version:
        std::cout << "Bytevis " << BytevisVersion << '\n';
        return 0;
    case ProgramArguments::Request::Open:
        break;
    }

    platform::GuardedApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(BytevisName));
    QApplication::setApplicationVersion(QString::fromLatin1(BytevisVersion));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/bytevis.svg")));
    const platform::Translations translations(platform::RunLanguage(language.language),
                                              QStringLiteral("bytevis"));

    platform::SystemDialogs dialogs;
    // The file's name as the bytes it was given in: not every name is valid text.
    std::optional<std::filesystem::path> file;
    if (arguments.file)
        file = *arguments.file;
    TForm1 Form1(dialogs, file);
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
