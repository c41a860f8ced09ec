#pragma once
// Localizable texts of both programs. Every text has a key, "<module>.<entry>",
// and an English default; a language that has no translation for it gives the
// English default. Translations are Qt translation files: the module is the
// context, the English default the source text and the entry name the
// disambiguation. The empty language means the user's interface language, i.e.
// whatever translators the program has installed in its application object.
//
// Placeholders are left in the text for the caller to fill: "#1", "#2", "@@",
// "##" and "{appname}" at every occurrence, "{P}" and "{IRE}" at the first.

#include <QString>

#include <memory>

class QTranslator;

namespace quello {

QString LocalizedText(const char* module, const char* entry, const char* englishDefault,
                      const QString& language = QString());

// Makes a translator answer lookups that name this language explicitly.
void RegisterLanguage(const QString& language, std::shared_ptr<const QTranslator> translator);

// Replaces every occurrence of the placeholder.
QString FillEvery(const QString& text, const QString& placeholder, const QString& value);
// Replaces the first occurrence only.
QString FillFirst(const QString& text, const QString& placeholder, const QString& value);

} // namespace quello
