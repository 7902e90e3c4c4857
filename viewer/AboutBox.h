#pragma once

// TAboutForm: the viewer's about box, a small fixed dialog with the program's icon, name,
// version and copyright. Centred on the screen when first shown, and where it was left after.

#include <QDialog>
#include <optional>

class QLabel;
class QPushButton;

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget* parent = nullptr);

    // Escape closes it with the OK result too.
    void reject() override { accept(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void FormCreate();

    QLabel* Image1 = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblCopyright = nullptr;
    QLabel* lblContact = nullptr;
    QPushButton* btnAboutOK = nullptr;
    std::optional<QPoint> place_; // where it was left
};

// "Bytevis - version 1.2.0.1"
[[nodiscard]] QString VersionLine();
