#pragma once

// The 'mft2' (lut16Type) tag type as the engine's Little CMS context reads and writes it.
// A display profile made by a profiling program holds its tables in such tags, and every
// conversion opens its own copy of the profile: Little CMS's own reader asks its handler
// for each of a table's words alone (some 60 instructions a word, a sixth of a small
// export's set-up for such a display). This one reads each part of the tag in one read and
// builds the same pipeline Little CMS builds: the matrix stage only for three input
// channels and a matrix other than the identity, the input curves, the colour table and
// the output curves, with Little CMS's own checks, so that every tag Little CMS refuses is
// refused and every other one gives the same stages and words. Nothing is allocated for a
// table the rest of the profile cannot hold.
// A pipeline is written as Little CMS writes it, byte for byte, but for what the type
// cannot hold and Little CMS writes wrong (curves of unlike lengths, read past the shorter
// ones' ends; more than 65,535 entries, with a wrong count; a matrix's offset, dropped; a
// table of floats, or of unlike sides): those are refused.

#include <lcms2_plugin.h>

namespace trelmo {

// The plug-in's base, to be chained into the context's plug-ins; `next` follows it.
cmsPluginBase* lut16TagTypePlugin(cmsPluginBase* next);

}   // namespace trelmo
