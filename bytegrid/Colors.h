#pragma once

// The colour roles of the byte grid. A colour is 0x00BBGGRR, or a system colour with the high
// bit set and the system colour's index in the low byte.

#include <cstdint>

namespace bytegrid {

using TColor = std::uint32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clSystemColor = 0x80000000;
inline constexpr TColor clWindow = clSystemColor | 5;     // the system window colour
inline constexpr TColor clWindowText = clSystemColor | 8; // the system window text colour
// Bytes of a compared document: differing from the other's (pink), beyond its end (grey).
inline constexpr TColor DiffersColor = 0xCBC0FF;
inline constexpr TColor BeyondComparedColor = 0xD8D8D8;
// The underline of bookmarked bytes: lime, apart from the change, selection and compare colours.
inline constexpr TColor BookmarkColor = 0x00FF00;

// (255 − red, 255 − green, 255 − blue) of the colour's low three bytes.
[[nodiscard]] constexpr TColor InverseColor(TColor c) {
    const TColor red = c & 0xFF, green = (c >> 8) & 0xFF, blue = (c >> 16) & 0xFF;
    return (255 - red) | (255 - green) << 8 | (255 - blue) << 16;
}

// Told when a colour changes: repaint later, or at once for the background.
class ColorsOwner {
public:
    virtual void ColorsChanged(bool background) = 0;

protected:
    ~ColorsOwner() = default;
};

class TColors {
public:
    explicit TColors(ColorsOwner* owner)
        : Owner(owner) {}
    TColors(const TColors&) = delete;
    TColors& operator=(const TColors&) = delete;

    [[nodiscard]] TColor GetBackground() const { return Background; }
    [[nodiscard]] TColor GetPositionBackground() const { return PositionBackground; }
    [[nodiscard]] TColor GetPositionText() const { return PositionText; }
    [[nodiscard]] TColor GetChangedBackground() const { return ChangedBackground; }
    [[nodiscard]] TColor GetChangedText() const { return ChangedText; }
    [[nodiscard]] TColor GetCursorFrame() const { return CursorFrame; }
    [[nodiscard]] TColor GetOffset() const { return Offset; }
    [[nodiscard]] TColor GetOddColumn() const { return OddColumn; }
    [[nodiscard]] TColor GetEvenColumn() const { return EvenColumn; }
    [[nodiscard]] TColor OddColumnComplement() const { return OddComplement; }
    [[nodiscard]] TColor EvenColumnComplement() const { return EvenComplement; }

    void SetBackground(TColor value) { Set(Background, value, true); }
    void SetPositionBackground(TColor value) { Set(PositionBackground, value); }
    void SetPositionText(TColor value) { Set(PositionText, value); }
    void SetChangedBackground(TColor value) { Set(ChangedBackground, value); }
    void SetChangedText(TColor value) { Set(ChangedText, value); }
    void SetCursorFrame(TColor value) { Set(CursorFrame, value); }
    void SetOffset(TColor value) { Set(Offset, value); }
    void SetOddColumn(TColor value) {
        OddComplement = InverseColor(value);
        Set(OddColumn, value);
    }
    void SetEvenColumn(TColor value) {
        EvenComplement = InverseColor(value);
        Set(EvenColumn, value);
    }

private:
    void Set(TColor& field, TColor value, bool background = false) {
        if (field == value)
            return;
        field = value;
        if (Owner != nullptr)
            Owner->ColorsChanged(background);
    }

    TColor Offset = clBlack;
    TColor OddColumn = clBlue;
    TColor OddComplement = InverseColor(clBlue);
    TColor EvenColumn = clNavy;
    TColor EvenComplement = InverseColor(clNavy);
    ColorsOwner* Owner;
    TColor PositionBackground = clMaroon;
    TColor CursorFrame = clNavy;
    TColor Background = clWindow;
    TColor ChangedText = clMaroon;
    TColor PositionText = clWhite;
    TColor ChangedBackground = 0xA8FFFF;
};

} // namespace bytegrid
