/*
 * Prints a range of the editor's bytes through a painter, one page per call. DrawPage has
 * FormatLine read and format each row, fits the font to the width of the first row, then draws
 * downwards between header and footer. The position it returns is the `first` of the next page, so
 * a caller goes on until it passes the last byte or a negative value reports that nothing was
 * drawn.
 */
#include "HexToCanvas.h"

#include "CodePages.h"
#include "Fonts.h"

#include <QPainter>
#include <cmath>

namespace {

QString FromCp1251(const std::string& text) {
    QString shown;
    shown.reserve(static_cast<qsizetype>(text.size()));
    // The cast matters where char is signed: bytes from 0x80 up would otherwise be negative.
    for (const char c : text)
        shown += QChar(platform::Cp1251ToUnicode(static_cast<std::uint8_t>(c)));
    return shown;
}

// Puts the canvas font back on every way out.
class CanvasFontGuard {
public:
    explicit CanvasFontGuard(QPainter& canvas)
        : canvas_(canvas)
        , saved_(canvas.font()) {}
    CanvasFontGuard(const CanvasFontGuard&) = delete;
    CanvasFontGuard& operator=(const CanvasFontGuard&) = delete;
    ~CanvasFontGuard() { canvas_.setFont(saved_); }

private:
    // A reference, so the painter must outlive the guard.
    QPainter& canvas_;
    QFont saved_;
};

} // namespace

THexToCanvas::THexToCanvas(QObject* owner)
    : QObject(owner)
    , font_(platform::NamedFont(QStringLiteral("Courier"), 12)) {}

// Font, grouping and offset style follow the editor, while the byte and character fields get fixed
// settings. Without an editor the present settings stay.
void THexToCanvas::AssignFromEditor() {
    if (!editor_)
        return;
    font_ = editor_->font();
    BytesPerColumn = editor_->BytesPerColumn();
    OffsetSeparator = editor_->OffsetSeparator();
    OffsetDisplay = editor_->OffsetDisplay();
    BytesPerLine = editor_->BytesPerLine();
    MemFieldDisplay = bytegrid::odHex;
    MemFieldSeparator = ' ';
    DisplayCharField = true;
    CharFieldSeparator = 0;
}

// Needs editor_ to be set; DrawPage checks that before calling.
std::string THexToCanvas::FormatLine(std::int64_t start, std::int64_t last) const {
    bytegrid::HexLineFormat format;
    format.bytesPerLine = BytesPerLine;
    format.bytesPerColumn = BytesPerColumn;
    format.offsetDisplay = OffsetDisplay;
    format.memFieldDisplay = MemFieldDisplay;
    format.displayCharField = DisplayCharField;
    format.offsetSeparator = OffsetSeparator;
    format.memFieldSeparator = MemFieldSeparator;
    format.charFieldSeparator = CharFieldSeparator;
    format.offsetChars = editor_->OffsetChars();
    // `last` is inclusive, hence the + 1: start 32 and last 40 give 9 bytes. The clamp holds the
    // count to one row, and to 0 when start lies past the end.
    std::int64_t count = std::clamp<std::int64_t>(
        std::min(last, editor_->DataSize() - 1) - start + 1, 0, std::max(BytesPerLine, 0));
    const std::vector<std::uint8_t> bytes =
        count > 0 ? editor_->BufferFromFile(start, count) : std::vector<std::uint8_t>{};
    const TBytevisor* editor = editor_;
    return bytegrid::FormatHexLine(format, start, bytes,
                                   [editor](std::uint8_t b) { return editor->GetDisplayChar(b); });
}

std::int64_t THexToCanvas::DrawPage(QPainter& canvas, std::int64_t first, std::int64_t last,
                                    const QString& header, const QString& footer) {
    if (BytesPerLine < 1)
        return -1;
    if (!editor_)
        return NoEditor;
    if (last >= editor_->DataSize())
        last = editor_->DataSize() - 1;
    if (last < first)
        return -1;
    // Formed before the font is chosen, because width() measures this line.
    QString line = FromCp1251(FormatLine(first, last));

    const CanvasFontGuard restore(canvas);
    QFont font = font_;
    canvas.setFont(font);
    const auto width = [&canvas, &line] {
        return canvas.fontMetrics().horizontalAdvance(line);
    };
    // False at either size limit, with the font unchanged, which is what ends the loops below when
    // the line cannot be made to fit.
    const auto resize = [&canvas, &font](int delta) {
        const int size = font.pointSize() + delta;
        if (size < MinFitPointSize || size > MaxFitPointSize)
            return false;
        font.setPointSize(size);
        canvas.setFont(font);
        return true;
    };
    const int room = AreaRight - AreaLeft;
    if (StretchToFit) {
        // Growing stops at the first size that fills the room, which may be too wide, so the
        // second loop steps back.
        while (width() < room && resize(+1)) {
        }
        while (width() > room && resize(-1)) {
        }
    }
    if (ShrinkToFit) {
        while (width() > room && resize(-1)) {
        }
    }

    const int height = canvas.fontMetrics().height();
    // A height of 20 gives a step of 24. For very small heights rounding adds nothing (2.4 becomes
    // 2), so one pixel is added.
    int step = static_cast<int>(std::lround(height * 1.2));
    if (step == height)
        ++step;
    // drawText places the baseline, while y here is the top of the line.
    const int ascent = canvas.fontMetrics().ascent();
    const auto write = [&canvas, ascent](int x, int y, const QString& text) {
        canvas.drawText(x, y + ascent, text);
    };

    int y = AreaTop;
    if (!header.isEmpty()) {
        write(AreaLeft, y, header);
        y += step;
    }
    // Keeps one step free at the foot for the footer.
    const int bottom = footer.isEmpty() ? AreaBottom : AreaBottom - step;
    while (y + step <= bottom) {
        write(AreaLeft, y, line);
        // The row just drawn reached `last`: with 16 bytes per line, first 32 and last 47, 48 is
        // past 47 and is returned. When the page fills up sooner, `first` is the start of the row
        // not yet drawn.
        if (static_cast<std::int64_t>(first) + BytesPerLine > last) {
            first = last + 1;
            break;
        }
        first += BytesPerLine;
        line = FromCp1251(FormatLine(first, last));
        y += step;
    }
    if (!footer.isEmpty())
        write(AreaLeft, bottom, footer);
    return first;
}
