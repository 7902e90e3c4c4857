#pragma once

// Message boxes and file dialogs behind one interface, so that tests can answer them without a
// person. Windows take a Dialogs& and never call QMessageBox or QFileDialog themselves.

#include <QString>

class QWidget;

namespace platform {

enum class MessageIcon { Information, Exclamation, Question, Error };
enum class MessageButtons { Ok, YesNo };
enum class MessageAnswer { Ok, Yes, No };

struct MessageRequest {
    QString text; // a carriage return starts a new line
    QString caption;
    MessageIcon icon = MessageIcon::Information;
    MessageButtons buttons = MessageButtons::Ok;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Shows a modal message box owned by `owner` and returns the button pressed.
    virtual MessageAnswer ShowMessage(QWidget* owner, const MessageRequest& request) = 0;
    // Asks for one existing file; an empty string when the user cancels.
    virtual QString ChooseOpenFile(QWidget* owner, const QString& initialFolder) = 0;
};

// The real dialogs.
class SystemDialogs final : public Dialogs {
public:
    MessageAnswer ShowMessage(QWidget* owner, const MessageRequest& request) override;
    QString ChooseOpenFile(QWidget* owner, const QString& initialFolder) override;
};

// Message text as Qt shows it: the single carriage returns of the programs' texts become line
// breaks.
[[nodiscard]] QString DisplayText(const QString& text);

} // namespace platform
