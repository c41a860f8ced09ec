#pragma once

// Whether the conversions an export has built can make its table. A profile whose
// header promises RGB may still give Little CMS nothing to convert with: no colorants,
// a curve the reader refuses, no table for the way asked. Its match then has no
// transform, answers nothing and leaves the table's zeros in place; one built from
// unusable data (colorants of zero) gives black for white. So each built conversion
// is run, as the export runs it, on white and black of the space it starts from, and
// serves only where it gives numbers and white brighter than black.

#include <initializer_list>
#include <string>

#include "engine/icc/tsk_ColorMatchIF.h"
#include "engine/icc/tsk_GamutChecker.h"

namespace trelmo {

// A profile in the role the export gives it, as a refusal names it.
struct ExportRole {
    const tsk_ColorProfileIF& profile;
    const char* path;
    const char* name;   // "display", "target", "XYZ"
};

// One of the export's conversions as built: a match from one role's profile to
// another's, under the match's intent; or a gamut checker of one role's profile (from
// L*a*b* to the profile's device space and back, relative colorimetric).
struct BuiltConversion {
    BuiltConversion(const ExportRole& from, const ExportRole& to, const tsk_ColorMatchIF* match)
        : from(&from), to(&to), match(match) {}
    BuiltConversion(const ExportRole& of, const tsk_GamutChecker* checker) : from(&of), to(&of), checker(checker) {}
    const ExportRole *from, *to;
    const tsk_ColorMatchIF* match = nullptr;
    const tsk_GamutChecker* checker = nullptr;
};

// The first conversion that cannot serve, as the role whose profile it fails on and
// why, in words a user reads; no role where every conversion serves. The profile is
// found by trying each of the conversion's profiles alone, the same way and under the
// same intent, to and from L*a*b*.
struct Unbuilt {
    const ExportRole* role = nullptr;
    std::string why;
};
Unbuilt firstUnbuilt(std::initializer_list<BuiltConversion> conversions);

}   // namespace trelmo
