#pragma once

// Qt's own texts (the buttons of message boxes, the file dialog) in Russian, as the programs'
// own texts are, whatever the system's language.

class QCoreApplication;
class QTranslator;

namespace platform {

// Loads Qt's Russian translation into `app`, which owns it; null when it is not installed (Qt's
// texts then stay English).
QTranslator* InstallQtTranslation(QCoreApplication& app);

} // namespace platform
