#pragma once

// THexToCanvas: draws a TBytevisor's bytes as hexadecimal-dump pages onto any QPainter (an image
// for the preview, a printer for paper or PDF): a header, as many lines as fit, a footer.

#include "Bytevisor.h"
#include "HexLines.h"

#include <QFont>
#include <QObject>
#include <QPointer>

class QPainter;

class THexToCanvas : public QObject {
    Q_OBJECT
public:
    explicit THexToCanvas(QObject* owner = nullptr);

    // The bound editor; none again once that editor is destroyed.
    [[nodiscard]] TBytevisor* Bytevisor() const { return editor_; }
    void SetBytevisor(TBytevisor* editor) { editor_ = editor; }
    [[nodiscard]] const QFont& Font() const { return font_; }
    void SetFont(const QFont& font) { font_ = font; }

    // The drawing area in canvas pixels; plain fields.
    std::int32_t AreaTop = 0;
    std::int32_t AreaLeft = 0;
    std::int32_t AreaBottom = 0;
    std::int32_t AreaRight = 0;

    std::int32_t BytesPerLine = 16;
    std::int32_t BytesPerColumn = 2;
    TOffsetDisplayStyle OffsetDisplay = bytegrid::odHex;
    TOffsetDisplayStyle MemFieldDisplay = bytegrid::odHex;
    bool DisplayCharField = true;
    char OffsetSeparator = ':';
    char MemFieldSeparator = ';';
    char CharFieldSeparator = 0;
    bool ShrinkToFit = true;
    bool StretchToFit = true;

    static constexpr std::int64_t NoEditor = 2147483647;
    // Bounds of the fitting loops: a font neither shrinks below nor grows beyond these.
    static constexpr int MinFitPointSize = 1;
    static constexpr int MaxFitPointSize = 400;

    // Takes the editor's font and display settings; nothing without an editor.
    void AssignFromEditor();
    // The text of the line for the bytes from `start`, those past `last` blank (code page 1251).
    [[nodiscard]] std::string FormatLine(std::int64_t start, std::int64_t last) const;
    // Draws one page and returns the offset where the next begins: last + 1 after the last line,
    // -1 when there is nothing to draw, NoEditor without an editor.
    std::int64_t DrawPage(QPainter& canvas, std::int64_t first, std::int64_t last,
                          const QString& header, const QString& footer);

private:
    QPointer<TBytevisor> editor_;
    QFont font_;
};
