/*
 * Keeps the report window behind a mutex-guarded pointer and supplies a default one that only
 * records the document, name and path it is given.
 */
#include "analysis/wizard/ReportHandOff.h"

#include <QDomDocument>
#include <QFile>

#include <mutex>
#include <stdexcept>

namespace wizard {

namespace {

std::mutex gReportMutex;
std::shared_ptr<ReportWindow> gReport;

} // namespace

ReportWindow& Report()
{
    std::lock_guard lock(gReportMutex);
    if (!gReport)
        gReport = std::make_shared<HandOffOnly>();
    return *gReport;
}

void SetReportWindow(std::shared_ptr<ReportWindow> report)
{
    std::lock_guard lock(gReportMutex);
    gReport = std::move(report);
}

void HandOffOnly::ShowModal()
{
    // openprev skips one closing: this call clears it and leaves shown and onClose alone, the next
    // one closes.
    if (openprev) {
        openprev = false;
        return;
    }
    shown = false;
    if (onClose)
        onClose();
}

void HandOffOnly::SaveAndShowReport(std::shared_ptr<QDomDocument> handed, const QString& name)
{
    document = std::move(handed);
    displayName = name;
    ++handOffs;
}

void HandOffOnly::LoadFromXML(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw UnreadableFile(file.errorString().toStdString());
    QDomDocument parsed;
    if (!parsed.setContent(&file))
        throw std::runtime_error("the file is no XML document");
    // Set only after a full parse, so a failed load keeps the earlier path; the parsed document
    // itself is dropped.
    loaded = path;
}

} // namespace wizard
