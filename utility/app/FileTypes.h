#pragma once
// The file types the utility registers at start-up: ICC and ICM profiles, which
// it only registers, and 3D lookup-table files, which the 3D-LUT export offers
// in its save dialog.

#include <QString>
#include <QStringList>

#include <vector>

struct FileType {
    QString Name;
    QString Extensions;
    QString MacType;
    QString MacCreator;
    QString MIMEType;
    bool Imported = false;
    QString ConformsTo;

    // The save dialog's filter, "CUBE (*.cube)".
    QString Filter() const;
};

namespace FileTypeProfiles {
void _Initialize();
const FileType& ICCProfile();
const FileType& ICMProfile();
const std::vector<FileType>& AllFileTypes();
} // namespace FileTypeProfiles

namespace FileTypeCube {
void _Initialize();
const FileType& CubeFileType();
const std::vector<FileType>& AllFileTypes();
} // namespace FileTypeCube
