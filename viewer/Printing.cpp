#include "Printing.h"

#include "FileSaving.h"
#include "HexToCanvas.h"
#include "UniqueFd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryFile>
#include <fcntl.h>
#include <stdexcept>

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
    return QStringLiteral("Страница ") + QString::number(page);
}

PdfOutput::PdfOutput(QPrinter& printer, QString target)
    : target_(std::move(target)) {
    QTemporaryFile job(QDir::tempPath() + QStringLiteral("/bytevis-XXXXXX.pdf"));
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

bool PdfOutput::Commit() {
    const platform::UniqueFd job(::open(QFile::encodeName(job_).constData(), O_RDONLY | O_CLOEXEC));
    return job.IsOpen() &&
           bytegrid::WriteWholeFile(job.Get(),
                                    std::filesystem::path(QFile::encodeName(target_).toStdString()),
                                    bytegrid::LinkAtTarget::WriteThrough);
}

PrintOutcome PrintDocument(THexToCanvas& renderer, QPrinter& printer,
                           const PageProgress& progress) {
    const TBytevisor* editor = renderer.Bytevisor();
    const std::int32_t size = editor != nullptr ? editor->DataSize() : 0;
    if (size <= 0)
        return PrintOutcome::Printed;
    SetPageArea(renderer, printer.width(), printer.height());
    const QString header = PageHeader(editor->FileName());

    QPainter canvas;
    if (!canvas.begin(&printer))
        throw std::runtime_error("Cannot start printing on \"" +
                                 printer.printerName().toStdString() + "\"");
    std::int32_t next = 0;
    std::int64_t total = 0;
    for (int page = 1;; ++page) {
        canvas.fillRect(0, 0, printer.width(), printer.height(), Qt::white);
        canvas.setPen(Qt::black);
        const std::int32_t start = next;
        next = renderer.DrawPage(canvas, start, size - 1, header, PageFooter(page));
        if (next <= start) {
            printer.abort();
            return PrintOutcome::PageTooSmall;
        }
        if (page == 1) {
            // Every page holds as many lines as the first, the last fewer.
            const std::int64_t perPage = next;
            total = (static_cast<std::int64_t>(size) + perPage - 1) / perPage;
        }
        if (progress && !progress(page, static_cast<int>(total))) {
            printer.abort();
            return PrintOutcome::Cancelled;
        }
        if (next >= size)
            break;
        if (!printer.newPage())
            throw std::runtime_error("Cannot start a new page on \"" +
                                     printer.printerName().toStdString() + "\"");
    }
    if (!canvas.end())
        throw std::runtime_error("Cannot finish printing on \"" +
                                 printer.printerName().toStdString() + "\"");
    return PrintOutcome::Printed;
}
