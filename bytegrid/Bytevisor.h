#pragma once

// TBytevisor: the byte grid editor component. It shows one document as offsets, hexadecimal
// digit columns and a character column, and edits it.
//
// The document is pieces over the opened file and over the working copy, which keeps only the
// bytes the user typed, pasted or inserted: opening copies nothing, and an edit of any size
// changes pieces only. Offsets are 64-bit. The component keeps a 64 KiB read window for
// painting, change marks for bytes changed in place, and up to 100 undo records of pieces.

#include "Bookmarks.h"
#include "ChangeMarks.h"
#include "Colors.h"
#include "GridGeometry.h"
#include "LongWork.h"
#include "PieceDocument.h"
#include "RedoSteps.h"
#include "TCustomGrid.h"
#include "UndoStore.h"
#include "WorkingCopy.h"

#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

enum TCaretStyle { csFull, csLeftLine, csBottomLine };

using bytegrid::TColor;
using bytegrid::TColors;
using bytegrid::TOffsetDisplayStyle;
using bytegrid::UndoKind;

class TBytevisor : public platform::TCustomGrid, private bytegrid::ColorsOwner {
    Q_OBJECT
public:
    // `workingFolder` holds the working copy (the temporary folder unless a test says otherwise).
    explicit TBytevisor(QWidget* parent = nullptr, std::filesystem::path workingFolder =
                                                       bytegrid::WorkingCopy::DefaultFolder());
    ~TBytevisor() override;

    static constexpr std::int64_t ReadWindowSize = 65536;

    // Document
    [[nodiscard]] std::int64_t DataSize() const { return Document.Size(); }
    // What another program did to the opened file since it was opened (PieceDocument).
    [[nodiscard]] bytegrid::PieceDocument::SourceState OpenedFileState() const {
        return Document.OpenedFileState();
    }
    // The document's name as shown; FilePath() is the name as the file system spells it.
    [[nodiscard]] const QString& FileName() const { return FileName_; }
    [[nodiscard]] const std::filesystem::path& FilePath() const { return FilePath_; }
    [[nodiscard]] bool Modified() const { return Modified_; }
    [[nodiscard]] bool ReadOnly() const { return ReadOnly_; }
    [[nodiscard]] bool CanUndo() const { return CanUndo_; }
    [[nodiscard]] bool CanRedo() const { return !RedoSteps_.Empty(); }
    [[nodiscard]] QString UndoDescription() const { return QString::fromLatin1(UndoDescription_); }
    [[nodiscard]] int UndoCount() const { return UndoStore.Count(); }
    [[nodiscard]] const std::string& WorkingFileName() const { return WorkingCopy.FileName(); }

    bool LoadFromFile(const QString& name);
    bool LoadFromFile(const std::filesystem::path& file);
    bool SaveToFile(const QString& name);
    bool SaveToFile(const std::filesystem::path& target);
    void CreateEmptyFile(const QString& name);
    void SetReadOnly(bool flag);
    [[nodiscard]] std::uint8_t ReadByte(std::int64_t pos) const;
    // The bytes from `pos` into `bytes`, which must lie inside the document. Throws
    // std::system_error when the file cannot be read.
    void ReadBytes(std::int64_t pos, std::span<std::uint8_t> bytes) const;
    // A copy of up to `count` bytes from `pos`; `count` becomes the number copied (0 when reading
    // failed). Throws "Invalid BufferFromFile argument" for a position outside the data.
    [[nodiscard]] std::vector<std::uint8_t> BufferFromFile(std::int64_t pos,
                                                           std::int64_t& count) const;

