#pragma once
// Printing in tests: a print job that writes a PDF file, and the text of a PDF as
// pdftotext reads it (pages separated by form feeds).

#include "analysis/results/ReportDialogs.h"

#include <QPdfWriter>
#include <QProcess>

#include <gtest/gtest.h>

namespace printtest {

class PdfJob : public PrintJob {
public:
    explicit PdfJob(const QString& path, int resolution = 150) : mWriter(path) { mWriter.setResolution(resolution); }
    QPagedPaintDevice& device() override { return mWriter; }

private:
    QPdfWriter mWriter;
};

// The standard output of a tool (pdfinfo, pdftoppm, unrtf) run in a folder; its
// end is awaited for at most two minutes and a failure is a test failure.
inline QString toolOutput(const QString& program, const QStringList& arguments, const QString& folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(120000)) << "waited for " << program.toStdString() << " to end";
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

inline QString pdfText(const QString& path)
{
    QProcess process;
    process.start("pdftotext", {"-layout", path, "-"});
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0);
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace printtest
