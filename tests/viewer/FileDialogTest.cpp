// Qt's file dialogs as the programs use them.

#include "Dialogs.h"
#include "TestFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMimeDatabase>
#include <QSettings>
#include <QTimer>
#include <gtest/gtest.h>

using namespace testing_support;

// Taken literally, the pattern *.* needs a dot in the name and would hide "noext". The type box
// keeps the familiar text while the file model gets a pattern that lets such names through.
TEST(FileDialogTest, AllFilesShowsThePatternAndTakesNamesWithoutADot) {
    const auto dialog = platform::MakeFileDialog(nullptr, QStringLiteral("Open file"), QString(),
                                                 QStringLiteral("All Files (*.*)"));
    EXPECT_EQ(dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))->currentText(),
              "All Files (*.*)");
    const QStringList patterns = dialog->findChild<QFileSystemModel*>()->nameFilters();
    EXPECT_TRUE(QDir::match(patterns, QStringLiteral("noext"))) << patterns.join(' ').toStdString();
    EXPECT_TRUE(QDir::match(patterns, QStringLiteral("a.bin")));

    // A narrower type still filters, so the matches above do not come from patterns that let
    // everything through.
    const auto pdf =
        platform::MakeFileDialog(nullptr, QString(), QString(), QStringLiteral("PDF (*.pdf)"));
    EXPECT_FALSE(
        QDir::match(pdf->findChild<QFileSystemModel*>()->nameFilters(), QStringLiteral("a.bin")));
}

TEST(FileDialogTest, NothingIsKeptBetweenRuns) {
    TempDir dir;
    platform::MakeFileDialog(nullptr, QString(), QString::fromStdString(dir.Path().string()),
                             QString())
        .reset(); // a dialog writes its settings as it goes
    // Qt keeps its file dialog's state under this name. With the path below /dev/null, which is no
    // folder, nothing can be written there.
    const QSettings settings(QSettings::UserScope, QStringLiteral("QtProject"));
    EXPECT_TRUE(settings.allKeys().isEmpty()) << settings.fileName().toStdString();
    EXPECT_TRUE(settings.fileName().startsWith(QStringLiteral("/dev/null/")))
        << settings.fileName().toStdString();
}

TEST(FileDialogTest, FileTypesComeFromNamesNeverFromContents) {
    TempDir dir;
    // A PNG picture's first bytes in a file named as text: a reader of contents says PNG.
    WriteFile(dir / "picture.txt", Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0});
    const QFileInfo info(QString::fromStdString(dir / "picture.txt"));
    const QMimeDatabase types;
    // Makes sure the contents do read as PNG, so the provider's answer below can only come from
    // the name.
    ASSERT_EQ(types.mimeTypeForFile(info, QMimeDatabase::MatchContent).name(), "image/png");
    const platform::NameOnlyIconProvider provider;
    EXPECT_EQ(provider.type(info), types.mimeTypeForName(QStringLiteral("text/plain")).comment());
    EXPECT_FALSE(provider.icon(info).isNull());
}

TEST(FileDialogTest, TheReadOnlyBoxSpeaksRussian) {
    platform::SystemDialogs dialogs;
    QString boxText;
    // Queued before the call that blocks: the dialog runs its own event loop, and the timer fires
    // in there once the dialog is up. Rejecting it is what lets ChooseFileToOpen return, with an
    // empty path.
    QTimer::singleShot(0, [&boxText] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        boxText = dialog->findChild<QCheckBox*>()->text();
        dialog->reject();
    });
    const platform::OpenFileAnswer answer = dialogs.ChooseFileToOpen(
        nullptr, {QStringLiteral("Open file"), QStringLiteral("All Files (*.*)"), {}});
    EXPECT_TRUE(answer.path.isEmpty());
    EXPECT_EQ(boxText, "Только для чтения");
}
