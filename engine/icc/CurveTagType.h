#pragma once

// The 'curv' tag type as the engine's Little CMS context reads and writes it. Little CMS's
// own reader refuses a table of more than 32,767 entries, and its 16-bit evaluation of a
// table of more than 32,768 entries reads past the table's end (the scaled word overflows
// an int). A profile may hold a tone curve of any length: a table too long for the
// 16-bit path is read into a sampled curve of floats, which Little CMS evaluates by its
// floating-point interpolation (within the table, for any length) and tabulates once at
// 4,096 words for its 16-bit paths. Shorter tables and gammas are read as Little CMS
// reads them.

#include <lcms2_plugin.h>

namespace trelmo {

// The plug-in's base, to be chained into the context's plug-ins; `next` follows it.
cmsPluginBase* curveTagTypePlugin(cmsPluginBase* next);

}   // namespace trelmo
