/*
 * Picks the run's language from the command line or the system, then loads the catalogs for it and
 * hooks them into Qt and into the Qt-free text lookup. RunLanguage takes an override of the kind
 * TakeLanguageArgument yields, and a Translations object puts a language to work. The Qt-free
 * lookup goes through plainTexts, one pair for the whole process, so only one Translations object
 * should live at a time.
 */
#include "Language.h"

#include "PlainTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <array>

namespace platform {

namespace {

// The translators the Qt-free code asks, the program's and the shared one; set while a
// Translations object lives.
std::array<QTranslator*, 2> plainTexts{};

std::string TranslatePlain(const char* context, const char* source, int n) {
    for (const QTranslator* translator : plainTexts) {
        if (translator == nullptr)
            continue;
        // An empty result means this catalog lacks the text, so the next is asked; when none has
        // it, the source text itself is returned.
        if (const QString text = translator->translate(context, source, nullptr, n);
            !text.isEmpty())
            return text.toStdString();
    }
    return source;
}

// The catalog NAME_LANGUAGE.qm built into the program; none when it has none.
std::unique_ptr<QTranslator> LoadCatalog(const QString& name, const char* language) {
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral(":/i18n/%1_%2.qm").arg(name, QLatin1String(language))))
        return nullptr;
    return translator;
}

// The match is exact, so "RU" is refused.
std::optional<Language> LanguageNamed(const std::string& name) {
    if (name == "ru")
        return Language::Russian;
    if (name == "en")
        return Language::English;
    return std::nullopt;
}

} // namespace

Language ChooseLanguage(const QStringList& uiLanguages) {
    for (const QString& name : uiLanguages) {
        // Cuts the name at the first '-' or '_': "en-US" and "en_GB" both become "en".
        const QString language =
            name.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0);
        if (language.compare(QLatin1String("en"), Qt::CaseInsensitive) == 0)
            return Language::English;
        if (language.compare(QLatin1String("ru"), Qt::CaseInsensitive) == 0)
            return Language::Russian;
    }
    // Other languages are passed over: de, en gives English, while de alone ends here.
    return Language::Russian;
}

LanguageArgument TakeLanguageArgument(std::vector<std::string>& arguments) {
    LanguageArgument taken;
    for (auto at = arguments.begin(); at != arguments.end() && *at != "--";) {
        std::optional<std::string> value;
        auto end = at + 1;
        if (*at == "--lang") {
            if (end == arguments.end()) {
                taken.error = "--lang needs a value: ru or en";
                return taken;
            }
            // Takes the value and moves end past it, so both arguments are erased below.
            value = *end++;
        } else if (at->starts_with("--lang=")) {
            value = at->substr(7);
        } else {
            ++at;
            continue;
        }
        taken.language = LanguageNamed(*value);
        if (!taken.language) {
            taken.error = "--lang takes ru or en, not \"" + *value + "\"";
            return taken;
        }
        // erase returns the next argument, so the loop goes on without stepping; a later --lang
        // replaces the earlier choice.
        at = arguments.erase(at, end);
    }
    return taken;
}

Language RunLanguage(const std::optional<Language>& override) {
    return override ? *override : ChooseLanguage(QLocale::system().uiLanguages());
}

Translations::Translations(Language language, const QString& catalog)
    : language_(language) {
    // English texts, or the Russian forms of the texts of counts.
    const char* name = language == Language::English ? "en" : "ru";
    own_ = LoadCatalog(catalog, name);
    shared_ = LoadCatalog(QStringLiteral("common"), name);
    if (language == Language::Russian) {
        // Qt's dialogs and buttons in Russian, as the programs' own texts are.
        qt_ = std::make_unique<QTranslator>();
        if (!qt_->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                       QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            qt_.reset();
    }
    // Qt asks the translator installed last first, so the order here sets which one is asked
    // before the others.
    for (QTranslator* translator : {own_.get(), shared_.get(), qt_.get()}) {
        if (translator != nullptr && QCoreApplication::instance() != nullptr)
            QCoreApplication::installTranslator(translator);
    }
    plainTexts = {own_.get(), shared_.get()};
    SetTextTranslator(own_ != nullptr || shared_ != nullptr ? &TranslatePlain : nullptr);
}

Translations::~Translations() {
    // Unhooked first, because the translators are destroyed after this body and the lookup must
    // not reach them.
    SetTextTranslator(nullptr);
    plainTexts = {};
    for (QTranslator* translator : {own_.get(), shared_.get(), qt_.get()}) {
        if (translator != nullptr && QCoreApplication::instance() != nullptr)
            QCoreApplication::removeTranslator(translator);
    }
}

} // namespace platform
