#pragma once
// The dialogs the report's saving, opening, printing and export go through.
// The program uses the Qt dialogs (QtReportDialogs); tests replace them, and
// print to PDF files instead of a printer.

#include <QString>

#include <memory>
#include <optional>

class QPagedPaintDevice;
class QPrinter;
class QWidget;

// A confirmed print: the device to draw on and the chosen pages (from 1; -1 for
// "from the first" and "to the last").
class PrintJob {
public:
    virtual ~PrintJob() = default;
    virtual QPagedPaintDevice& device() = 0;
    // Called once the whole document is drawn: puts the output where it goes (a
    // file is replaced only now, through the checked atomic writer). False, with
    // the reason (the file and the system's words), when it cannot; the old file
    // then stays as it was.
    virtual bool finish(QString* error)
    {
        (void)error;
        return true;
    }
    // Called instead of finish when drawing failed: nothing of the job is kept,
    // and the next print starts afresh.
    virtual void abandon() {}
    int firstPage = -1;
    int lastPage = -1;
};

class ReportDialogs {
public:
    virtual ~ReportDialogs() = default;

    // The window the dialogs belong to and open over (the report), whether or not
    // the window manager has made it the active window yet.
    virtual void setOwner(QWidget* window) { (void)window; }

    // A save dialog for a new file: the suggested name in the initial folder, with
    // a filter of one file type. The chosen path, or nothing when cancelled.
    virtual std::optional<QString> chooseSaveFile(const QString& folder, const QString& suggestedName,
                                                  const QString& typeName, const QString& extension) = 0;
    // Whether an existing file may be replaced.
    virtual bool confirmReplace(const QString& path) = 0;
    // A plain message with one OK button.
    virtual void showMessage(const QString& text) = 0;
    // Asked before the report of a run that was never saved goes: save it (the
    // Save As follows), close without it, or stay in the report.
    enum class UnsavedRun { Save, Discard, Stay };
    virtual UnsavedRun askUnsavedRun() { return UnsavedRun::Discard; }

    // The page setup on the settings kept for the run; false when cancelled.
    virtual bool pageSetup() = 0;
    // The printer dialog on the kept settings; null when cancelled.
    virtual std::unique_ptr<PrintJob> printerDialog() = 0;
};

// The Qt file, message, page-setup and print dialogs; the printer settings are
// kept for the run.
std::unique_ptr<ReportDialogs> MakeQtReportDialogs();

// A print to the PDF file target with the printer's settings (resolution, title,
// paper): drawn in memory on a writer of its own, and written over target only
// when the whole document was drawn (finish), through the checked atomic writer.
std::unique_ptr<PrintJob> MakePdfFileJob(const QPrinter& settings, const QString& target);
