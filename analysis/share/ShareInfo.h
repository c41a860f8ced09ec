#pragma once
// The share and error record of the display-analysis program: one XML document
// <Report> describing the program, the computer, the displays and the sensor,
// with either the copy of an analysis's results document (a share record) or the
// details of an unhandled error (an error report). It is written to the
// program's "ShareInfo" folder, zipped and uploaded (ShareUpload.h).
//
// Nothing leaves the machine unless SharingAllowed says so: the setting
// "shareInformation" is on and the upload host setting names a host.

#include <QDateTime>
#include <QDomDocument>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

class Preferences;

namespace DisplayInfo {
class DisplayObject;
class DisplayTracker;
} // namespace DisplayInfo

namespace ShareInfo {

// The settings key of the upload host (host[:port]); empty by default, so that
// nothing is sent until one is configured.
inline constexpr const char* kUploadHostKey = "uploadHost";

// The one gate: sharing on and a valid host configured.
bool SharingAllowed(Preferences& settings);
// https://<host>/errorreport/ or /shareinfo/ for the configured host; none when
// the setting is empty or not of the form host[:port].
std::optional<std::string> UploadUrl(Preferences& settings, bool errorReport);

// What the record reads of the running program. The program fills it at start-up
// from its globals; tests give their own.
struct Environment {
    DisplayInfo::DisplayTracker* tracker = nullptr; // globals.gGammaTracker
    DisplayInfo::DisplayObject* current = nullptr;  // globals.gGamma
    // Refreshes the tracker's objects from the display database.
    std::function<void()> refreshDisplays;
    // The sensor serial number stored in a display's profile; empty when none.
    std::function<QString(DisplayInfo::DisplayObject&)> profileSensorSerial;
    // The display list's sensor mode of a display (MonitorList.SensorMode).
    std::function<std::int64_t(DisplayInfo::DisplayObject&)> sensorMode;
    // Seconds since 1970 (UnixTime) and the local date and time now.
    std::function<std::int64_t()> unixTime;
    std::function<QDateTime()> localNow;
};
Environment& environment();

// The pending error and the extra data of the next record.
struct PendingError {
    bool mWasError = false;
    std::int64_t mErrorCode = 0;
    QString mErrorMessage;
    QString mErrorWhere;
    QString mExceptionType;
    QString mErrorStack;
    QString mErrorRawStack;
};
PendingError& pending();
QString& gReportData();

void SetError(std::int64_t code, const QString& message, const QString& where, const QString& exceptionType,
              const QStringList& stack, const QStringList& rawStack);

// Element helpers.
void AddTextElement(QDomDocument& document, QDomNode parent, const QString& name, const QString& text);
QDomElement AddElement(QDomDocument& document, QDomNode parent, const QString& name);
void AppendXML(QDomDocument& document, const QDomNode& node);

QString DefMonitorType(std::int32_t type);
// The record: display may be null (every active display is listed), results
// may be null (an error report). Throws on a missing current display.
QDomDocument CreateRecord(DisplayInfo::DisplayObject* display, const QDomDocument* results);

// "d.m.yyyy-h.m.s.<extension>" of the local time now, no leading zeros.
QString CreateUniqueName(const QString& extension);
QString UniqueNameAt(const QDateTime& time, const QString& extension);

// The program's "ShareInfo" folder (created when create is true); empty when it
// cannot be had.
QString ShareFolder(bool create);
// Builds the record and writes it as "<name>.xml" in the share folder. Never throws.
void WriteFile(DisplayInfo::DisplayObject* display, const QString& name, const QDomDocument* results);
// The record file written last, or empty.
QString FindXML();
// Zips a record file beside it; the zip's path, or empty when the record cannot be read.
QString CompressXML(const QString& recordFile);

} // namespace ShareInfo
