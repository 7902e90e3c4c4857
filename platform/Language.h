#pragma once

// The language of both programs, chosen once at start: English when the user's UI languages
// name English before Russian, Russian otherwise ("C", "POSIX" and every Russian locale keep the
// Russian texts). "--lang ru|en" on the command line overrides the choice for one run.

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QTranslator;

namespace platform {

enum class Language { Russian, English };

[[nodiscard]] Language ChooseLanguage(const QStringList& uiLanguages);

// "--lang VALUE" (or "--lang=VALUE") taken out of `arguments`, up to a "--" that ends the
// options. `error` is set when the value is neither "ru" nor "en", or is missing.
struct LanguageArgument {
    std::optional<Language> language;
    std::string error;
};
[[nodiscard]] LanguageArgument TakeLanguageArgument(std::vector<std::string>& arguments);

// The language of this run: the override when given, else the system's choice.
[[nodiscard]] Language RunLanguage(const std::optional<Language>& override);

// The texts of one program in one language, for as long as this object lives: its own English
// catalog (":/i18n/CATALOG_en.qm") and the one both programs share (":/i18n/common_en.qm"),
// built into the program so it can never start half translated; or, in Russian, the forms of
// the texts of counts (":/i18n/CATALOG_ru.qm", ":/i18n/common_ru.qm") and Qt's own Russian
// texts for Qt's dialogs and buttons. Installed into the
// application when there is one, and for the Qt-free code (PlainTranslation.h) in any case.
class Translations {
public:
    Translations(Language language, const QString& catalog);
    ~Translations();
    Translations(const Translations&) = delete;
    Translations& operator=(const Translations&) = delete;

    [[nodiscard]] Language Chosen() const { return language_; }

private:
    Language language_;
    std::unique_ptr<QTranslator> own_;
    std::unique_ptr<QTranslator> shared_;
    std::unique_ptr<QTranslator> qt_;
};

} // namespace platform
