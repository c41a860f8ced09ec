/*
 * Keeps two lists of file types, profiles and cube tables, and builds the save-dialog filter for a
 * type. Each namespace's _Initialize fills its list and has to run before the single-type
 * accessors, which read it by position.
 */
#include "utility/app/FileTypes.h"

#include "shared/ui/RuntimeException.h"

QString FileType::Filter() const
{
    QStringList patterns;
    // ".icc;.icm" becomes "*.icc *.icm"; empty parts, as after a closing semicolon, are dropped.
    for (const QString& ext : Extensions.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        patterns << QLatin1Char('*') + ext;
    return Name + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

namespace {

// Name, extensions, Mac type, Mac creator, MIME type, imported, conformance.
const FileType kICC{"ICC Profile", ".icc", "prof", "sync", "", true, ", public.data"};
const FileType kICM{"ICM Profile", ".icm", "", "", "", true, ", public.data"};
const FileType kCube{"CUBE", ".cube", "????", "", "", true, ", public.data"};

std::vector<FileType>& ProfileTypes()
{
    static std::vector<FileType> types;
    return types;
}

std::vector<FileType>& CubeTypes()
{
    static std::vector<FileType> types;
    return types;
}

} // namespace

namespace FileTypeProfiles {

void _Initialize()
{
    // The order counts: ICCProfile reads index 0 and ICMProfile index 1. Assigning replaces the
    // list, so a second call adds no duplicates.
    ProfileTypes() = {kICC, kICM};
}

const FileType& ICCProfile()
{
    return qui::at(ProfileTypes(), 0);
}

const FileType& ICMProfile()
{
    return qui::at(ProfileTypes(), 1);
}

const std::vector<FileType>& AllFileTypes()
{
    return ProfileTypes();
}

} // namespace FileTypeProfiles

namespace FileTypeCube {

void _Initialize()
{
    CubeTypes() = {kCube};
}

const FileType& CubeFileType()
{
    return qui::at(CubeTypes(), 0);
}

const std::vector<FileType>& AllFileTypes()
{
    return CubeTypes();
}

} // namespace FileTypeCube
