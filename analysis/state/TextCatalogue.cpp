/*
 * Turns the same text lists into two forms: functions that answer one text each, and a table that
 * Lookup searches by module and name. It also picks the report's font, drawing on those texts and
 * on a system font that comes from an installed source or from Qt. The chosen font and the
 * installed source are shared state, each behind its own mutex.
 */
#include "analysis/state/TextCatalogue.h"

#include "shared/settings/LocalizedText.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>

#include <mutex>

namespace Tarsel_Strings1 {
namespace {
constexpr const char* kModule = "Tarsel_Strings1";
}
#include "shared/texts/DefineTexts.h"
#include "analysis/state/Tarsel_Strings1.inc"
#include "shared/texts/EndTexts.h"
} // namespace Tarsel_Strings1

namespace Tarsel_StringsCHANGED {
namespace {
constexpr const char* kModule = "Tarsel_StringsCHANGED";
}
#include "shared/texts/DefineTexts.h"
#include "analysis/state/Tarsel_StringsCHANGED.inc"
#include "shared/texts/EndTexts.h"
} // namespace Tarsel_StringsCHANGED

namespace CONSTs {
// A file name: the same in every language.
QString IDS_PrefsFileName(const QString&)
{
    return QStringLiteral("Preferences.xml");
}
} // namespace CONSTs

namespace globals {

QString kLanguage(const QString& language)
{
    return quello::LocalizedText("globals", "kLanguage", "ENU", language);
}

QString LANG_FONT(const QString& language)
{
    return quello::LocalizedText("globals", "LANG_FONT", "System", language);
}

QString LANG_FONT64(const QString& language)
{
    return quello::LocalizedText("globals", "LANG_FONT64", "System", language);
}

QString DefaultLangFont()
{
    static std::mutex m;
    static TextCatalogue::ReportFontChooser chooser({
        [] { return TextCatalogue::PlatformSystemFont(); },
        [] { return kLanguage(); },
        [] { return LANG_FONT(); },
        [] { return LANG_FONT64(); },
    });
    // Choose changes its cache without locking, so the lock is taken here. It stays held while the
    // sources run, so none of them may call DefaultLangFont.
    std::lock_guard lock(m);
    return chooser.Choose();
}

} // namespace globals

namespace TextCatalogue {

namespace {

// A function-local static is built on first use, so a source can be installed even while other
// files' statics are still being set up.
std::mutex& FontSourceMutex()
{
    static std::mutex m;
    return m;
}

std::function<std::optional<SystemFont>()>& FontSource()
{
    static std::function<std::optional<SystemFont>()> source;
    return source;
}

} // namespace

const std::vector<Entry>& Entries()
{
    static const std::vector<Entry> entries = [] {
        std::vector<Entry> all;
        {
            constexpr const char* kModuleName = "Tarsel_Strings1";
            const Entry module[] = {
#include "shared/texts/ListTexts.h"
#include "analysis/state/Tarsel_Strings1.inc"
#include "shared/texts/EndTexts.h"
            };
            quello::texts::Append(all, module);
        }
        {
            constexpr const char* kModuleName = "Tarsel_StringsCHANGED";
            const Entry module[] = {
#include "shared/texts/ListTexts.h"
#include "analysis/state/Tarsel_StringsCHANGED.inc"
#include "shared/texts/EndTexts.h"
            };
            quello::texts::Append(all, module);
        }
        // These four are not in the included lists, so they are added by hand; their texts must
        // match the defaults in the functions above.
        all.push_back({"CONSTs", "IDS_PrefsFileName", "Preferences.xml", false});
        all.push_back({"globals", "kLanguage", "ENU", true});
        all.push_back({"globals", "LANG_FONT", "System", true});
        all.push_back({"globals", "LANG_FONT64", "System", true});
        return all;
    }();
    return entries;
}

std::optional<QString> Lookup(const QString& module, const QString& name, const QString& language)
{
    return quello::texts::Lookup(Entries(), module, name, language);
}

QString ReportFontChooser::Choose()
{
    // An empty choice does not count as cached, so the next call tries again.
    if (!mCache.isEmpty())
        return mCache;
    QString choice;
    if (const std::optional<SystemFont> font = mSources.systemFont ? mSources.systemFont() : std::nullopt) {
        // Qt's fallback in PlatformSystemFont gives no file path, so it fails this test and
        // LANG_FONT is used.
        if (!font->fontName.isEmpty() && !font->filePath.isEmpty()) {
            const QFileInfo file(font->filePath);
            if (file.exists())
                choice = file.fileName();
        }
    }
    if (choice.isEmpty())
        choice = mSources.font();
    // The language has the last word: for these codes even a system font found above is replaced.
    const QString language = mSources.language();
    if (language == QLatin1String("KOR"))
        choice = mSources.font();
    if (language == QLatin1String("JPN") || language == QLatin1String("CHS") || language == QLatin1String("CHT"))
        choice = mSources.font64();
    mCache = choice;
    return mCache;
}

std::optional<SystemFont> PlatformSystemFont()
{
    std::function<std::optional<SystemFont>()> source;
    {
        // The source is copied under the lock and called after it is released, so it may itself
        // call SetSystemFontSource without blocking.
        std::lock_guard lock(FontSourceMutex());
        source = FontSource();
    }
    if (source)
        return source();
    // The font database needs a QGuiApplication; with a plain QCoreApplication or none, there is
    // no answer.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return std::nullopt;
    return SystemFont{QFontDatabase::systemFont(QFontDatabase::GeneralFont).family(), QString()};
}

// An empty function brings back the Qt fallback. A font DefaultLangFont has already kept does not
// change.
void SetSystemFontSource(std::function<std::optional<SystemFont>()> source)
{
    std::lock_guard lock(FontSourceMutex());
    FontSource() = std::move(source);
}

} // namespace TextCatalogue
