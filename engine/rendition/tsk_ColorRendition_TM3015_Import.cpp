// Developer tool: turns tab-separated tables exported from a spreadsheet into source
// files of constant definitions for the rendition and CIE tables.

#include <QFile>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

#include "engine/files/FileReplace.h"
#include "engine/rendition/tsk_ColorRendition_TM3015.h"

namespace {

// Filled by readTable. After it succeeds there is at least one series and each has the expected
// length, which twoDimensional relies on.
struct Table {
    QVector<QVector<double>> series;   // one vector of values per column after the wavelength
};

// Reads "wavelength<TAB>value<TAB>value..." lines with a comma as the decimal point. The
// wavelength of line i must be 380 + i * step. Any unreadable field refuses the table.
bool readTable(const QString& path, int step, int expected, bool collapseDoubleTabs, Table* out)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&file);
    int index = 0;
    while (!in.atEnd()) {
        QString line = in.readLine();
        // Blank lines do not advance index, so they leave the expected wavelengths undisturbed.
        if (line.trimmed().isEmpty())
            continue;
        line.replace(QLatin1Char(','), QLatin1Char('.'));
        // One pass that turns each pair of tabs into one; without it the empty field between them
        // would fail to parse and refuse the table.
        if (collapseDoubleTabs)
            line.replace(QStringLiteral("\t\t"), QStringLiteral("\t"));
        const QStringList fields = line.split(QLatin1Char('\t'));
        bool ok = false;
        const int nm = fields.value(0).trimmed().toInt(&ok);
        // Ties each row to its position: with a step of 5, the fourth row (index 3) must say 395.
        // A missing, repeated or reordered row is refused, as is a line of column titles.
        if (!ok || nm != 380 + index * step)
            return false;
        // A wider row adds columns whose series then lack the earlier rows; the length check at
        // the end refuses such a table, and one with a short row.
        if (out->series.size() < fields.size() - 1)
            out->series.resize(fields.size() - 1);
        for (int k = 1; k < fields.size(); ++k) {
            const double v = fields[k].trimmed().toDouble(&ok);
            if (!ok)
                return false;
            out->series[k - 1].append(v);
        }
        ++index;
    }
    // Reached with an empty file or one that holds wavelengths only; the length loop below would
    // let both pass.
    if (out->series.isEmpty())
        return false;
    for (const auto& s : out->series)
        if (s.size() != expected)
            return false;
    return true;
}

QString rowText(const QVector<double>& values, int step)
{
    QString text;
    for (int i = 0; i < values.size(); ++i) {
        text += QString::asprintf("%10.6lf", values[i]);
        if (i + 1 < values.size())
            text += QStringLiteral(",\t");
        // Breaks the line after ten values and labels it with the wavelength of its last one: i =
        // 9 gives 389 at step 1 and 425 at step 5. The newline must follow the label, or the next
        // values would become part of the comment. The final line gets its label from
        // twoDimensional.
        if ((i + 1) % 10 == 0 && i + 1 < values.size())
            text += QString::asprintf("// %dnm\n\t\t\t", 380 + i * step);
    }
    return text;
}

bool writeFile(const QString& path, const QString& text)
{
    QString why;
    if (trelmo::replaceFile(path, text.toUtf8(), &why))
        return true;
    std::fprintf(stderr, "%s\n", qPrintable(why));
    return false;
}

// Writes the constants that describe the array's grid; fillCES reads the cCES set. The last
// wavelength follows from the sample count: 401 at step 1 and 81 at step 5 both end at 780.
QString header(const QString& name, int count, int samples, int step)
{
    return QString::asprintf("const int    %s_count\t\t\t= %3d;\n", qPrintable(name), count) +
           QString::asprintf("const double %s_minLambda\t\t= %5.1lf;\n", qPrintable(name), 380.0) +
           QString::asprintf("const double %s_maxLambda\t\t= %5.1lf;\n", qPrintable(name),
                             380.0 + (samples - 1) * step) +
           QString::asprintf("const int    %s_numSamples\t\t= %3d;\n\n", qPrintable(name), samples);
}

QString twoDimensional(const QString& name, const Table& t, int step)
{
    const int rows = t.series.size(), samples = t.series.first().size();
    QString text = header(name, rows, samples, step);
    text += QString::asprintf("const double %s[%d][%d] =\n{\n", qPrintable(name), rows, samples);
    for (int r = 0; r < rows; ++r) {
        text += QString::asprintf("/*%d*/\t{\t", r + 1) + rowText(t.series[r], step) + QStringLiteral("\t},");
        text += QString::asprintf("// %dnm\n", 380 + (samples - 1) * step);
    }
    text += QStringLiteral("};\n");
    return text;
}

}  // namespace

// Handles the tables independently: one that cannot be read or written makes the result false, but
// the others are still converted, so a false return can leave some files replaced.
bool tsk_ColorRendition_TM3015::convertExcelToHeader(const QString& folder)
{
    struct Job {
        const char* input;
        const char* output;
        const char* name;
        int step, samples;
        bool observer;
    };
    const Job jobs[] = {
        {"/TM-30-15 CES.txt", "/tsk_ColorRendition_TM3015_CES.h", "cCES", 1, 401, false},
        {"/TM-30-15 Obs.txt", "/tsk_CIEStandard_Obs.h", "cCIEStandard_Obs", 1, 401, true},
        {"/TM-30-15 S012.txt", "/tsk_CIEStandard_S012.h", "cCIEStandard_S012", 1, 401, false},
        {"/TM-30-15 F.txt", "/tsk_CIEStandard_F.h", "cCIEStandard_F", 1, 401, false},
        {"/CRI TCS.txt", "/tsk_ColorRendition_CRI_TCS.h", "cTCS", 5, 81, false},
    };
    bool all = true;
    for (const Job& job : jobs) {
        Table t;
        // The observer flag also turns on the collapsing of double tabs, which the other tables do
        // without.
        if (!readTable(folder + QLatin1String(job.input), job.step, job.samples, job.observer, &t)) {
            all = false;
            continue;
        }
        QString text;
        if (job.observer) {
            // Columns: x̄, ȳ, z̄ of the 2° observer, then of the 10° observer.
            for (int k = 0; k < t.series.size(); ++k) {
                // Column k = 4 becomes the array for 10deg_Y: it is past the first three, and 4 %
                // 3 picks the second letter.
                const int degrees = k < 3 ? 2 : 10;
                const char letter = "XYZ"[k % 3];
                text += QString::asprintf("const double cCIEStandard_Obs_%ddeg_%c[%d] =\n\t{\t", degrees, letter,
                                          job.samples) +
                        rowText(t.series[k], job.step) + QStringLiteral("\t};\n\n");
            }
        } else {
            text = twoDimensional(QLatin1String(job.name), t, job.step);
        }
        // writeFile stands first so that it still runs when an earlier table has already made all
        // false.
        all = writeFile(folder + QLatin1String(job.output), text) && all;
    }
    return all;
}
