/*
 * Builds a fixed-size dialog for entering a search pattern and exposes the entries through three
 * getters. The widgets are the state: nothing is copied out on accept, so a caller reads the
 * getters after the dialog returns and ignores them when it was rejected. Choosing code greys the
 * case check box, and one event filter on the controls handles Enter and Escape.
 */
#include "findf.h"

#include "Fonts.h"
#include "TRadioGroup.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

QFont BoldFont() {
    QFont font = platform::NamedFont(QStringLiteral("MS Sans Serif"), 8);
    font.setBold(true);
    return font;
}

} // namespace

TFindForm::TFindForm(QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("FindForm"));
    setWindowTitle(QCoreApplication::translate("TFindForm", "Редактор данных для поиска"));
    setFont(platform::NamedFont(QStringLiteral("MS Sans Serif"), 8));
    setFixedSize(401, 142);
    move(377, 305);

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(8, 16, 385, 21);

    Button1 = new QPushButton(QCoreApplication::translate("TFindForm", "Ввод"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(8, 56, 75, 25);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

    RadioGroup1 = new platform::TRadioGroup(
        QCoreApplication::translate("TFindForm", "Выбор объекта поиска"), this, 2);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    RadioGroup1->setGeometry(104, 40, 193, 41);
    RadioGroup1->layout()->setContentsMargins(6, 0, 6, 0);
    RadioGroup1->SetItems({QCoreApplication::translate("TFindForm", "Строка"),
                           QCoreApplication::translate("TFindForm", "Код")});
    RadioGroup1->SetItemIndex(0);

    Button2 = new QPushButton(QCoreApplication::translate("TFindForm", "Отмена"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(320, 56, 75, 25);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    GroupBox1 =
        new QGroupBox(QCoreApplication::translate("TFindForm", "Прописные и строчные"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(8, 88, 385, 41);
    // A child of GroupBox1, so its position is relative to the group, and it takes over the bold
    // font set on the group below.
    CheckBox1 = new QCheckBox(
        QCoreApplication::translate("TFindForm", "Прописные и строчные буквы различать"),
        GroupBox1);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(8, 16, 297, 17);

    for (QWidget* widget : {static_cast<QWidget*>(Button1), static_cast<QWidget*>(Button2),
                            static_cast<QWidget*>(RadioGroup1), static_cast<QWidget*>(GroupBox1)})
        widget->setFont(BoldFont());
    // A filter sees events of the object it is installed on, not of that object's children. A
    // control added later needs its own installation, as the two radio buttons get below.
    for (QWidget* widget : {static_cast<QWidget*>(Edit1), static_cast<QWidget*>(Button1),
                            static_cast<QWidget*>(RadioGroup1), static_cast<QWidget*>(Button2),
                            static_cast<QWidget*>(CheckBox1)})
        widget->installEventFilter(this);
    for (int i = 0; i < 2; ++i)
        RadioGroup1->Button(i)->installEventFilter(this);
    // Each call links one pair, so the pairs must follow each other for the chain to hold.
    setTabOrder(Edit1, Button1);
    setTabOrder(Button1, RadioGroup1->Button(0));
    setTabOrder(RadioGroup1->Button(0), Button2);
    setTabOrder(Button2, CheckBox1);
    connect(RadioGroup1, &platform::TRadioGroup::Click, this, &TFindForm::RadioGroup1Click);
    Edit1->setFocus();
}

QString TFindForm::Text() const {
    return Edit1->text();
}

// Index 1 is the second caption given to SetItems above.
bool TFindForm::CodeChosen() const {
    return RadioGroup1->ItemIndex() == 1;
}

// Reports the check mark even while the box is greyed by the code choice, so a caller has to look
// at CodeChosen as well.
bool TFindForm::CaseSensitive() const {
    return CheckBox1->isChecked();
}

// Greys the box without clearing it, so the earlier mark is back when the user returns to text.
void TFindForm::RadioGroup1Click() {
    CheckBox1->setEnabled(RadioGroup1->ItemIndex() != 1);
}

bool TFindForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        // Taken here, so that a focused button cannot act on the key as well.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            reject();
            return true;
        }
        // Key_Return is the main key and Key_Enter the one on the keypad. Returning true ends the
        // event, so Enter accepts even when Button2 has the focus.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