    // Long work (saving, searching) goes through `runner`, which may run
    // it on another thread and let the user stop it; none: at once, never stopped. While it
    // runs the grid shows what it showed before, and nothing changes until the work is done: a
    // stopped work leaves the document, the file on disk and every state as they were.
    void SetWorkRunner(bytegrid::WorkRunner* runner);
    [[nodiscard]] bytegrid::WorkRunner& Runner() const { return *Runner_; }
    [[nodiscard]] bool Busy() const { return Busy_; }
    // Runs `work` on `file` through the runner, the grid showing what it showed meanwhile: the
    // work may read the document (ReadBytes) from its thread. False when stopped.
    bool RunLongWork(bytegrid::WorkKind kind, const std::filesystem::path& file,
                     const bytegrid::Work& work);
    // The last long work was stopped by the user (a load or save that returned false, a Find
    // that returned SearchStopped).
    [[nodiscard]] bool WorkStopped() const { return WorkStopped_; }
    // Why the last SaveToFile failed (an errno value); 0 when it did not fail or no reason is
    // known.
    [[nodiscard]] int SaveError() const { return SaveError_; }
    // The last SaveToFile wrote a new file that could not take the old one's access control
    // list: the file is saved, but who may use it changed.
    [[nodiscard]] bool AclLost() const { return AclLost_; }
    static constexpr std::int64_t SearchStopped = -2;

    // Backups
    bool CreateBackup = true;
    QString BackupExtension = QStringLiteral(".bak");
    // A save over the document's own file, when only bytes were overwritten and nobody changed
    // the file meanwhile, writes just the changed ranges into it, guarded by a journal; no
    // backup is made then. Any other save writes the whole file as usual.
    bool SaveChangesInPlace = false;

    // Compared with `other` (none: not compared): bytes that differ from the other document's at
    // the same offset are painted on pink, bytes beyond its end on grey. `other` must outlive
    // the comparison.
    void SetComparedWith(const TBytevisor* other);
    // Bookmarks to underline (none: none); `bookmarks` must outlive the grid's use of it.
    void SetBookmarks(const bytegrid::BookmarkList* bookmarks);
    [[nodiscard]] const TBytevisor* ComparedWith() const { return ComparedWith_; }

    // Display properties
    [[nodiscard]] int BytesPerLine() const { return Geometry.bytesPerLine; }
    void SetBytesPerLine(int value);
    [[nodiscard]] int BytesPerColumn() const { return Geometry.nibblesPerGroup / 2; }
    void SetBytesPerColumn(int value);
    [[nodiscard]] TOffsetDisplayStyle OffsetDisplay() const { return OffsetDisplay_; }
    void SetOffsetDisplay(TOffsetDisplayStyle value);
    [[nodiscard]] char OffsetSeparator() const { return OffsetSeparator_; }
    void SetOffsetSeparator(char value);
    [[nodiscard]] TCaretStyle CaretStyle() const { return CaretStyle_; }
    void SetCaretStyle(TCaretStyle value);
    [[nodiscard]] bool FocusFrame() const { return FocusFrame_; }
    void SetFocusFrame(bool value);
    [[nodiscard]] bool OEMTranslate() const { return OEMTranslate_; }
    // Setting it clears EbcdicTranslate: the two exclude each other.
    void SetOEMTranslate(bool value);
    // EBCDIC characters: the character pane (and the printed page) shows each byte through the
    // EBCDIC-to-ASCII table, typed characters are stored through the ASCII-to-EBCDIC table, and
    // text searches convert their pattern through it. Setting it clears OEMTranslate.
    using ByteTable = std::array<std::uint8_t, 256>;
    void SetEbcdicTables(const ByteTable& toAscii, const ByteTable& toEbcdic);
    [[nodiscard]] bool EbcdicTranslate() const { return EbcdicTranslate_; }
    [[nodiscard]] const ByteTable& EbcdicToAscii() const { return EbcdicToAscii_; }
    [[nodiscard]] const ByteTable& AsciiToEbcdic() const { return AsciiToEbcdic_; }
    void SetEbcdicTranslate(bool value);
    [[nodiscard]] bool ShowMarkerColumn() const { return Geometry.showMarkerColumn; }
    void SetShowMarkerColumn(bool value);
    // The colour of the control's font: characters, and text outside the coloured columns.
    [[nodiscard]] TColor FontColor() const { return FontColor_; }
    void SetFontColor(TColor value);
    [[nodiscard]] TColors& Colors() { return Colors_; }
    [[nodiscard]] const TColors& Colors() const { return Colors_; }

