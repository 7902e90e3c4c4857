/*
 * Builds the dialogs for checksums, filling and replacing, and reads and sets their controls. The
 * checksum dialog stays open and calls the `compute` function it was given, passing the ticked
 * kinds and showing what comes back. The fill and replace dialogs only collect input: they close
 * with a result code, and the getters then give what was entered. Widgets and layouts hang on the
 * dialog through Qt parents, which delete them with it. Captions go through the "ToolDialogs"
 * translation context, so changing a source string or that context loses its translation.
 */
#include "ToolDialogs.h"

#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using bytegrid::ChecksumKind;

namespace {

// A choice of "Строка" or "Код", text first as in the find dialog.
QGroupBox* ModeBox(QWidget* parent, QRadioButton*& text, QRadioButton*& code) {
    // The box is the parent of both radio buttons, and Qt makes radio buttons of one parent
    // exclusive: checking one clears the other. The two references hand the buttons back, so that
    // the dialog's members point to them.
    auto* box = new QGroupBox(QCoreApplication::translate("ToolDialogs", "Вид"), parent);
    auto* row = new QHBoxLayout(box);
    text = new QRadioButton(QCoreApplication::translate("ToolDialogs", "&Строка"), box);
    text->setObjectName(QStringLiteral("TextMode"));
    code = new QRadioButton(QCoreApplication::translate("ToolDialogs", "&Код"), box);
    code->setObjectName(QStringLiteral("CodeMode"));
    text->setChecked(true);
    row->addWidget(text);
    row->addWidget(code);
    return box;
}

} // namespace

TChecksumsDialog::TChecksumsDialog(QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("ChecksumsDialog"));
    setWindowTitle(QCoreApplication::translate("ToolDialogs", "Контрольные суммы"));
    auto* column = new QVBoxLayout(this);
    range_ = new QLabel(this);
    range_->setObjectName(QStringLiteral("ChecksumRange"));
    column->addWidget(range_);
    auto* grid = new QGridLayout;
    // Indexed by the numeric value of ChecksumKind, so the order here must be that of the enum,
    // and there must be a name for each kind up to ChecksumKindCount.
    const char* names[] = {"CRC-32", "MD5", "SHA-1", "SHA-256"};
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (std::size_t kind = 0; kind < bytegrid::ChecksumKindCount; ++kind) {
        const int row = static_cast<int>(kind);
        chosen_[kind] = new QCheckBox(QString::fromLatin1(names[kind]), this);
        chosen_[kind]->setObjectName(QStringLiteral("Choose%1").arg(row));
        chosen_[kind]->setChecked(true);
        values_[kind] = new QLineEdit(this);
        values_[kind]->setObjectName(QStringLiteral("Checksum%1").arg(row));
        values_[kind]->setReadOnly(true);
        values_[kind]->setFont(fixed);
        // A SHA-256 in hexadecimal has 64 digits; room for 66 shows it whole, without scrolling,
        // with a little left for the frame.
        values_[kind]->setMinimumWidth(QFontMetrics(fixed).horizontalAdvance(QString(66, 'f')));
        values_[kind]->setAccessibleName(QString::fromLatin1(names[kind]));
        auto* copy =
            new QPushButton(QCoreApplication::translate("ToolDialogs", "Копировать"), this);
        copy->setObjectName(QStringLiteral("Copy%1").arg(row));
        // An auto-default button takes Enter while it has the focus. With this off, Enter on a
        // copy button still goes to the default button, which computes.
        copy->setAutoDefault(false);
        // `kind` is captured by value: the loop variable is long gone when the button is clicked.
        connect(copy, &QPushButton::clicked, this,
                [this, kind] { Copy(static_cast<ChecksumKind>(kind)); });
        grid->addWidget(chosen_[kind], row, 0);
        grid->addWidget(values_[kind], row, 1);
        grid->addWidget(copy, row, 2);
    }
    column->addLayout(grid);
    auto* buttons = new QDialogButtonBox(this);
    // ActionRole makes the button box emit neither accepted nor rejected, so computing leaves the
    // dialog open.
    QPushButton* compute = buttons->addButton(
        QCoreApplication::translate("ToolDialogs", "&Вычислить"), QDialogButtonBox::ActionRole);
    compute->setObjectName(QStringLiteral("ComputeButton"));
    compute->setDefault(true);
    QPushButton* close = buttons->addButton(QCoreApplication::translate("ToolDialogs", "&Закрыть"),
                                            QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("CloseButton"));
    connect(compute, &QPushButton::clicked, this, &TChecksumsDialog::Compute);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
}

// Changes the label alone. Values computed for an earlier range stay until ClearValues or the next
// successful Compute.
void TChecksumsDialog::SetRangeText(const QString& text) {
    range_->setText(text);
}

// Bit number `kind` of the choice is the tick of that kind: with only the second box ticked, only
// bit 1 is set.
bytegrid::ChecksumChoice TChecksumsDialog::Choice() const {
    bytegrid::ChecksumChoice choice;
    for (std::size_t kind = 0; kind < bytegrid::ChecksumKindCount; ++kind)
        choice.set(kind, chosen_[kind]->isChecked());
    return choice;
}

void TChecksumsDialog::SetChoice(bytegrid::ChecksumChoice choice) {
    for (std::size_t kind = 0; kind < bytegrid::ChecksumKindCount; ++kind)
        chosen_[kind]->setChecked(choice.test(kind));
}

