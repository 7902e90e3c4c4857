// Printing to PDF files and the page preview, read back with poppler's tools.

#include "Printing.h"
#include "ScriptedPlatform.h"
#include "TestFiles.h"
#include "UniqueFd.h"
#include "sample1.h"
#include "sample2.h"

#include <QLabel>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

using namespace testing_support;

namespace {

// Prints documents through the form into PDF files in a temporary folder and checks the pages by
// the text that pdftotext extracts. The fixture queues answers for the scripted dialogs, so
// printing and the preview run without a user. The number of lines on a page is measured with a
// probe print, and the sizes of the test documents are worked out from it. Further tests cover
// jobs that are cancelled or fail part-way, and the check that tells a whole PDF from a damaged
// one.
std::string Output(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    ::pclose(pipe);
    return output;
}

// The text of each page of a PDF file.
std::vector<std::string> PdfPages(const std::string& path) {
    const std::string text = Output("pdftotext -layout '" + path + "' - 2>/dev/null");
    std::vector<std::string> pages;
    std::size_t start = 0;
    // A form feed ends each page, so text after the last one is not a page. Two feeds give two
    // pages; a failed command, with its empty output, gives none.
    for (std::size_t feed; (feed = text.find('\f', start)) != std::string::npos; start = feed + 1)
        pages.push_back(text.substr(start, feed - start));
    return pages;
}

// Counts the "0x" marks that begin a line or follow a space, so "a0x1" inside a word does not
// count. The result is the number of lines only while a dumped line carries one such mark.
int DumpLines(const std::string& page) {
    int lines = 0;
    for (std::size_t at = 0; (at = page.find("0x", at)) != std::string::npos; ++at)
        lines += at == 0 || page[at - 1] == '\n' || page[at - 1] == ' ';
    return lines;
}

class PrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (Output("command -v pdftotext").empty())
            GTEST_SKIP() << "poppler-utils is not installed";
        // A skip above returns before the form exists; the test body is then not run, so form_ is
        // not used while null.
        form_ = std::make_unique<TForm1>(dialogs_, std::nullopt, dir_.Path());
        form_->Printer().setOutputFormat(QPrinter::PdfFormat);
        form_->Printer().setPageSize(QPageSize(QPageSize::A4));
    }

    // Fills the document with A to Z over and over: byte 25 is 0x5A and byte 26 is 0x41 again. The
    // same doc.bin is rewritten, so a later call replaces the document.
    void Load(std::size_t size) {
        Bytes bytes(size);
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<std::uint8_t>(0x41 + i % 26);
        WriteFile(dir_ / "doc.bin", bytes);
        form_->Grid()->LoadFromFile(QString::fromStdString(dir_ / "doc.bin"));
    }
    // Prints into `name` and returns its pages.
    std::vector<std::string> Print(const std::string& name) {
        // The answer is queued before the click, because the scripted save dialog takes it while
        // Print1Click runs.
        dialogs_.saveFiles.push_back(QString::fromStdString(dir_ / name));
        form_->Print1Click();
        return PdfPages(dir_ / name);
    }
    QImage Preview() {
        QImage shown;
        dialogs_.onModal = [&shown](QDialog& dialog) {
            // The picture is taken out here, while the dialog still exists, and kept as an image
            // of its own.
            shown = static_cast<TfmPreview&>(dialog).Image()->pixmap().toImage();
            EXPECT_EQ(dialog.windowTitle(), "Просмотр страницы");
            return static_cast<int>(QDialog::Accepted);
        };
        form_->Printpreview1Click();
        return shown;
    }
    // Prints 400 lines of 16 bytes and counts those on the first page, which has to be full for
    // the answer to be right. This replaces the loaded document, so a test loads its own data
    // afterwards.
    int LinesPerPage() {
        Load(16 * 400);
        return DumpLines(Print("probe.pdf").at(0));
    }

    // form_ is declared last and so destroyed first, before the dialogs it was given and the
    // folder.
    TempDir dir_;
    ScriptedDialogs dialogs_;
    std::unique_ptr<TForm1> form_;
};

// An image without pixels counts as white, so the tests check the size or isNull first. The colour
// compared has full alpha, so a transparent pixel is not white.
bool AllWhite(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                return false;
    return true;
}

} // namespace