    // Geometry
    [[nodiscard]] int CharWidth() const { return CharWidth_; }
    [[nodiscard]] int RowHeight() const { return RowHeight_; }
    [[nodiscard]] int OffsetChars() const { return OffsetChars_; }
    [[nodiscard]] int HexColumns() const { return HexColumns_; }
    [[nodiscard]] const bytegrid::GridGeometry& Layout() const { return Geometry; }
    [[nodiscard]] bytegrid::CellOffset CellToOffset(int col, RowIndex row) const {
        return Geometry.CellToOffset(col, row);
    }
    [[nodiscard]] bytegrid::Cell OffsetToCell(std::int64_t offset, bool inCharPane) const {
        return Geometry.OffsetToCell(offset, inCharPane);
    }
    [[nodiscard]] int TwinColumn(int col) const { return Geometry.TwinColumn(col); }

    // Selection, marks and markers
    [[nodiscard]] std::int64_t SelFirst() const { return SelFirst_; }
    [[nodiscard]] std::int64_t SelLast() const { return SelLast_; }
    [[nodiscard]] std::int64_t SelAnchor() const { return SelAnchor_; }
    [[nodiscard]] bool IsSelected(std::int64_t offset) const {
        return SelAnchor_ != -1 && SelFirst_ <= offset && offset <= SelLast_;
    }
    [[nodiscard]] bool IsChanged(std::int64_t offset) const { return ChangeMarks.IsSet(offset); }
    [[nodiscard]] int MarkerOfRow(RowIndex row) const;
    [[nodiscard]] const std::array<RowIndex, 10>& Markers() const { return Markers_; }
    void ClearSelection(bool repaint);
    void ResetUndo();
    [[nodiscard]] std::int64_t GetSelStart() const;
    [[nodiscard]] std::int64_t GetSelEnd() const;
    void SetSelStart(std::int64_t pos);
    void SetSelEnd(std::int64_t pos);
    [[nodiscard]] std::int64_t SelCount() const {
        return SelAnchor_ == -1 ? 0 : SelLast_ - SelFirst_ + 1;
    }
    [[nodiscard]] std::int64_t GetCursorPosition() const;
    void ExtendSelection(bytegrid::Cell from, bytegrid::Cell to);

    // Cell text: the offset column, blanks, a hex digit or a character.
    [[nodiscard]] QString CellText(int col, RowIndex row, std::int64_t& offset);
    // The character a byte shows as, a byte of code page 1251: "." below 0x20; with
    // OEMTranslate the byte is taken as code page 866 first; with EbcdicTranslate it is
    // translated to ASCII first, and "." shows a result below 0x20.
    [[nodiscard]] std::uint8_t GetDisplayChar(std::uint8_t b) const;

    // Changes (every change passes PrepareChange, which records it for undo: the pieces of the
    // bytes it will take out, `count` of them from `position`, or `oldCount` for a replacement)
    bool PrepareChange(UndoKind kind, std::int64_t position, std::int64_t count,
                       std::int64_t oldCount);
    void ChangeByte(std::uint8_t oldValue, std::uint8_t newValue, RowIndex row,
                    std::int64_t offset);
    // Size changes without undo records, for the block operations and undo.
    void AppendRaw(const std::uint8_t* data, std::int64_t count);
    void InsertRaw(const std::uint8_t* data, std::int64_t count, std::int64_t pos);

    // Layout
    void UpdateLayout();
    void UpdateGridSize();
    void UpdateOffsetColumn();
    void InvalidateRange(std::int64_t a, std::int64_t b);
    void NotifyStateChanged();

