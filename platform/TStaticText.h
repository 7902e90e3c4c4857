#pragma once

// A static text in a sunken frame that reports a click.

#include <QLabel>

namespace platform {

class TStaticText : public QLabel {
    Q_OBJECT
public:
    explicit TStaticText(const QString& text, QWidget* parent = nullptr);

signals:
    void Click();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

} // namespace platform
