#pragma once

// The Little CMS context of the engine. Every profile and transform of the engine is made
// in it, so the rendering-intent plug-in registered here changes nothing for other users
// of Little CMS in the same process.

#include <lcms2.h>

namespace trelmo {

// Made on first use, released when the library unloads.
cmsContext lcmsContext();

}   // namespace trelmo
