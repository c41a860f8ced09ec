/*
 * Builds the utility's text catalogue by including each module's .inc list twice under different
 * macro headers. The first pass, inside the module's own namespace, sets up the text functions;
 * the second, inside Entries(), turns the same list into table rows, so both come from one source.
 * Lookup() and MainAppBundleNames() read that table and hold no state of their own. A new module
 * needs a namespace block here, a block in Entries() and a declaration block in the header.
 */
#include "utility/texts/UtilityTexts.h"

namespace UtilityStrings {
namespace {
// The unnamed namespace sits inside the module's namespace, so the blocks can each define a
// kModule without clashing. The string appears again as kModuleName in Entries(), and the two must
// stay the same.
constexpr const char* kModule = "UtilityStrings";
}
#include "shared/texts/DefineTexts.h"
#include "utility/texts/UtilityStrings.inc"
#include "shared/texts/EndTexts.h"
} // namespace UtilityStrings

namespace Merlo3_10_Strings {
namespace {
constexpr const char* kModule = "Merlo3_10_Strings";
}
#include "shared/texts/DefineTexts.h"
#include "utility/texts/Merlo3_10_Strings.inc"
#include "shared/texts/EndTexts.h"
} // namespace Merlo3_10_Strings

namespace UtilityStringsCHANGED {
namespace {
constexpr const char* kModule = "UtilityStringsCHANGED";
}
#include "shared/texts/DefineTexts.h"
#include "utility/texts/UtilityStringsCHANGED.inc"
#include "shared/texts/EndTexts.h"
} // namespace UtilityStringsCHANGED

namespace FennickStrings {
namespace {
constexpr const char* kModule = "FennickStrings";
}
#include "shared/texts/DefineTexts.h"
#include "utility/texts/FennickStrings.inc"
#include "shared/texts/EndTexts.h"
} // namespace FennickStrings

namespace STRs {
namespace {
constexpr const char* kModule = "STRs";
}
#include "shared/texts/DefineTexts.h"
#include "utility/texts/STRs.inc"
#include "shared/texts/EndTexts.h"
} // namespace STRs

namespace UtilityAppTexts {
namespace {
// From here on the module string differs from the namespace: keys begin with "UtilityApp", not
// "UtilityAppTexts".
constexpr const char* kModule = "UtilityApp";
}
#include "shared/texts/DefineTexts.h"
#include "utility/texts/UtilityApp.inc"
#include "shared/texts/EndTexts.h"
} // namespace UtilityAppTexts

namespace AlertDialogTexts {
namespace {
constexpr const char* kModule = "AlertDialog";
}
#include "shared/texts/DefineTexts.h"
#include "utility/texts/AlertDialog.inc"
#include "shared/texts/EndTexts.h"
} // namespace AlertDialogTexts

namespace WhatsNewCheckTexts {
namespace {
constexpr const char* kModule = "WhatsNewCheck";
}
#include "shared/texts/DefineTexts.h"
#include "utility/texts/WhatsNewCheck.inc"
#include "shared/texts/EndTexts.h"
} // namespace WhatsNewCheckTexts

namespace UtilityTexts {

using quello::texts::Entry;

const std::vector<Entry>& Entries()
{
    // The lambda runs once, on the first call, and C++ makes that initialisation thread-safe.
    // Later calls return the same vector, which stays unchanged, so references to its entries hold
    // until static destruction.
    static const std::vector<Entry> entries = [] {
        std::vector<Entry> all;
        {
            // The braces around each module's block let kModuleName and module be declared afresh
            // for the next one.
            constexpr const char* kModuleName = "UtilityStrings";
            // The array takes its size from the rows the .inc yields, so adding a text needs no
            // change here. Standard C++ rejects an empty list, so a module needs at least one
            // entry.
            const Entry module[] = {
#include "shared/texts/ListTexts.h"
#include "utility/texts/UtilityStrings.inc"
#include "shared/texts/EndTexts.h"
            };
            quello::texts::Append(all, module);
        }
        {
            constexpr const char* kModuleName = "Merlo3_10_Strings";
            const Entry module[] = {
#include "shared/texts/ListTexts.h"
#include "utility/texts/Merlo3_10_Strings.inc"
#include "shared/texts/EndTexts.h"
            };
            quello::texts::Append(all, module);
        }
        {
            constexpr const char* kModuleName = "UtilityStringsCHANGED";
            const Entry module[] = {
#include "shared/texts/ListTexts.h"
#include "utility/texts/UtilityStringsCHANGED.inc"
#include "shared/texts/EndTexts.h"
            };
            quello::texts::Append(all, module);
        }
        {
            constexpr const char* kModuleName = "FennickStrings";
            const Entry module[] = {
#include "shared/texts/ListTexts.h"
#include "utility/texts/FennickStrings.inc"
#include "shared/texts/EndTexts.h"
            };
            quello::texts::Append(all, module);
        }
        {
            // The order of the rows in STRs.inc matters beyond this table, because
            // MainAppBundleNames() hands out its names in that order.
            constexpr const char* kModuleName = "STRs";
            const Entry module[] = {
#include "shared/texts/ListTexts.h"
#include "utility/texts/STRs.inc"
#include "shared/texts/EndTexts.h"
            };
            quello::texts::Append(all, module);
        }
        {
            constexpr const char* kModuleName = "UtilityApp";
            const Entry module[] = {
#include "shared/texts/ListTexts.h"
#include "utility/texts/UtilityApp.inc"
#include "shared/texts/EndTexts.h"
            };
            quello::texts::Append(all, module);
        }
        {
            constexpr const char* kModuleName = "AlertDialog";
            const Entry module[] = {
#include "shared/texts/ListTexts.h"
#include "utility/texts/AlertDialog.inc"
#include "shared/texts/EndTexts.h"
            };
            quello::texts::Append(all, module);
        }
        {
            constexpr const char* kModuleName = "WhatsNewCheck";
            const Entry module[] = {
#include "shared/texts/ListTexts.h"
#include "utility/texts/WhatsNewCheck.inc"
#include "shared/texts/EndTexts.h"
            };
            quello::texts::Append(all, module);
        }
        return all;
    }();
    return entries;
}

// Module and name are passed apart, as "STRs" and the bare entry name, not as one dotted key.
std::optional<QString> Lookup(const QString& module, const QString& name, const QString& language)
{
    return quello::texts::Lookup(Entries(), module, name, language);
}

QStringList MainAppBundleNames()
{
    QStringList names;
    for (const Entry& e : Entries()) {
        // Both tests compare characters, not pointers, and respect case. A kApp name in another
        // module is skipped, as is a "kapp" name in STRs. Any STRs entry whose name starts with
        // kApp joins the list by itself, so that prefix must be kept for bundle names.
        if (QLatin1String(e.module) == QLatin1String("STRs") && QLatin1String(e.name).startsWith(QLatin1String("kApp")))
            names << quello::texts::Text(e);
    }
    return names;
}

} // namespace UtilityTexts