    // Read window: painting and search read through it.
    void FillWindow(std::int64_t pos);
    void StoreInWindow(std::int64_t pos, std::uint8_t value);
    [[nodiscard]] std::int64_t WindowStart() const { return WindowStart_; }
    [[nodiscard]] std::uint8_t WindowByte(std::int64_t pos) const {
        return ReadWindow[static_cast<std::size_t>(pos - WindowStart_)];
    }

    void CreateCaretShape();

    // Caret and input
    // The grid's veto hook: keeps the caret on existing bytes and maintains the selection.
    bool CanMoveTo(int col, RowIndex row);
    // The component's own keys; true when handled (the grid then does not see the key).
    bool HandleKey(Qt::KeyboardModifiers shift, int key);
    // A typed character, overwriting the byte under the caret.
    void TypeCharacter(QChar character);

    // Block operations, search and seek
    struct DeleteRange {
        std::int64_t start = 0;
        std::int64_t end = 0; // exclusive
        int col = 0;
        RowIndex row = 0;
    };
    DeleteRange GetDeleteRange();
    void RemoveRange(std::int64_t start, std::int64_t end, int col, RowIndex row);
    void DeleteSelection();
    void InsertBuffer(const std::uint8_t* data, std::int64_t count, std::int64_t pos);
    void AppendBuffer(const std::uint8_t* data, std::int64_t count);
    void ReplaceSelection(const std::uint8_t* data, std::int64_t count);
    // The offset of the lowest match lying wholly in start … last, or -1 (SearchStopped when
    // the user stopped the search). Converts the pattern in
    // place: to code page 866 with `translate` and OEMTranslate (to EBCDIC with
    // EbcdicTranslate), to lower case with `ignoreCase`; with EbcdicTranslate, case is ignored
    // on the ASCII characters the bytes stand for.
    std::int64_t Find(std::uint8_t* data, std::int64_t len, std::int64_t start, std::int64_t last,
                      bool ignoreCase, bool translate);
    // Puts `with` in place of the `length` bytes at each of `matches` (in order, none overlapping
    // another), as one change with its undo record. Of the same length, the bytes are written
    // over and marked as changed; of another, the range from the first match to the end of the
    // last is replaced as a selection is. False (nothing changes) when the document is read-only
    // or the matches do not lie inside it.
    bool ReplaceMatches(const std::vector<std::int64_t>& matches, std::int64_t length,
                        std::span<const std::uint8_t> with);
    // Writes `bytes` over as many of the document's from `position`, as one change with its undo
    // record, the bytes written over marked as changed. False (nothing changes) when the
    // document is read-only or they do not lie wholly inside it.
    bool OverwriteBytes(std::int64_t position, std::span<const std::uint8_t> bytes);
    // Writes `pattern` repeated over the `count` bytes from `position` in the same way (the last
    // repetition cut short). The document holds the pattern once, however large the range.
    bool FillBytes(std::int64_t position, std::int64_t count,
                   std::span<const std::uint8_t> pattern);
    // Every match of `pattern` (nothing: any byte there) lying wholly in start … last, lowest
    // first, overlapping ones too, its bytes converted as Find converts its pattern; `hit` is told
    // each offset (on the runner's thread) and returns false to stop. False when the user
    // stopped the search.
    bool FindEach(std::vector<std::optional<std::uint8_t>> pattern, std::int64_t start,
                  std::int64_t last, bool ignoreCase, bool translate,
                  const std::function<bool(std::int64_t)>& hit);
    // Moves the caret; origin 0 from the start, 1 from the caret, 2 from the last byte.
    bool Seek(std::int64_t offset, int origin, bool mustFit);

    // Undo
    void Undo();
    // Brings back what the last Undo reverted: the bytes, size, change marks, caret, selection
    // and modified state the command had left, and its undo record. Any new change, a save and
    // a load forget what could be redone.
    void Redo();

