#pragma once

// The converter window: input and output types, file facts, output naming, the run with its
// gauge, stop question and end report, and the programs started from it.

#include "CallRecords.h"
#include "ConvToTextU.h"
#include "PauseGate.h"

#include <QWidget>
#include <atomic>
#include <filesystem>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace platform {
class Dialogs;
class ProgramLauncher;
class TGauge;
class TRadioGroup;
class TStaticText;
} // namespace platform

class TOrvaloForm : public QWidget {
    Q_OBJECT
public:
    // `dialogs` and `launcher` outlive the window. `programFolder` is where the program and
    // its files lie (the running program's folder unless a test says otherwise).
    TOrvaloForm(platform::Dialogs& dialogs, platform::ProgramLauncher& launcher,
                QWidget* parent = nullptr, QString programFolder = {});
    ~TOrvaloForm() override;

    // Takes `path` as the input file exactly as choosing it with the "..." button does.
    void ChooseInputFile(const QString& path);

    [[nodiscard]] orvalo::ConversionMode Mode() const { return Mode_; }
    [[nodiscard]] bool IsRunning() const { return Running.load(); }
    [[nodiscard]] bool HasWorker() const { return Worker != nullptr; }
    [[nodiscard]] const orvalo::FileFacts& Facts() const { return Facts_; }
    [[nodiscard]] const QString& ExeDir() const { return ExeDir_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Where the tables and notes are looked for.
    [[nodiscard]] std::vector<std::filesystem::path> DataFolders() const;
    void CreateComponents();
    void FormCreate();
    void ReadFileFacts(const QString& path);
    void ReportFailure(const QString& text);
    void StopRunAndWait();
    void StartProgramOnFile(const QString& name, const QString& path, bool openWhenMissing);

    void TypeInpRadioGroup1Click();
    void TypeOutRadioGroup1Click();
    void InpFileNameEdit1Change();
    void OutFileNameEdit1Change();
    void SelFile1Click();
    void ConvBitBtn1Click();
    void TabBox1Click();
    void ViewInpBitBtn1Click();
    void ViewOutBitBtn1Click();
    void QueryBitBtn1Click();
    void VersionStaticTextClick();
    void ExitBtnClick();
    void ConversionDone();

    platform::Dialogs& dialogs_;
    platform::ProgramLauncher& launcher_;

    QTabWidget* PageControl1 = nullptr;
    platform::TRadioGroup* TypeInpRadioGroup1 = nullptr;
    platform::TRadioGroup* TypeOutRadioGroup1 = nullptr;
    QPushButton* ConvBitBtn1 = nullptr;
    QLabel* InpFileNameStaticText = nullptr;
    QLineEdit* InpFileNameEdit1 = nullptr;
    QPushButton* SelFile1 = nullptr;
    QPushButton* ViewInpBitBtn1 = nullptr;
    QLabel* FileSizeLabel1 = nullptr;
    QLabel* InfoInpFileLabel1 = nullptr;
    QLabel* OutFileNameStaticText = nullptr;
    QLineEdit* OutFileNameEdit1 = nullptr;
    QCheckBox* FormatBox1 = nullptr;
    QLabel* OutInfoLabel1 = nullptr;
    QLineEdit* OutInfoEdit1 = nullptr;
    QCheckBox* TabBox1 = nullptr;
    QPushButton* ViewOutBitBtn1 = nullptr;
    QPushButton* QueryBitBtn1 = nullptr;
    platform::TGauge* Gauge1 = nullptr;
    platform::TStaticText* VersionStaticText = nullptr;
    QPushButton* ExitBtn = nullptr;

    std::unique_ptr<ConvToText> Worker;
    orvalo::FileFacts Facts_;
    QString ExeDir_;
    std::atomic<bool> Running{false};
    orvalo::ConversionMode Mode_ = 0;
    orvalo::PauseGate PauseGate;
};