TEST_F(PrintTest, OneByteIsOnePageWithHeaderLineAndFooter) {
    Load(1);
    const std::vector<std::string> pages = Print("one.pdf");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_NE(pages[0].find("Bytevis: doc.bin"), std::string::npos) << pages[0];
    EXPECT_NE(pages[0].find("Страница 1"), std::string::npos);
    EXPECT_EQ(DumpLines(pages[0]), 1);
    ASSERT_EQ(dialogs_.saveRequests.size(), 1u);
    EXPECT_EQ(dialogs_.saveRequests[0].folder, QString::fromStdString(dir_ / "doc.pdf"))
        << "the document's name with .pdf is proposed";
}

TEST_F(PrintTest, PagesAreEqualTheLastShorterAndNoneEmpty) {
    const int perPage = LinesPerPage();
    ASSERT_GT(perPage, 10);
    // Two and a half pages: with 60 lines to a page this is 150 lines, printed as 60, 60 and 30.
    Load(16 * (2 * perPage + perPage / 2));
    std::vector<std::string> pages = Print("three.pdf");
    ASSERT_EQ(pages.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(pages[i].find("Страница " + std::to_string(i + 1)), std::string::npos);
        EXPECT_EQ(DumpLines(pages[i]), i < 2 ? perPage : perPage / 2) << "page " << i + 1;
    }
    Load(16 * perPage); // exactly one page full
    EXPECT_EQ(Print("exact.pdf").size(), 1u);
    // One more byte needs a line of its own, and that line a second page.
    Load(16 * perPage + 1);
    EXPECT_EQ(Print("over.pdf").size(), 2u);
}

TEST_F(PrintTest, AnEmptyFilePrintsNothingAndPreviewsABlankPage) {
    // Nothing is loaded, and printing must stop before it even asks for a file name.
    form_->Print1Click();
    EXPECT_TRUE(dialogs_.saveRequests.empty());
    const QImage page = Preview();
    EXPECT_EQ(page.width(), 1000);
    // For A4 this is 297 / 210, about 1.414, so a picture 1000 wide is 1414 high.
    const double proportion = double(form_->Printer().height()) / form_->Printer().width();
    EXPECT_NEAR(proportion, 297.0 / 210.0, 0.001);
    EXPECT_EQ(page.height(), std::lround(proportion * 1000)) << "the page's proportions";
    EXPECT_TRUE(AllWhite(page));
}

TEST_F(PrintTest, ThePreviewShowsTheFirstPageOnly) {
    Load(16 * 1000);
    const QImage page = Preview();
    ASSERT_FALSE(page.isNull());
    EXPECT_FALSE(AllWhite(page));
    // The lower margin stays white: the footer "Страница 1" sits above it.
    EXPECT_TRUE(AllWhite(
        page.copy(0, page.height() - page.height() / 20 + 2, 1000, page.height() / 20 - 2)));
    ASSERT_EQ(dialogs_.modal.size(), 1u);
}

TEST_F(PrintTest, ANewDocumentsHeaderCarriesItsName) {
    const std::uint8_t bytes[] = {1, 2, 3};
    form_->Grid()->InsertBuffer(bytes, 3, 0);
    const std::vector<std::string> pages = Print("new.pdf");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_NE(pages[0].find("Bytevis: Untitled"), std::string::npos) << pages[0];
}

TEST_F(PrintTest, LandscapeGivesAWiderPageAndALargerFont) {
    const int portrait = LinesPerPage();
    dialogs_.onPrinterSetup = [](QPrinter& printer) {
        printer.setPageOrientation(QPageLayout::Landscape);
    };
    form_->Printsetup1Click();
    EXPECT_EQ(dialogs_.printerSetups, 1);
    const QImage page = Preview();
    EXPECT_GT(page.width(), page.height());
    Load(16 * 400);
    EXPECT_LT(DumpLines(Print("landscape.pdf").at(0)), portrait)
        << "a larger font on a lower page: fewer lines";
}

