#pragma once

// The 'curv' tag type as the engine's Little CMS context reads and writes it. Little CMS's
// own reader refuses a table of more than 32,767 entries, and its 16-bit evaluation of a
// table of more than 32,768 entries reads past the table's end (the scaled word overflows
// an int). A profile may hold a tone curve of any length: a table too long for the
// 16-bit path is read into a sampled curve of floats, which Little CMS evaluates by its
// floating-point interpolation (within the table, for any length) and tabulates once at
// 4,096 words for its 16-bit paths. Shorter tables and gammas are read as Little CMS
// reads them.
//
// The 'para' tag type is read as Little CMS reads it, but each curve of the same function
// and parameters is made once: Little CMS works a parametric curve out at 4,096 points when
// it reads one, and every conversion opens its own copy of its profiles, so a display's or
// a target's curves were made again for each. The last few curves made are kept, and a tag
// of the same function and parameters is given a copy of one (the same segment, the same
// table of words). It is written as Little CMS writes it.

#include <lcms2_plugin.h>

namespace trelmo {

// The plug-in's base, to be chained into the context's plug-ins; `next` follows it.
cmsPluginBase* curveTagTypePlugin(cmsPluginBase* next);
cmsPluginBase* parametricCurveTagTypePlugin(cmsPluginBase* next);
// Lets go of the parametric curves kept (a benchmark times a first export with it).
void forgetMadeCurves();

}   // namespace trelmo
