#pragma once
// Facts about the computer for the share and error record.

#include <QString>

namespace ShareInfo {

// The distribution's name and version from os-release ("Debian GNU/Linux 12"):
// NAME and VERSION_ID, else PRETTY_NAME; the text begins with a blank when
// nothing is known, as a record with an unnamed system does.
QString GetOSVersion();
// The same from the text of an os-release file.
QString OSVersionFromOsRelease(const QString& text);

// True when the process runs with group id 0 (root) or 80 (admin).
bool GetAdministratorStatus();

// The hardware address of the first network interface that has one (loopback
// left out), as "aa:bb:cc:dd:ee:ff"; empty when there is none.
QString FirstHardwareAddress();
// The "MAC" text of the record: ":" removed unless the text is blank.
QString MacText(const QString& address);

// The computer's model: the DMI product name, else empty.
QString MachineModel();

} // namespace ShareInfo