TEST_F(PrintTest, ALongJobShowsItsProgressAndCanBeCancelled) {
    const int perPage = LinesPerPage();
    Load(16 * perPage * 6);
    // The probe print may have shown a progress window of its own, so the count starts again here.
    dialogs_.progressWindows = 0;
    dialogs_.cancelAfter = 2;
    Print("cancelled.pdf");
    EXPECT_EQ(dialogs_.progressWindows, 1);
    ASSERT_FALSE(dialogs_.progress.empty());
    // Cancelled at the second of six pages, the job reports no further page and leaves no file.
    EXPECT_EQ(dialogs_.progress.back(), std::make_pair(2, 6));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "cancelled.pdf"));

    dialogs_.cancelAfter = 0;
    EXPECT_EQ(Print("whole.pdf").size(), 6u);
    EXPECT_EQ(dialogs_.progress.back(), std::make_pair(6, 6));
}

TEST_F(PrintTest, APageTooSmallForOneLineStopsWithAMessage) {
    Load(100);
    // The page is 300 mm wide but only 4 mm high, too low for a line of the dump.
    form_->Printer().setPageSize(QPageSize(QSizeF(300, 4), QPageSize::Millimeter));
    Print("tiny.pdf");
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].request.icon, platform::MessageIcon::Error);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "tiny.pdf"));
}

TEST_F(PrintTest, AJobCutShortByAFullDiskIsAFailureAndLeavesNothing) {
    Load(16 * 3000);
    ASSERT_GT(Print("whole.pdf").size(), 3u);
    const auto wholeSize = static_cast<rlim_t>(std::filesystem::file_size(dir_ / "whole.pdf"));
    {
        const platform::UniqueFd whole(::open((dir_ / "whole.pdf").c_str(), O_RDONLY));
        EXPECT_TRUE(IsCompletePdf(whole.Get()));
    }
    // Files may grow only so far, as on a nearly full temporary folder: the printer's own
    // writes fail part-way, early or at the very end, and the cut job would fit under the
    // chosen name.
    for (const rlim_t limit : {rlim_t{24 * 1024}, wholeSize - 64}) {
        dialogs_.messages.clear();
        // A write beyond the file size limit raises SIGXFSZ, which by default ends the process.
        // Ignored, it lets the write fail with an error that the program can report.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        rlimit lowered = saved;
        // Only the soft limit is lowered. An ordinary process may raise that again up to the hard
        // limit, but could not restore a lowered hard limit.
        lowered.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
        dialogs_.saveFiles.push_back(QString::fromStdString(dir_ / "cut.pdf"));
        form_->Print1Click();
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        EXPECT_FALSE(std::filesystem::exists(dir_ / "cut.pdf")) << limit;
        ASSERT_EQ(dialogs_.messages.size(), 1u) << limit;
        // The message names the file the user chose.
        EXPECT_EQ(dialogs_.messages[0].request.text,
                  "Не могу записать файл\r\n" + QString::fromStdString(dir_ / "cut.pdf"));
    }
}

TEST(PdfCheckTest, ATruncatedOrShiftedFileIsNotWhole) {
    TempDir dir;
    {
        // Leaving this block destroys the painter and then the printer, which finishes the PDF.
        // The file is read only after that.
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(dir / "x.pdf"));
        QPainter canvas(&printer);
        canvas.drawText(100, 100, QStringLiteral("first"));
        printer.newPage();
        canvas.drawText(100, 100, QStringLiteral("second"));
    }
    const Bytes whole = ReadFile(dir / "x.pdf");
    const auto check = [&](const Bytes& bytes) {
        WriteFile(dir / "y.pdf", bytes);
        const platform::UniqueFd file(::open((dir / "y.pdf").c_str(), O_RDONLY));
        return IsCompletePdf(file.Get());
    };
    EXPECT_TRUE(check(whole));
    EXPECT_FALSE(check(Bytes(whole.begin(), whole.end() - 10))) << "cut at the end";
    Bytes lost = whole;
    // Bytes 200 to 299 go, while the start and the end stay as they were. What follows moves down
    // by 100, so the offsets in the cross-reference table no longer fit.
    lost.erase(lost.begin() + 200, lost.begin() + 300); // a lost write in the middle
    EXPECT_FALSE(check(lost));
    EXPECT_FALSE(check(Bytes(whole.begin(), whole.begin() + whole.size() / 2)));
    EXPECT_FALSE(check({}));
}