    // Draws every visible cell onto `painter` as the screen shows them (for images in tests and
    // benchmarks).
    void Render(QPainter& painter) { PaintCells(painter, viewport()->rect()); }

signals:
    // The state a status bar or menu shows may have changed.
    void OnStateChanged(TBytevisor* sender);
    // `removed` bytes at `position` gave way to `inserted` others (an overwrite: as many).
    void OnDocumentChanged(std::int64_t position, std::int64_t removed, std::int64_t inserted);
    // The document is another one: loaded, new or emptied.
    void OnDocumentReplaced();
    // The rows shown moved: scrolled, whether the caret moved or not.
    void OnScrolled();

protected:
    bool SelectCell(int col, RowIndex row) override { return CanMoveTo(col, row); }
    void keyPressEvent(QKeyEvent* event) override;
    void CellPressed(QMouseEvent* event) override;
    void DrawCell(QPainter& painter, int col, RowIndex row, const QRect& rect) override;
    void paintEvent(QPaintEvent* event) override;
    void TopLeftChanged() override;
    void DeferredMessage(int param) override;
    void FocusGained() override;
    void FocusLost() override;

private:
    void ColorsChanged(bool background) override;
    [[nodiscard]] bool ChangeAllowed(UndoKind kind) const {
        return DataSize() > 0 || kind == UndoKind::BufferInserted ||
               kind == UndoKind::BufferAppended;
    }
    // A change with its undo record: the bytes it takes out at `position` (see RemovedCount)
    // give way to `inserted`. False when not allowed; a full disk throws with nothing changed.
    bool Edit(UndoKind kind, std::int64_t position, std::int64_t count, std::int64_t oldCount,
              std::span<const std::uint8_t> inserted);
    // ReplaceSelection with the `count` new bytes already kept, as pieces.
    void ReplaceSelectionWith(const std::vector<bytegrid::Piece>& pieces, std::int64_t count);
    // The same with the inserted bytes already kept, as pieces.
    bool EditWith(UndoKind kind, std::int64_t position, std::int64_t count, std::int64_t oldCount,
                  const std::vector<bytegrid::Piece>& added);
    // The bytes a change of `kind` takes out at its position.
    [[nodiscard]] static std::int64_t RemovedCount(UndoKind kind, std::int64_t count,
                                                   std::int64_t oldCount);
    // An undo record holding the caret, selection and modified state.
    [[nodiscard]] bytegrid::UndoRecord RecordOfState() const;
    // The pieces of `removed` bytes at `position` give way to `inserted` (kept in the working
    // copy first: a full disk throws with nothing changed).
    void SpliceDocument(std::int64_t position, std::int64_t removed,
                        std::span<const std::uint8_t> inserted);
    // What follows a removal that left `remaining` bytes: the caret on (col, row), or on the
    // last byte when that lies beyond them, the grid resized and the selection gone.
    void AfterRemoval(std::int64_t remaining, int col, RowIndex row);
    // What follows an insertion into a document that was empty or not.
    void AfterInsertion(bool wasEmpty);
    void ReadBlock(std::uint8_t* dest, std::int64_t pos, std::int64_t count) const;
    // A search pattern converted in place as Find converts it; the table text bytes are folded
    // through (null: none).
    const std::uint8_t* ConvertPattern(std::span<std::uint8_t> data, bool ignoreCase,
                                       bool translate) const;
    void AfterLoad();
    // Writes the changed ranges into the document's own file when it can be saved in place:
    // nothing when it cannot, else whether it was saved (false also when stopped).
    std::optional<bool> SaveInPlace(const std::filesystem::path& target);
    // What follows a save to `target`: no changes, no undo, the document that file.
    void AfterSave(const std::filesystem::path& target);
    // After a save to `target`: the document is that file, one piece again, when it can be
    // opened and holds what was written.
    void ReopenAs(const std::filesystem::path& target);
    // The undo record emptied; the redo steps stay.
    void ForgetUndo();
    // The redo step of the newest undo record, with the document as that record's command left it.
    [[nodiscard]] bytegrid::RedoStep CaptureRedo(const bytegrid::UndoRecord& header) const;
    void SetFilePath(const std::filesystem::path& path);
    void RestoreCaretAndSelection(const bytegrid::UndoRecord& header);
    void PopRecord();
    [[nodiscard]] bool CaretInCharPane() const { return CellToOffset(Col(), Row()).inCharPane; }
    [[nodiscard]] std::int64_t CaretOffset() const { return CellToOffset(Col(), Row()).offset; }
    void MoveTo(bytegrid::Cell cell) { MoveCurrent(cell.col, cell.row); }
    [[nodiscard]] QColor ToQColor(TColor color) const;
    void DrawGlyph(QPainter& painter, const QRect& rect, QChar character, const QColor& color);
    void DrawText(QPainter& painter, const QRect& rect, const QString& text, const QColor& color);

