// The viewer program's start on a large file, as bench/viewer.sh runs it beside cp.
//
//   viewer_bench startup FILE [table]
//                               seconds from the start of the program to the first frame of
//                               the main window painted with FILE's bytes (and with the record
//                               table's rows, with "table"); then the document is scrolled to
//                               its end and the peak memory is reported.
//                               Prints "startup SECONDS peak KIB".
//   viewer_bench find FILE HEX  seconds of the Find command for the code HEX, typed into the
//                               find dialog, from the first byte of FILE.
//                               Prints "find SECONDS found OFFSET".
//   viewer_bench print FILE PDF the Print command on the PDF printer, into PDF.
//                               Prints "print SECONDS peak KIB".
//   viewer_bench records FILE shown|hidden|table PRESSES
//                               seconds of PRESSES Down keys through FILE with EBCDIC characters,
//                               each painted, with the record panel shown or hidden, or with the
//                               record table shown. Prints "records SECONDS".
//   viewer_bench compare A B    seconds to count the differences of A (the document) and B
//                               (compared with it). Prints "compare SECONDS status TEXT".
//   viewer_bench table FILE filter|sort
//                               seconds of the record table's filter on "12345" in all fields,
//                               or of its sort by field 4, over FILE with EBCDIC characters, and
//                               the peak memory before and after. Prints "table SECONDS rows
//                               ROWS before KIB after KIB".
//   viewer_bench findtext FILE TEXT ebcdic|plain
//                               seconds of Find for TEXT ignoring case, with EBCDIC characters or
//                               code page 1251. Prints "findtext SECONDS found OFFSET".

#include "AboutBox.h"
#include "CallRecordCommands.h"
#include "CompareCommands.h"
#include "Dialogs.h"
#include "GuardedApplication.h"
#include "RecordPanel.h"
#include "RecordTableDock.h"
#include "TRadioGroup.h"
#include "calch.h"
#include "findf.h"
#include "sample1.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QLineEdit>
#include <QPrinter>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;

long PeakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Notes the first paint of a view (the grid, the table's rows) that shows a document.
class FirstFrame : public QObject {
public:
    explicit FirstFrame(TBytevisor& grid)
        : grid_(grid) {}
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && grid_.DataSize() > 0)
            painted = true;
        return QObject::eventFilter(watched, event);
    }

private:
    TBytevisor& grid_;
};

// The dialogs of a person who types the code into the find dialog and presses Enter, and
// answers every message with OK.
class FindAnswers final : public platform::Dialogs {
public:
    explicit FindAnswers(QString code, bool text = false)
        : code_(std::move(code))
        , text_(text) {}
    platform::MessageAnswer ShowMessage(QWidget*, const platform::MessageRequest&) override {
        return platform::MessageAnswer::Ok;
    }
    QString ChooseOpenFile(QWidget*, const QString&) override { return {}; }
    platform::OpenFileAnswer ChooseFileToOpen(QWidget*,
                                              const platform::OpenFileRequest& request) override {
        return {QString(), request.state};
    }
    QString ChooseFileToSave(QWidget*, const QString&, const QString&, const QString&) override {
        return save_;
    }
    platform::SaveFileAnswer ChooseFileAndTypeToSave(QWidget*, const QString&, const QStringList&,
                                                     const QString&) override {
        return {save_, 0};
    }
    std::optional<QString> AskText(QWidget*, const QString&, const QString&,
                                   const QString&) override {
        return std::nullopt;
    }
    void SetSaveAnswer(QString path) { save_ = std::move(path); }
    void SetUpPrinter(QWidget*, QPrinter&) override {}
    std::unique_ptr<platform::ProgressReport> ShowProgress(QWidget*, const QString&) override {
        return nullptr;
    }
    // The progress window of long work, which nobody cancels.
    class Continuing final : public platform::ProgressReport {
    public:
        bool Report(int, int) override { return true; }
    };
    std::unique_ptr<platform::ProgressReport> ShowWorkProgress(QWidget*, const QString&,
                                                               const QString&) override {
        return std::make_unique<Continuing>();
    }