// Does nothing while no `compute` function is set. Otherwise the function gets the ticked kinds
// and its result fills every line, those of unticked kinds included.
void TChecksumsDialog::Compute() {
    if (!compute)
        return;
    const std::optional<bytegrid::ChecksumValues> values = compute(Choice());
    if (!values)
        return; // stopped: what was shown stays
    for (std::size_t kind = 0; kind < bytegrid::ChecksumKindCount; ++kind)
        values_[kind]->setText(QString::fromStdString((*values)[kind]));
}

void TChecksumsDialog::ClearValues() {
    for (QLineEdit* value : values_)
        value->clear();
}

QString TChecksumsDialog::Value(ChecksumKind kind) const {
    return values_[static_cast<std::size_t>(kind)]->text();
}

// An empty value is not copied, so the clipboard keeps what it held.
void TChecksumsDialog::Copy(ChecksumKind kind) const {
    const QString value = Value(kind);
    if (!value.isEmpty())
        QGuiApplication::clipboard()->setText(value);
}

TFillDialog::TFillDialog(QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("FillDialog"));
    setWindowTitle(QCoreApplication::translate("ToolDialogs", "Заполнить"));
    auto* column = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    pattern_ = new QLineEdit(this);
    pattern_->setObjectName(QStringLiteral("FillPattern"));
    form->addRow(QCoreApplication::translate("ToolDialogs", "&Образец:"), pattern_);
    column->addLayout(form);
    column->addWidget(ModeBox(this, text_, code_));
    // ModeBox starts with text checked; this moves the choice to code and so clears the text
    // button.
    code_->setChecked(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)
        ->setText(QCoreApplication::translate("ToolDialogs", "&Заполнить"));
    buttons->button(QDialogButtonBox::Cancel)
        ->setText(QCoreApplication::translate("ToolDialogs", "Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
}

// The pattern exactly as typed. OK accepts the dialog without looking at it, so the caller may get
// an empty or malformed one.
QString TFillDialog::Pattern() const {
    return pattern_->text();
}

bool TFillDialog::CodeChosen() const {
    return code_->isChecked();
}

// Checks the wanted button instead of unchecking the other, since Qt does not let the checked
// button of an exclusive group be unchecked directly.
void TFillDialog::SetPattern(const QString& pattern, bool code) {
    pattern_->setText(pattern);
    (code ? code_ : text_)->setChecked(true);
}

TReplaceDialog::TReplaceDialog(QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("ReplaceDialog"));
    setWindowTitle(QCoreApplication::translate("ToolDialogs", "Заменить"));
    auto* column = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    find_ = new QLineEdit(this);
    find_->setObjectName(QStringLiteral("ReplaceFind"));
    replace_ = new QLineEdit(this);
    replace_->setObjectName(QStringLiteral("ReplaceWith"));
    form->addRow(QCoreApplication::translate("ToolDialogs", "&Найти:"), find_);
    // The mnemonic sits on the third letter because the first is that of the replace button below;
    // a letter used twice would only move the focus between the two.
    form->addRow(QCoreApplication::translate("ToolDialogs", "За&менить на:"), replace_);
    column->addLayout(form);
    column->addWidget(ModeBox(this, text_, code_));
    case_ = new QCheckBox(
        QCoreApplication::translate("ToolDialogs", "&Прописные и строчные буквы различать"), this);
    case_->setObjectName(QStringLiteral("ReplaceCase"));
    column->addWidget(case_);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* next = buttons->addButton(QCoreApplication::translate("ToolDialogs", "&Заменить"),
                                           QDialogButtonBox::AcceptRole);
    next->setObjectName(QStringLiteral("ReplaceNextButton"));
    next->setDefault(true);
    QPushButton* all = buttons->addButton(
        QCoreApplication::translate("ToolDialogs", "Заменить &все"), QDialogButtonBox::AcceptRole);
    all->setObjectName(QStringLiteral("ReplaceAllButton"));
    QPushButton* cancel = buttons->addButton(QCoreApplication::translate("ToolDialogs", "Отмена"),
                                             QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("ReplaceCancelButton"));
    // Both replace buttons have AcceptRole, so the box's accepted signal could not tell them
    // apart. Each ends the dialog with its own result code instead, which must differ from
    // QDialog::Rejected, the result of cancelling.
    connect(next, &QPushButton::clicked, this, [this] { done(ReplaceNext); });
    connect(all, &QPushButton::clicked, this, [this] { done(ReplaceAll); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The case box means something for a text only.
    connect(code_, &QRadioButton::toggled, case_, [this](bool code) { case_->setEnabled(!code); });
    column->addWidget(buttons);
}

QString TReplaceDialog::FindText() const {
    return find_->text();
}

QString TReplaceDialog::ReplaceText() const {
    return replace_->text();
}

bool TReplaceDialog::CodeChosen() const {
    return code_->isChecked();
}

// Gives the tick even while the box is disabled, so in code mode the caller has to disregard it.
bool TReplaceDialog::CaseSensitive() const {
    return case_->isChecked();
}

// Switching between text and code here fires the toggled signal, which enables or disables the
// case box. The tick is stored either way: with `code` and `caseSensitive` both true the box is
// grey but ticked, and the tick counts again once text is chosen.
void TReplaceDialog::Set(const QString& find, const QString& replace, bool code,
                         bool caseSensitive) {
    find_->setText(find);
    replace_->setText(replace);
    (code ? code_ : text_)->setChecked(true);
    case_->setChecked(caseSensitive);
}
