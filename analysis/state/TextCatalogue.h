#pragma once
// The display-analysis program's catalogue of user-visible texts. Every entry is a
// function named after it that answers its text in the given language (empty: the
// user's interface language), or its English default where there is no
// translation. Placeholders stay in the text for the caller (quello::FillEvery,
// quello::FillFirst). Texts used as identifiers, the settings file name and the
// gamut element name, are never translated.

#include "shared/texts/TextCatalogue.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace Tarsel_Strings1 {
#include "shared/texts/DeclareTexts.h"
#include "analysis/state/Tarsel_Strings1.inc"
#include "shared/texts/EndTexts.h"
} // namespace Tarsel_Strings1

namespace Tarsel_StringsCHANGED {
#include "shared/texts/DeclareTexts.h"
#include "analysis/state/Tarsel_StringsCHANGED.inc"
#include "shared/texts/EndTexts.h"
} // namespace Tarsel_StringsCHANGED

namespace CONSTs {
// "Preferences.xml", the name of both settings files this program opens.
QString IDS_PrefsFileName(const QString& language = QString());
} // namespace CONSTs

namespace globals {
// The catalogue's language as a three-letter code; "ENU" in English.
QString kLanguage(const QString& language = QString());
// Font names for the report; "System" in English.
QString LANG_FONT(const QString& language = QString());
QString LANG_FONT64(const QString& language = QString());

// The font the report sets its texts in: the system font's file name, or the
// catalogue's font for Korean, Japanese and Chinese. Chosen once per run.
QString DefaultLangFont();
} // namespace globals

namespace TextCatalogue {

using Entry = quello::texts::Entry;

// Every entry of the catalogue, module by module in the modules' own order.
const std::vector<Entry>& Entries();

// The text of "<module>.<name>", or nothing for a key the catalogue lacks.
std::optional<QString> Lookup(const QString& module, const QString& name, const QString& language = QString());

// The system font as the report font choice sees it.
struct SystemFont {
    QString fontName;
    QString filePath; // empty when the font's file is not known
};

// Chooses the report font: the system font's file name when the font and its file
// are there, otherwise LANG_FONT; then LANG_FONT for "KOR" and LANG_FONT64 for
// "JPN", "CHS" and "CHT". The first non-empty choice is kept.
class ReportFontChooser {
public:
    struct Sources {
        std::function<std::optional<SystemFont>()> systemFont;
        std::function<QString()> language; // globals::kLanguage
        std::function<QString()> font;     // globals::LANG_FONT
        std::function<QString()> font64;   // globals::LANG_FONT64
    };

    explicit ReportFontChooser(Sources sources) : mSources(std::move(sources)) {}
    QString Choose();

private:
    Sources mSources;
    QString mCache;
};

// The system font from the platform. The Qt font database names the font but
// not its file, so the file is only known where a platform service supplies it.
std::optional<SystemFont> PlatformSystemFont();
void SetSystemFontSource(std::function<std::optional<SystemFont>()> source);

} // namespace TextCatalogue
