/*
 * Builds, renews and drops the program's global objects, and turns Return, Enter and Escape into
 * clicks on a window's buttons. The display functions handed to SetDisplayServices are kept in one
 * static object, which Constructor and ReloadDisplays read, so they have to be set first. Both
 * publish the tracker and the display under test taken from it, then have the database written;
 * Constructor throws when a function is missing, ReloadDisplays answers false.
 */
#include "analysis/state/globals.h"

#include "analysis/state/TextCatalogue.h"
#include "shared/settings/MessageHook.h"
#include "shared/settings/Preferences.h"
#include "shared/settings/QCU_Prefs.h"
#include "shared/settings/XmlPreferences.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVariant>
#include <QWidget>

#include <stdexcept>

namespace globals {

namespace {

DisplayServices& Services()
{
    static DisplayServices services;
    return services;
}

template <typename F>
const F& Required(const F& service, const char* what)
{
    // An empty std::function would throw bad_function_call without saying which one; this check
    // puts the name into the error.
    if (!service)
        throw std::logic_error(std::string("globals: display service missing: ") + what);
    return service;
}

bool IsCancelButton(const QPushButton* button)
{
    if (button->property(kCancelButtonProperty).toBool())
        return true;
    const auto* box = qobject_cast<const QDialogButtonBox*>(button->parentWidget());
    return box != nullptr && box->buttonRole(const_cast<QPushButton*>(button)) == QDialogButtonBox::RejectRole;
}

} // namespace

void SetDisplayServices(DisplayServices services)
{
    Services() = std::move(services);
}

void LoadPreferencesMonitor()
{
    // Every settings file this program writes names it as the writer.
    Preferences::SetWriterNameSource(&GetApplicationName);
    gNewPrefs = std::make_shared<XmlPreferences>(QString::fromLatin1(kCompanyName),
                                                 GetApplicationNameForTarselPrefsFolder(), CONSTs::IDS_PrefsFileName());
}

void Constructor()
{
    LoadPreferencesMonitor();
    const DisplayServices& services = Services();
    // A second call keeps the tracker, but fetches gGamma again and writes the database again.
    if (!gGammaTracker) {
        gGammaTracker = Required(services.createTracker, "createTracker")();
        Required(services.initialize, "initialize")(*gGammaTracker, 0);
    }
    gGamma = Required(services.currentGammaObject, "currentGammaObject")(*gGammaTracker);
    Required(services.writeDatabase, "writeDatabase")(QString::fromLatin1(kCompanyName),
                                                      GetApplicationNameForTarselPrefsFolder());
}

bool ReloadDisplays()
{
    const DisplayServices& services = Services();
    if (!services.createTracker || !services.initialize || !services.currentGammaObject || !services.writeDatabase)
        return false;
    // Built in a local first: if making or initializing it throws, gGammaTracker and gGamma keep
    // the old pair.
    std::shared_ptr<CurvantTracker> tracker = services.createTracker();
    services.initialize(*tracker, 0);
    gGammaTracker = std::move(tracker);
    gGamma = services.currentGammaObject(*gGammaTracker);
    services.writeDatabase(QString::fromLatin1(kCompanyName), GetApplicationNameForTarselPrefsFolder());
    return true;
}

void Destructor()
{
    // With the pointer empty, a later Constructor call makes and initializes a new tracker.
    gGammaTracker.reset();
}

bool ProcessKeyDown(QWidget* window, const QString& key)
{
    // Only the first UTF-16 unit counts; an empty key gives 0, which matches no code below.
    const int code = key.isEmpty() ? 0 : key.at(0).unicode();
    if (code == 13 || code == 3)
        return PushNormalButton(window, 0);
    if (code == 27)
        return PushNormalButton(window, 1);
    return false;
}

bool PushNormalButton(QWidget* window, std::int64_t kind)
{
    // Other kinds must stop here, since the loop takes everything but 0 as cancel.
    if (window == nullptr || (kind != 0 && kind != 1))
        return false;
    // findChildren walks depth first in creation order, the window's control order.
    const QList<QPushButton*> buttons = window->findChildren<QPushButton*>();
    for (QPushButton* button : buttons) {
        const bool wanted = kind == 0 ? button->isDefault() : IsCancelButton(button);
        // A disabled match is passed over and the search goes on.
        if (wanted && button->isEnabled()) {
            button->click();
            return true;
        }
    }
    return false;
}

void DisplayError(const QString& message, std::int64_t, const QString&, const QString&, bool, std::int64_t)
{
    quello::ShowMessage(message.toStdString());
}

} // namespace globals

namespace FileTypes1 {

const FileType& Xml()
{
    static const FileType xml{QStringLiteral("xml"), QStringLiteral(".xml"), QStringLiteral("????"),
                              QString(),             QString(),             QStringLiteral(", public.data")};
    return xml;
}

const std::vector<FileType>& All()
{
    // Holds a copy of Xml(), so compare entries by content, not by address.
    static const std::vector<FileType> all{Xml()};
    return all;
}

} // namespace FileTypes1
