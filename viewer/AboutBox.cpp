#include "AboutBox.h"

#include "BytevisVersion.h"
#include "Dialogs.h"
#include "Fonts.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace {

QFont LabelFont() {
    QFont font = platform::NamedFont(QStringLiteral("Arial"), 10);
    font.setBold(true);
    return font;
}

// The parent owns the label, so callers never delete it.
QLabel* MakeLabel(QWidget* parent, const char* name, const QRect& place) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(place);
    label->setFont(LabelFont());
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

} // namespace

QString VersionLine() {
    return QStringLiteral("Bytevis - version ") + QLatin1String(BytevisVersion);
}

TAboutForm::TAboutForm(QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(
        QCoreApplication::translate("TAboutForm", "Шестнадцатеричный редактор файлов Bytevis"));
    setFont(platform::NamedFont(QStringLiteral("Arial"), 10));
    setFixedSize(316, 144);
    // Removes the "?" button that Windows can put in a dialog's title bar.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setGeometry(8, 8, 33, 33);
    panel->setFrameShape(QFrame::Box);
    Image1 = new QLabel(panel);
    Image1->setObjectName(QStringLiteral("Image1"));
    // In the panel's own coordinates: 33 pixels less a one-pixel frame on each side leaves 31, the
    // size FormCreate asks of the icon.
    Image1->setGeometry(panel->contentsRect());
    Image1->setAlignment(Qt::AlignCenter);

    // The labels reach to the right margin: the stand-in fonts are wider than the originals.
    lblVersion = MakeLabel(this, "lblVersion", {80, 16, 228, 16});
    lblCopyright = MakeLabel(this, "lblCopyright", {56, 40, 252, 16});
    lblContact = MakeLabel(this, "lblContact", {80, 64, 228, 16});
    lblContact->setText(QCoreApplication::translate("TAboutForm", "Поддержка: отдел АСР"));

    btnAboutOK = new QPushButton(QStringLiteral("OK"), this);
    btnAboutOK->setObjectName(QStringLiteral("btnAboutOK"));
    btnAboutOK->setGeometry(104, 96, 113, 25);
    btnAboutOK->setFont(LabelFont());
    btnAboutOK->setDefault(true); // Enter; Escape rejects, which closes as well
    connect(btnAboutOK, &QPushButton::clicked, this, &QDialog::accept);
    // Must come after the widgets are created, as it uses their pointers.
    FormCreate();
}

void TAboutForm::FormCreate() {
    // The icon is read once, at construction, so the application's icon has to be set before. The
    // pixmap may come out smaller than asked, and the label centres it.
    Image1->setPixmap(QApplication::windowIcon().pixmap(31, 31));
    lblVersion->setText(VersionLine());
    lblCopyright->setText(QCoreApplication::translate("TAboutForm", "© 2026, группа Bytevis"));
}

void TAboutForm::showEvent(QShowEvent* event) {
    // place_ is empty until the first hide, which selects the centred position.
    move(place_.value_or(platform::CentredOnScreen(frameGeometry().size())));
    QDialog::showEvent(event);
}

void TAboutForm::hideEvent(QHideEvent* event) {
    // For a window, pos() includes the frame just as move() does, so the dialog does not drift
    // each time it is shown again.
    place_ = pos();
    QDialog::hideEvent(event);
}
