#pragma once

// A shown TBytevisor over a document in a temporary folder, driven by real key and mouse events,
// with the live Shift and left-button state under the test's control.

#include "Bytevisor.h"
#include "LiveInput.h"
#include "TestFiles.h"

#include <QTest>
#include <gtest/gtest.h>

namespace testing_support {

// The caret as offset, pane and digit (0 high, 1 low; 0 in the character pane).
struct Caret {
    std::int64_t offset;
    bool inCharPane;
    int nibble;
    friend bool operator==(const Caret&, const Caret&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Caret& c) {
        return out << c.offset << (c.inCharPane ? " chars" : " hex") << " nibble " << c.nibble;
    }
};

class GridFixture : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetLiveInputReader([this] { return live_; });
        grid_ = std::make_unique<TBytevisor>(nullptr, dir_.Path());
        grid_->resize(900, 400);
        grid_->CreateEmptyFile(QStringLiteral("Untitled"));
        grid_->show();
        grid_->setFocus();
    }
    void TearDown() override {
        grid_.reset();
        platform::SetLiveInputReader({});
    }

    void Load(const Bytes& bytes) {
        WriteFile(dir_ / "doc.bin", bytes);
        ASSERT_TRUE(grid_->LoadFromFile(QString::fromStdString(dir_ / "doc.bin")));
    }
    static Bytes Sequence(std::size_t size) {
        Bytes bytes(size);
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<std::uint8_t>(i);
        return bytes;
    }
    Bytes Contents() const {
        std::int64_t count = grid_->DataSize();
        return count == 0 ? Bytes{} : grid_->BufferFromFile(0, count);
    }

    // A key with its modifiers, Shift held down live while it is pressed.
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        live_.shift = modifiers & Qt::ShiftModifier;
        QTest::keyClick(grid_.get(), key, modifiers);
        live_.shift = false;
    }
    void Type(char character) { QTest::keyClick(grid_.get(), character); }
    void ShiftDown() {
        live_.shift = true;
        QTest::keyPress(grid_.get(), Qt::Key_Shift, Qt::ShiftModifier);
    }
    void ShiftUp() {
        QTest::keyRelease(grid_.get(), Qt::Key_Shift, Qt::NoModifier);
        live_.shift = false;
    }
    // A left click on a cell, the button held live while it is down.
    void Click(int col, int row) {
        const QRect cell = grid_->CellRect(col, row);
        ASSERT_FALSE(cell.isEmpty()) << col << "," << row;
        live_.leftButton = true;
        QTest::mousePress(grid_->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseRelease(grid_->viewport(), Qt::LeftButton, {}, cell.center());
        live_.leftButton = false;
    }

    Caret CaretNow() const {
        const bytegrid::CellOffset at = grid_->CellToOffset(grid_->Col(), grid_->Row());
        return {at.offset, at.inCharPane, at.inCharPane ? 0 : (grid_->Col() - 2) % 2};
    }

    TempDir dir_;
    std::unique_ptr<TBytevisor> grid_;
    platform::LiveInputState live_;
};

} // namespace testing_support
