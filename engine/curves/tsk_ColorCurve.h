#pragma once

// A tone curve per channel of a colour type (by default r, g and b), each a table of
// (x, y) points with x and y ranges, kept in a file of the XML settings format and
// convertible to a Bezier table or a cubic spline.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVector>

#include "engine/colour/TrelmoExport.h"
#include "engine/curves/tsk_BezierLut.h"
#include "engine/curves/tsk_Spline1.h"

class tsk_XmlFile;

class TRELMO_EXPORT tsk_ColorCurve {
public:
    struct tableT {
        double xMin = 0.0;
        double xMax = 0.0;
        double yMin = 0.0;
        double yMax = 0.0;
        QMap<double, double> points;
    };

    tsk_ColorCurve();
    explicit tsk_ColorCurve(const QString& path);
    virtual ~tsk_ColorCurve() = default;

    void setType(const QString& type);
    QString type() const { return mType; }
    static int channels(const QString& type);
    static bool isMultiChannel(const QString& type);
    int channels() const;

    void clear();
    void clear(int channel);
    bool isEmpty() const;
    bool isEmpty(int channel) const;
    bool isMonotonicallyInc() const;
    bool isMonotonicallyInc(int channel) const;
    int size(int channel) const;
    void setRanges(double xMin, double xMax, double yMin, double yMax, int channel);
    void addPoint(double x, double y, int channel);
    void removePoint(double x, int channel);
    void transpose();
    void transpose(int channel);
    tsk_BezierLut toBezierLut(int channel) const;
    tsk_Spline1 toSpline1(int channel) const;
    const tableT* table(int channel) const;

    void load(const QString& path);
    void save(const QString& path) const;
    // The same for a document in memory: the curve read from what a file would
    // hold, and the document that save() writes.
    void loadDocument(const QByteArray& document);
    QByteArray document() const;
    void loadChannel(tsk_XmlFile& file, int channel);
    void saveChannel(tsk_XmlFile& file, int channel) const;
    void loadTable(tsk_XmlFile& file, tableT& table);
    void saveTable(tsk_XmlFile& file, const tableT& table) const;

    static const QString cMultiChannelToken;

private:
    void loadFrom(tsk_XmlFile& file);
    void saveTo(tsk_XmlFile& file) const;
    bool valid(int channel) const { return channel >= 0 && channel < channels(); }
    QString channelGroup(int channel) const;

    QString mType;
    QVector<tableT> mTables;
};
