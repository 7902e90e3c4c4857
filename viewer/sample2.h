#pragma once

// TfmPreview: the page preview window, showing one drawn page scaled into it with its
// proportions kept, anchored at the top left. Made for each preview and shown modally.

#include <QDialog>
#include <QImage>

class QLabel;

class TfmPreview : public QDialog {
    Q_OBJECT
public:
    explicit TfmPreview(const QImage& page, QWidget* parent = nullptr);

    [[nodiscard]] const QLabel* Image() const { return Image1; }

private:
    QLabel* Image1 = nullptr;
};
