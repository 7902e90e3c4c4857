// The real message box, as the programs show it.

#include "BytevisVersion.h"
#include "Dialogs.h"
#include "TestFiles.h"

#include <QApplication>
#include <QFontMetrics>
#include <QInputDialog>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

// Shows a real message box and a real input dialog and checks what their title bars end up with. A
// modal box can only be read and closed from inside its own event loop, so the first test starts a
// timer beforehand that does both. The second compares a small dialog's width with its title drawn
// in bold.
TEST(MessageBoxTest, ABoxWithoutACaptionCarriesTheProgramsName) {
    const QString before = QApplication::applicationName();
    QApplication::setApplicationName(QString::fromLatin1(BytevisName));
    platform::SystemDialogs dialogs;
    QString caption;
    QTimer reader; // the user, reading the box and closing it
    QObject::connect(&reader, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            caption = box->windowTitle();
            box->accept();
        }
    });
    reader.start(10);
    dialogs.ShowMessage(nullptr, {QStringLiteral("Не могу записать файл"), QString(),
                                  platform::MessageIcon::Error, platform::MessageButtons::Ok});
    // The application name is shared by the whole process, so it is put back for the tests that
    // follow.
    QApplication::setApplicationName(before);
    EXPECT_EQ(caption, "Bytevis");

    // The desktop entry knows the window by the same name.
    const std::string entry = testing_support::ReadText(DATA_DIR "/desktop/bytevis.desktop");
    // The line ends on both sides make this match a whole line, so a longer key or value does not
    // pass.
    EXPECT_NE(entry.find("\nStartupWMClass=" + std::string(BytevisName) + "\n"), std::string::npos);
}

TEST(MessageBoxTest, ASmallBoxIsAsWideAsItsTitle) {
    for (const QString title :
         {QStringLiteral("Перейти по адресу..."), QStringLiteral("Перейти к записи..."),
          QStringLiteral("Go to address...")}) {
        QInputDialog dialog;
        dialog.setWindowTitle(title);
        dialog.setLabelText(QStringLiteral("($ - HEX)"));
        platform::FitTitle(dialog);
        dialog.show();
        QFont bold = QApplication::font("QMdiSubWindowTitleBar");
        bold.setBold(true);
        EXPECT_GT(dialog.width(), QFontMetrics(bold).horizontalAdvance(title) + 100)
            << title.toStdString();
        dialog.hide();
    }
}