    int CharWidth_ = -1;
    int RowHeight_ = 0;
    TColors Colors_{this};
    bytegrid::GridGeometry Geometry;
    int OffsetChars_ = -1;
    int HexColumns_ = 32;
    bytegrid::WorkingCopy WorkingCopy;
    mutable bytegrid::PieceDocument Document{WorkingCopy}; // reading fills its page cache
    bool FocusFrame_ = true;
    bytegrid::UndoStore UndoStore;
    bool ReadOnly_ = true;
    std::vector<std::uint8_t> ReadWindow;
    std::int64_t WindowStart_ = -1;
    QString FileName_;
    std::filesystem::path FilePath_;
    bytegrid::ChangeMarks ChangeMarks;
    std::array<RowIndex, 10> Markers_;
    std::int64_t SelFirst_ = -1;
    std::int64_t SelAnchor_ = -1;
    std::int64_t SelLast_ = -1;
    bool Selecting = false;
    // Shift went down over a selection the keyboard did not make: the selection stays until a
    // Shift+movement starts a new one from the caret, so that Shift+Del and Shift+Ins act on it.
    bool SelectionRestarts_ = false;
    bool CanUndo_ = false;
    bytegrid::RedoSteps RedoSteps_;
    const char* UndoDescription_ = bytegrid::NoUndoDescription;
    QPointer<const TBytevisor> ComparedWith_; // null once that grid is gone
    const bytegrid::BookmarkList* Bookmarks_ = nullptr;
    bool OEMTranslate_ = false;
    bool EbcdicTranslate_ = false;
    ByteTable EbcdicToAscii_{};
    ByteTable AsciiToEbcdic_{};
    ByteTable EbcdicFold_{}; // an EBCDIC byte to the EBCDIC byte of its ASCII lower case
    bool Modified_ = false;
    TOffsetDisplayStyle OffsetDisplay_ = bytegrid::odHex;
    char OffsetSeparator_ = ':';
    TCaretStyle CaretStyle_ = csFull;
    TColor FontColor_ = bytegrid::clWindowText;

    // Clear while a move made inside CanMoveTo runs; one for all components.
    static inline bool MoveGuard = true;

    bytegrid::ImmediateRunner ImmediateRunner_;
    bytegrid::WorkRunner* Runner_ = &ImmediateRunner_;
    bool Busy_ = false;
    bool WorkStopped_ = false;
    int SaveError_ = 0;
    bool AclLost_ = false;
    QPixmap FrozenView_; // what the grid shows while long work runs

    // Glyphs drawn once per character and colour, then copied into cells.
    QHash<quint64, QImage> glyphs_;
};

// The backup's name: `name` with its extension (from the last "." of the last path element)
// replaced by `extension`, or `extension` appended when it has none.
[[nodiscard]] QString BackupFileName(const QString& name, const QString& extension);
[[nodiscard]] std::filesystem::path BackupFilePath(const std::filesystem::path& file,
                                                   const std::string& extension);
