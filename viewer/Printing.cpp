/*
 * Prints the grid's document page by page, and takes PDF output through a temporary file before it
 * reaches its target. PdfOutput points the printer at that file, PrintDocument draws into it, and
 * Commit then checks it with IsCompletePdf and copies it over the target. Commit therefore belongs
 * after printing has ended and before the PdfOutput is destroyed, which removes the temporary
 * file.
 */
#include "Printing.h"

#include "FileSaving.h"
#include "HexToCanvas.h"
#include "UniqueFd.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryFile>
#include <algorithm>
#include <fcntl.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

// Leaves a margin of one twentieth on each side: a page of 1000 by 1400 gets an area from 50 to
// 950 across and from 70 to 1330 down.
void SetPageArea(THexToCanvas& renderer, int width, int height) {
    renderer.AreaTop = height / 20;
    renderer.AreaBottom = height - height / 20;
    renderer.AreaLeft = width / 20;
    renderer.AreaRight = width - width / 20;
}

QString PageHeader(const QString& fileName) {
    return QStringLiteral("Bytevis: ") + QFileInfo(fileName).fileName();
}

QString PageFooter(int page) {
    return QCoreApplication::translate("Printing", "Страница ") + QString::number(page);
}

PdfOutput::PdfOutput(QPrinter& printer, QString target)
    : printer_(printer)
    , target_(std::move(target)) {
    QTemporaryFile job(QDir::tempPath() + QStringLiteral("/bytevis-XXXXXX.pdf"));
    // The file must outlive this local object, since the printer writes to it by name later; the
    // destructor of PdfOutput removes it instead.
    job.setAutoRemove(false);
    if (!job.open())
        throw std::runtime_error("Cannot create a file in \"" + QDir::tempPath().toStdString() +
                                 "\"");
    job_ = job.fileName();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(job_);
}

PdfOutput::~PdfOutput() {
    QFile::remove(job_);
}

// The conditions are tested in order and the first failure ends the test, so the target is not
// touched unless the job opens, the printer reports no error and the PDF is complete.
bool PdfOutput::Commit() {
    const platform::UniqueFd job(::open(QFile::encodeName(job_).constData(), O_RDONLY | O_CLOEXEC));
    return job.IsOpen() && printer_.printerState() != QPrinter::Error && IsCompletePdf(job.Get()) &&
           bytegrid::WriteWholeFile(job.Get(),
                                    std::filesystem::path(QFile::encodeName(target_).toStdString()),
                                    bytegrid::LinkAtTarget::WriteThrough);
}

namespace {

// `size` bytes at `offset`; shorter at the end of the file, empty on an error.
std::string ReadAt(int fd, off_t offset, std::size_t size) {
    std::string bytes(size, '\0');
    const ssize_t got = ::pread(fd, bytes.data(), size, offset);
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return bytes;
}

} // namespace

// Checks the structure from the end backwards: the end mark, the offset of the cross-reference
// table, then the objects that the table names. Only a plain table beginning with "xref" is
// accepted.
bool IsCompletePdf(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size < 32)
        return false;
    const off_t size = info.st_size;
    const off_t tailStart = std::max<off_t>(0, size - 1024);
    const std::string tail = ReadAt(fd, tailStart, static_cast<std::size_t>(size - tailStart));
    const std::size_t end = tail.rfind("%%EOF");
    const std::size_t startxref = tail.rfind("startxref");
    // The end mark must follow startxref, and only spaces and line ends may follow the mark; 5 is
    // the length of "%%EOF", as 9 below is that of "startxref".
    if (end == std::string::npos || startxref == std::string::npos || startxref > end ||
        tail.find_first_not_of(" \r\n", end + 5) != std::string::npos)
        return false;
    long long table = -1;
    std::istringstream(tail.substr(startxref + 9, end - startxref - 9)) >> table;
    // The table must lie before startxref. In a file of 5000 bytes the tail starts at 3976, so
    // startxref at 990 in the tail is at 4966 in the file, and table must be below that.
    if (table <= 0 || table >= tailStart + static_cast<off_t>(startxref))
        return false;

    std::istringstream xref(
        ReadAt(fd, table, static_cast<std::size_t>(tailStart + startxref - table)));
    std::string word;
    if (!(xref >> word) || word != "xref")
        return false;
    // Subsections of "first count", each followed by `count` entries "offset generation n|f".
    long long first = 0;
    long long count = 0;
    while (xref >> word && word != "trailer") {
        std::istringstream number(word);
        if (!(number >> first) || !(xref >> count) || count < 0)
            return false;
        // A subsection "0 3" covers objects 0, 1 and 2. If the entry of object 1 is "0000000017
        // 00000 n", the file must have "1 0 obj" at byte 17. Entries of another kind than n are
        // not looked up.
        for (long long object = first; object < first + count; ++object) {
            long long offset = 0;
            int generation = 0;
            std::string kind;
            if (!(xref >> offset >> generation >> kind))
                return false;
            if (kind != "n")
                continue;
            const std::string expected =
                std::to_string(object) + " " + std::to_string(generation) + " obj";
            if (offset <= 0 || offset >= table || ReadAt(fd, offset, expected.size()) != expected)
                return false;
        }
    }
    // The loop also ends when the text runs out, so the last word tells whether the trailer was
    // reached.
    return word == "trailer";
}

// Draws from offset 0, each page starting where DrawPage says the last one ended. An empty
// document counts as printed without the printer being started.
PrintOutcome PrintDocument(THexToCanvas& renderer, QPrinter& printer,
                           const PageProgress& progress) {
    const TBytevisor* editor = renderer.Bytevisor();
    const std::int64_t size = editor != nullptr ? editor->DataSize() : 0;
    if (size <= 0)
        return PrintOutcome::Printed;
    SetPageArea(renderer, printer.width(), printer.height());
    const QString header = PageHeader(editor->FileName());

    QPainter canvas;
    if (!canvas.begin(&printer))
        throw std::runtime_error("Cannot start printing on \"" +
                                 printer.printerName().toStdString() + "\"");
    std::int64_t next = 0;
    std::int64_t total = 0;
    for (int page = 1;; ++page) {
        canvas.fillRect(0, 0, printer.width(), printer.height(), Qt::white);
        canvas.setPen(Qt::black);
        const std::int64_t start = next;
        next = renderer.DrawPage(canvas, start, size - 1, header, PageFooter(page));
        // A page that takes in no bytes would repeat forever, so the job is aborted.
        if (next <= start) {
            printer.abort();
            return PrintOutcome::PageTooSmall;
        }
        if (page == 1) {
            // Every page holds as many lines as the first, the last fewer.
            const std::int64_t perPage = next;
            // Rounds up: 1000 bytes at 300 a page give (1000 + 299) / 300 = 4 pages.
            total = (static_cast<std::int64_t>(size) + perPage - 1) / perPage;
        }
        if (progress && !progress(page, static_cast<int>(total))) {
            printer.abort();
            return PrintOutcome::Cancelled;
        }
        // Tested before newPage, so that no blank page follows the last one.
        if (next >= size)
            break;
        if (!printer.newPage())
            throw std::runtime_error("Cannot start a new page on \"" +
                                     printer.printerName().toStdString() + "\"");
    }
    // Success is reported only after the painter has ended the job without an error.
    if (!canvas.end())
        throw std::runtime_error("Cannot finish printing on \"" +
                                 printer.printerName().toStdString() + "\"");
    return PrintOutcome::Printed;
}
