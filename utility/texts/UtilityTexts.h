#pragma once
// The utility's catalogue of user-visible texts: the modules UtilityStrings,
// Merlo3_10_Strings, UtilityStringsCHANGED, FennickStrings and STRs, and the few
// texts that classes own (keys "UtilityApp.<name>", "AlertDialog.<name>",
// "WhatsNewCheck.<name>", reached here through the namespaces UtilityAppTexts,
// AlertDialogTexts and WhatsNewCheckTexts so that the classes themselves can live
// anywhere). Each entry is a function that answers its text in the given language
// (empty: the language in force) or its English default. Callers fill the
// placeholders ("#1", "#2", "#", "@", "{appname}", "@@", "##") themselves, in one
// pass, with quello::texts::FillAll.

#include "shared/texts/TextCatalogue.h"

#include <QString>

#include <vector>

namespace UtilityStrings {
#include "shared/texts/DeclareTexts.h"
#include "utility/texts/UtilityStrings.inc"
#include "shared/texts/EndTexts.h"
} // namespace UtilityStrings

namespace Merlo3_10_Strings {
#include "shared/texts/DeclareTexts.h"
#include "utility/texts/Merlo3_10_Strings.inc"
#include "shared/texts/EndTexts.h"
} // namespace Merlo3_10_Strings

namespace UtilityStringsCHANGED {
#include "shared/texts/DeclareTexts.h"
#include "utility/texts/UtilityStringsCHANGED.inc"
#include "shared/texts/EndTexts.h"
} // namespace UtilityStringsCHANGED

namespace FennickStrings {
#include "shared/texts/DeclareTexts.h"
#include "utility/texts/FennickStrings.inc"
#include "shared/texts/EndTexts.h"
} // namespace FennickStrings

namespace STRs {
#include "shared/texts/DeclareTexts.h"
#include "utility/texts/STRs.inc"
#include "shared/texts/EndTexts.h"
} // namespace STRs

namespace UtilityAppTexts {
#include "shared/texts/DeclareTexts.h"
#include "utility/texts/UtilityApp.inc"
#include "shared/texts/EndTexts.h"
} // namespace UtilityAppTexts

namespace AlertDialogTexts {
#include "shared/texts/DeclareTexts.h"
#include "utility/texts/AlertDialog.inc"
#include "shared/texts/EndTexts.h"
} // namespace AlertDialogTexts

namespace WhatsNewCheckTexts {
#include "shared/texts/DeclareTexts.h"
#include "utility/texts/WhatsNewCheck.inc"
#include "shared/texts/EndTexts.h"
} // namespace WhatsNewCheckTexts

namespace UtilityTexts {

// Every entry of the utility's catalogue, module by module in the modules' own order.
const std::vector<quello::texts::Entry>& Entries();

// The text of "<module>.<name>", or nothing for a key the catalogue lacks.
std::optional<QString> Lookup(const QString& module, const QString& name, const QString& language = QString());

// The main calibration program's bundle names in the order they are probed.
QStringList MainAppBundleNames();

} // namespace UtilityTexts
