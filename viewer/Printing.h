#pragma once

// Pages of the hexadecimal dump, the same for paper, PDF and the preview: a margin of one
// twentieth of the page on every side, a white page, black text, the header "Bytevis: NAME"
// and the footer "Страница N".

#include <QString>
#include <functional>

class QPrinter;
class THexToCanvas;

// The renderer's area for a page of `width` × `height` pixels.
void SetPageArea(THexToCanvas& renderer, int width, int height);
// "Bytevis: " and the document's name without its folder.
[[nodiscard]] QString PageHeader(const QString& fileName);
// "Страница " and the page number.
[[nodiscard]] QString PageFooter(int page);

enum class PrintOutcome {
    Printed,
    Cancelled,    // the progress report asked to stop; the job was aborted
    PageTooSmall, // not one dump line fits between header and footer; the job was aborted
};

// Called after each page with the pages done and the job's total; false cancels the job.
using PageProgress = std::function<bool(int done, int total)>;

// A PDF job's file: the printer writes one of its own in the temporary folder, which goes to
// the target only once the job is complete, as saving does; it is removed in any case.
class PdfOutput {
public:
    PdfOutput(QPrinter& printer, QString target);
    PdfOutput(const PdfOutput&) = delete;
    PdfOutput& operator=(const PdfOutput&) = delete;
    ~PdfOutput();

    [[nodiscard]] const QString& Target() const { return target_; }
    // Writes the finished job to the target; false when the job is not whole (the printer
    // reports an error, or a write of the job was lost) or the target cannot be written.
    [[nodiscard]] bool Commit();

private:
    QPrinter& printer_;
    QString target_;
    QString job_;
};

// True when the PDF file open at `fd` is whole: it ends with its trailer, and the
// cross-reference table the trailer points to, and every object that table lists, stand at the
// offsets the writer counted. A write lost on the way (a full disk) shifts or cuts them.
[[nodiscard]] bool IsCompletePdf(int fd);

// Prints the whole document of the renderer's editor on `printer`, every page, on the printer's
// whole sheet (set it to full-page). The renderer's settings must have been taken from the
// editor. Throws std::runtime_error when the printer
// will not start or take a page.
PrintOutcome PrintDocument(THexToCanvas& renderer, QPrinter& printer, const PageProgress& progress);
