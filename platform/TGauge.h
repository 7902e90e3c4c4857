#pragma once

// A progress gauge: a blue bar over a sunken field, the whole percentage in bold in the middle.

#include <QWidget>

namespace platform {

class TGauge : public QWidget {
    Q_OBJECT
public:
    explicit TGauge(QWidget* parent = nullptr);

    [[nodiscard]] int Progress() const { return progress_; }
    // Clamped to MinValue … MaxValue.
    void SetProgress(int value);

    [[nodiscard]] int MinValue() const { return 0; }
    [[nodiscard]] int MaxValue() const { return 100; }
    [[nodiscard]] QString PercentText() const;

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int progress_ = 0;
};

} // namespace platform
