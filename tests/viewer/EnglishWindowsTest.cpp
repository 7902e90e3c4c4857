// The viewer under English: every text its windows show and every message they give is English,
// and the dialogs' texts fit their widgets.

#include "AboutBox.h"
#include "CallRecordGenerator.h"
#include "CompareCommands.h"
#include "EditorTools.h"
#include "HitList.h"
#include "ToolDialogs.h"
#include "Language.h"
#include "MenuTable.h"
#include "ScriptedPlatform.h"
#include "TestFiles.h"
#include "TextAudit.h"
#include "calch.h"
#include "findf.h"
#include "sample1.h"
#include "sample2.h"

#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <fstream>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

void Settle() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Reports each Cyrillic text as a failure of its own without ending the test, so one run shows the
// whole list under the name in what.
void ExpectEnglish(QWidget* window, const char* what) {
    for (const std::string& text : CyrillicTexts(window))
        ADD_FAILURE() << what << ": " << text;
}

void ExpectFitting(QWidget* window, const char* what) {
    for (const std::string& text : ClippedTexts(window))
        ADD_FAILURE() << what << ": " << text;
}

// The translations are a member and so are in force before SetUp() creates the window. Texts are
// checked after the windows have been filled and opened, when more of them show.
class EnglishWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto bytes = cdrgen::GenerateFile({.seed = 3, .blocks = 3});
        // Two copies of the same file, for a comparison without differences. The temporary stream
        // closes at the end of its statement, so the bytes are written before the window reads
        // them.
        for (const char* name : {"day.cdr", "again.cdr"})
            std::ofstream(dir_ / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        form_ = std::make_unique<TForm1>(dialogs_, std::nullopt, dir_.Path());
        form_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    }
    void TearDown() override { form_.reset(); } // before the translations go

    void Trigger(const char* item) {
        form_->Menus().Trigger(form_->Menus().Item(item));
        Settle();
    }

    const platform::Translations english_{platform::Language::English, QStringLiteral("bytevis")};
    TempDir dir_;
    ScriptedDialogs dialogs_;
    std::unique_ptr<TForm1> form_;
};

} // namespace

TEST_F(EnglishWindowsTest, TheMainWindowItsMenusPanelsAndMessagesAreEnglish) {
    ExpectEnglish(form_.get(), "empty");
    dialogs_.files.push_back(QString::fromStdString(dir_ / "day.cdr"));
    form_->ffnen1Click();
    Settle();
    Trigger("RecordPanel1");
    Trigger("RecordTable1");
    dialogs_.files.push_back(QString::fromStdString(dir_ / "again.cdr"));
    Trigger("Compare1");
    ASSERT_TRUE(form_->Comparison().Comparing());
    Trigger("DataInspector1");
    Trigger("Bookmarks1");
    ASSERT_TRUE(form_->Tools().FindAll(*ParseSearchText(QStringLiteral("F0"))));
    ASSERT_TRUE(form_->Tools().Hits().isVisible());
    // Every menu opened once, as a person would: some items name what they do only then.
    for (QMenu* menu : form_->menuBar()->findChildren<QMenu*>()) {
        // Submenus are found here as menus of their own, so an item that opens one is skipped, as
        // separators are.
        for (QAction* item : menu->actions()) {
            if (!item->isSeparator() && item->menu() == nullptr)
                form_->Menus().OpenMenusOf(item);
        }
    }
    Settle();
    ExpectEnglish(form_.get(), "with a call-record file, its panel, table and a comparison");
    EXPECT_EQ(form_->menuBar()->actions().front()->text(), "&File");

    Trigger("NextDifference1"); // none: the files are the same
    // Answers are queued one by one ahead of the command that asks for them.
    dialogs_.texts.push_back(QStringLiteral("9999"));
    Trigger("GoToRecord1"); // beyond the last record
    dialogs_.texts.push_back(QStringLiteral("$10"));
    Trigger("Goto1");
    Trigger("EndCompare1");
    // Accepts the fill dialog as it stands, so its message about the missing pattern is collected
    // too; the hook is then taken off again.
    dialogs_.onModal = [](QDialog&) { return int(QDialog::Accepted); };
    Trigger("Fill1"); // no pattern
    dialogs_.onModal = {};
    form_->Tools().Fill({1});
    ExpectEnglish(form_.get(), "after the messages");
    // Without this the loop below would pass on an empty list and check nothing.
    ASSERT_FALSE(dialogs_.messages.empty());
    for (const auto& shown : dialogs_.messages) {
        EXPECT_FALSE(HasCyrillic(shown.request.text)) << shown.request.text.toStdString();
        EXPECT_FALSE(HasCyrillic(shown.request.caption)) << shown.request.caption.toStdString();
    }
    ASSERT_FALSE(dialogs_.textRequests.empty());
    for (const auto& asked : dialogs_.textRequests) {
        EXPECT_FALSE(HasCyrillic(asked.caption)) << asked.caption.toStdString();
        EXPECT_FALSE(HasCyrillic(asked.prompt)) << asked.prompt.toStdString();
    }
}

TEST_F(EnglishWindowsTest, EveryMenuHasAcceleratorsOfItsOwn) {
    // The accelerators are letters of the translated texts, so English needs a check of its own.
    for (const std::string& clash : SharedAccelerators(form_.get()))
        ADD_FAILURE() << clash;
}

TEST_F(EnglishWindowsTest, TheDialogsAreEnglishAndTheirTextsFit) {
    // The first four dialogs are locals with the window as parent: they are destroyed at the end
    // of the test, before form_, so the parent does not delete them a second time. The other three
    // come from the tools.
    TFindForm find(form_.get());
    THexCalc calculator(dialogs_, form_.get());
    TAboutForm about(form_.get());
    TfmPreview preview(QImage(200, 300, QImage::Format_RGB32), form_.get());
    EditorTools& tools = form_->Tools();
    const std::pair<QWidget*, const char*> dialogs[] = {
        {&find, "find"},
        {&calculator, "calculator"},
        {&about, "about"},
        {&preview, "preview"},
        {&tools.ChecksumsDialog(), "checksums"},
        {&tools.FillDialog(), "fill"},
        {&tools.ReplaceDialog(), "replace"}};
    for (const auto& [dialog, name] : dialogs) {
        // Shown before it is measured, since the layout gives widgets their sizes then; hidden
        // again before the next.
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog)) << name;
        ExpectEnglish(dialog, name);
        ExpectFitting(dialog, name);
        dialog->hide();
    }
    // One known title: no Cyrillic would also be true of an empty window.
    EXPECT_EQ(find.windowTitle(), "Find Data");
}
