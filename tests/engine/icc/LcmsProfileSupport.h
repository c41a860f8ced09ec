#pragma once

// Little CMS profiles opened from bytes in a context (the engine's, or Little CMS's own
// for the reference), closed when they go, and saved back to bytes.

#include <memory>

#include <lcms2.h>

#include <QByteArray>

namespace lcmsprofiles {

struct LcmsProfileClose {
    void operator()(void* p) const { cmsCloseProfile(p); }
};
using LcmsProfile = std::unique_ptr<void, LcmsProfileClose>;

inline LcmsProfile open(cmsContext context, const QByteArray& bytes) {
    return LcmsProfile(cmsOpenProfileFromMemTHR(context, bytes.constData(), cmsUInt32Number(bytes.size())));
}

// The profile as Little CMS writes it; empty where it cannot.
inline QByteArray savedBytes(const LcmsProfile& p) {
    cmsUInt32Number size = 0;
    if (!p || !cmsSaveProfileToMem(p.get(), nullptr, &size))
        return {};
    QByteArray bytes(int(size), '\0');
    if (!cmsSaveProfileToMem(p.get(), bytes.data(), &size))
        return {};
    return bytes;
}

}   // namespace lcmsprofiles