    int RunModal(QDialog& dialog) override {
        dialog.findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(code_);
        dialog.findChild<platform::TRadioGroup*>(QStringLiteral("RadioGroup1"))
            ->SetItemIndex(text_ ? 0 : 1);
        if (text_)
            dialog.findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->setChecked(false);
        return QDialog::Accepted;
    }

private:
    QString code_;
    bool text_ = false; // a text ignoring case rather than a code
    QString save_;
};

int Print(char** argv) {
    int qtArgc = 1;
    platform::GuardedApplication app(qtArgc, argv);
    FindAnswers dialogs({});
    dialogs.SetSaveAnswer(QString::fromLocal8Bit(argv[3]));
    TForm1 form(dialogs, {});
    form.Printer().setOutputFormat(QPrinter::PdfFormat);
    if (!form.Grid()->LoadFromFile(QString::fromLocal8Bit(argv[2])))
        return 1;
    const auto start = Clock::now();
    form.Print1Click();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("print %.3f peak %ld\n", seconds, PeakKiB());
    return 0;
}

int Find(int argc, char** argv) {
    int qtArgc = 1;
    platform::GuardedApplication app(qtArgc, argv);
    FindAnswers dialogs(QString::fromLatin1(argv[3]));
    TForm1 form(dialogs, {});
    TFindForm find(&form);
    form.SetFindForm(&find);
    if (!form.Grid()->LoadFromFile(QString::fromLocal8Bit(argv[2])))
        return 1;
    const auto start = Clock::now();
    form.Find1Click();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("find %.3f found %lld\n", seconds, static_cast<long long>(form.LastFound()));
    return argc > 0 ? 0 : 1;
}

} // namespace

// The program's window on a call-record file, shown at 1000 × 700 with EBCDIC characters, its
// dialogs answering nothing: where the record panel and table are measured.
class RecordsWindow {
public:
    explicit RecordsWindow(char** argv)
        : app_(argc_, argv) {
        form.resize(1000, 700);
        form.show();
    }
    [[nodiscard]] bool Load(const char* file) {
        if (!form.Grid()->LoadFromFile(QString::fromLocal8Bit(file)))
            return false;
        if (!form.Grid()->EbcdicTranslate())
            form.CallRecords().EbcdicClick();
        return true;
    }

private:
    int argc_ = 1;
    platform::GuardedApplication app_;
    FindAnswers dialogs_{{}};

public:
    TForm1 form{dialogs_, {}};
};

