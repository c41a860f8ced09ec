#pragma once
// What the main window needs of the report window: the hand-off of a run's results
// document at the end of the run, and Show Previous. The report window installs
// itself here; until one is installed the hand-off is kept for inspection and the
// report "closes" at once, as a user leaving it would.

#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

class QDomDocument;
class QWidget;

namespace wizard {

// LoadFromXML's refusal of a file it could not read at all; what() is the reason
// in the system's words ("Permission denied").
class UnreadableFile : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ReportWindow {
public:
    virtual ~ReportWindow() = default;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    // Returns when the user has left the report window; its close runs before.
    virtual void ShowModal() = 0;
    virtual void SaveAndShowReport(std::shared_ptr<QDomDocument> document, const QString& displayName) = 0;
    // Throws when the file cannot be read (UnreadableFile) or is no XML.
    virtual void LoadFromXML(const QString& path) = 0;
    virtual void SetOpenPrev(bool openprev) = 0;
    // The window a file dialog attaches to; may be null.
    virtual QWidget* Widget() = 0;
    // Before the program quits: a report of a run never saved asks first.
    // Answers whether the quit may go on.
    virtual bool MayClose() { return true; }
};

// The report window in force.
ReportWindow& Report();
void SetReportWindow(std::shared_ptr<ReportWindow> report);

// The stand-in used while no report window is installed.
class HandOffOnly final : public ReportWindow {
public:
    void Show() override { shown = true; }
    void Hide() override { shown = false; }
    void ShowModal() override;
    void SaveAndShowReport(std::shared_ptr<QDomDocument> document, const QString& name) override;
    void LoadFromXML(const QString& path) override;
    void SetOpenPrev(bool value) override { openprev = value; }
    QWidget* Widget() override { return nullptr; }

    std::shared_ptr<QDomDocument> document; // the last document handed over
    QString displayName;
    int handOffs = 0;
    bool shown = false;
    bool openprev = false;
    QString loaded; // the last file loaded
    // The report window's close: with openprev it only clears the flag.
    std::function<void()> onClose;
};

} // namespace wizard
