/*
 * Looks a text up through the application's installed translators when no language is named,
 * otherwise in a registry of translators keyed by language, with the English default as the
 * fallback. Lookup and registration share that registry under one mutex.
 */
#include "shared/settings/LocalizedText.h"

#include <QCoreApplication>
#include <QHash>
#include <QTranslator>

#include <mutex>

namespace quello {

namespace {

std::mutex& RegistryMutex()
{
    static std::mutex m;
    return m;
}

// Hold RegistryMutex for as long as the returned reference is used.
QHash<QString, std::shared_ptr<const QTranslator>>& Registry()
{
    static QHash<QString, std::shared_ptr<const QTranslator>> registry;
    return registry;
}

} // namespace

QString LocalizedText(const char* module, const char* entry, const char* englishDefault, const QString& language)
{
    if (language.isEmpty())
        return QCoreApplication::translate(module, englishDefault, entry);
    // This copy of the shared pointer keeps the translator alive once the lock is released, even
    // if RegisterLanguage replaces it meanwhile.
    std::shared_ptr<const QTranslator> translator;
    {
        std::lock_guard lock(RegistryMutex());
        translator = Registry().value(language);
    }
    if (translator) {
        const QString translated = translator->translate(module, englishDefault, entry);
        // An empty result counts as no translation.
        if (!translated.isEmpty())
            return translated;
    }
    return QString::fromUtf8(englishDefault);
}

void RegisterLanguage(const QString& language, std::shared_ptr<const QTranslator> translator)
{
    std::lock_guard lock(RegistryMutex());
    Registry().insert(language, std::move(translator));
}

QString FillEvery(const QString& text, const QString& placeholder, const QString& value)
{
    QString filled = text;
    // Inserted text is not searched again, so a value may itself contain the placeholder.
    return filled.replace(placeholder, value);
}

QString FillFirst(const QString& text, const QString& placeholder, const QString& value)
{
    const int at = text.indexOf(placeholder);
    if (at < 0)
        return text;
    QString filled = text;
    return filled.replace(at, placeholder.size(), value);
}

} // namespace quello