int Records(char** argv) {
    RecordsWindow window(argv);
    TForm1& form = window.form;
    if (!window.Load(argv[2]))
        return 1;
    QCoreApplication::processEvents();
    const int gridWidth = form.Grid()->width();
    const int gridHeight = form.Grid()->height();
    if (std::strcmp(argv[3], "table") == 0) {
        // The window grows by the table's height, so both runs paint the same cells.
        form.CallRecords().TableClick();
        QCoreApplication::processEvents();
        form.resize(form.width(), form.height() + gridHeight - form.Grid()->height());
        QCoreApplication::processEvents();
        if (form.Grid()->height() != gridHeight) {
            std::fprintf(stderr, "the grid is %d high, not %d\n", form.Grid()->height(),
                         gridHeight);
            return 1;
        }
    }
    if (std::strcmp(argv[3], "shown") == 0) {
        // The grid keeps the same room beside the panel, so both runs paint the same cells.
        form.CallRecords().PanelClick();
        QCoreApplication::processEvents();
        form.resize(form.width() + gridWidth - form.Grid()->width(), form.height());
    }
    QCoreApplication::processEvents();
    if (form.Grid()->width() != gridWidth) {
        std::fprintf(stderr, "the grid is %d wide, not %d\n", form.Grid()->width(), gridWidth);
        return 1;
    }
    const int presses = std::atoi(argv[4]);
    const auto start = Clock::now();
    for (int i = 0; i < presses; ++i) {
        QTest::keyClick(form.Grid(), Qt::Key_Down);
        form.Grid()->viewport()->repaint(); // each step on the screen, as a held key shows it
        QCoreApplication::processEvents();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("records %.3f caret %lld\n", seconds,
                static_cast<long long>(form.Grid()->GetCursorPosition()));
    return 0;
}

int Table(char** argv) {
    RecordsWindow window(argv);
    TForm1& form = window.form;
    if (!window.Load(argv[2]))
        return 1;
    form.CallRecords().TableClick();
    QCoreApplication::processEvents();
    TRecordTable& table = form.CallRecords().Table();
    const long before = PeakKiB();
    const auto start = Clock::now();
    if (std::strcmp(argv[3], "sort") == 0) {
        table.SortBy(orvalo::FirstFieldColumn + 3);
    } else {
        table.FilterText()->setText(QStringLiteral("12345"));
        table.ApplyFilter();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("table %.3f rows %lld before %ld after %ld\n", seconds,
                static_cast<long long>(table.ShownCount()), before, PeakKiB());
    return 0;
}

int Compare(char** argv) {
    int qtArgc = 1;
    platform::GuardedApplication app(qtArgc, argv);
    FindAnswers dialogs({});
    TForm1 form(dialogs, {});
    if (!form.Grid()->LoadFromFile(QString::fromLocal8Bit(argv[2])) ||
        !form.Comparison().CompareWith(argv[3]))
        return 1;
    const auto start = Clock::now();
    form.Comparison().Count();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("compare %.3f status %s\n", seconds,
                form.Comparison().StatusText().toUtf8().constData());
    return 0;
}

int FindText(char** argv) {
    int qtArgc = 1;
    platform::GuardedApplication app(qtArgc, argv);
    FindAnswers dialogs(QString::fromLatin1(argv[3]), true);
    TForm1 form(dialogs, {});
    TFindForm find(&form);
    form.SetFindForm(&find);
    if (!form.Grid()->LoadFromFile(QString::fromLocal8Bit(argv[2])))
        return 1;
    if (std::strcmp(argv[4], "ebcdic") == 0)
        form.CallRecords().EbcdicClick();
    const auto start = Clock::now();
    form.Find1Click();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("findtext %.3f found %lld\n", seconds, static_cast<long long>(form.LastFound()));
    return 0;
}

int main(int argc, char** argv) {
    const auto start = Clock::now();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 4 && std::strcmp(argv[1], "find") == 0)
        return Find(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "print") == 0)
        return Print(argv);
    if (argc == 5 && std::strcmp(argv[1], "records") == 0)
        return Records(argv);
    if (argc == 5 && std::strcmp(argv[1], "findtext") == 0)
        return FindText(argv);
    if (argc == 4 && std::strcmp(argv[1], "table") == 0)
        return Table(argv);
    if (argc == 4 && std::strcmp(argv[1], "compare") == 0)
        return Compare(argv);
    const bool withTable = argc == 4 && std::strcmp(argv[3], "table") == 0;
    if ((argc != 3 && !withTable) || std::strcmp(argv[1], "startup") != 0) {
        std::fprintf(stderr,
                     "usage: viewer_bench startup FILE | find FILE HEX | print FILE PDF |"
                     " records FILE shown|hidden|table PRESSES | findtext FILE TEXT ebcdic|plain |"
                     " table FILE filter|sort | startup FILE [table]"
                     "\n");
        return 2;
    }
    int qtArgc = 1;
    platform::GuardedApplication app(qtArgc, argv);
    platform::SystemDialogs dialogs;
    TForm1 form(dialogs, std::filesystem::path(argv[2]));
    TFindForm find(&form);
    TAboutForm about(&form);
    THexCalc calculator(dialogs, &form);
    FirstFrame frame(*form.Grid());
    form.Grid()->viewport()->installEventFilter(&frame);
    FirstFrame rows(*form.Grid());
    rows.painted = !withTable;
    if (withTable) {
        form.CallRecords().TableClick();
        form.CallRecords().Table().Rows()->viewport()->installEventFilter(&rows);
    }
    form.show();
    form.activateWindow();
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    while (!(frame.painted && rows.painted) && Clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!frame.painted) {
        std::fprintf(stderr, "no frame with the document was painted\n");
        return 1;
    }
    // To the end, row by row as far as the scroll bar goes, and painted there.
    QScrollBar* bar = form.Grid()->verticalScrollBar();
    bar->setValue(bar->maximum());
    form.Grid()->viewport()->repaint();
    QCoreApplication::processEvents();
    std::printf("startup %.3f peak %ld\n", seconds, PeakKiB());
    return 0;
}
