#pragma once
// Helpers of the rich-text tests: a temporary folder removed at the end, running
// a command-line tool in it, and small documents.

#include "analysis/richtext/RichDocument.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace richtexttest {

// Runs program with arguments in folder; the standard output, or a failure.
inline QString runTool(const QString& program, const QStringList& arguments, const QString& folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
        return QString();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

inline richtext::Paragraph& addText(richtext::Document& document, const QString& text, double size = 12)
{
    richtext::Paragraph& paragraph = document.addNewParagraph();
    richtext::TextRun run;
    run.text = text;
    run.fontSize = size;
    paragraph.addObject(run);
    return paragraph;
}

inline void addPageBreak(richtext::Document& document)
{
    document.addNewParagraph().pageBreak = true;
}

inline QImage solidPicture(int width, int height, QColor colour, double pixelsPerInch = 72)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    richtext::setResolution(image, pixelsPerInch);
    return image;
}

} // namespace richtexttest
