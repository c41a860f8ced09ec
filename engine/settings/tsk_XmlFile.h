#pragma once

// Key-value settings documents in an XML layout of the library's own, read and written
// through the toolkit's settings class under the registered format "xml". Every key
// component is one element; integer components (array element numbers) are written as
// "arrayElement_<n>"; values are element text.

#include <QIODevice>
#include <QMap>
#include <QSettings>
#include <QString>
#include <QVariant>

#include "engine/colour/TrelmoExport.h"

class TRELMO_EXPORT tsk_XmlFile {
public:
    explicit tsk_XmlFile(const QString& path);
    virtual ~tsk_XmlFile();
    tsk_XmlFile(const tsk_XmlFile&) = delete;
    tsk_XmlFile& operator=(const tsk_XmlFile&) = delete;

    static bool readXmlFile(QIODevice& device, QMap<QString, QVariant>& map);
    static bool writeXmlFile(QIODevice& device, const QMap<QString, QVariant>& map);

    void beginGroup(const QString& prefix);
    void endGroup();
    QString group() const;
    int beginReadArray(const QString& prefix);
    void beginWriteArray(const QString& prefix, int size = -1);
    void endArray();
    void setArrayIndex(int i);
    void setValue(const QString& key, const QVariant& value);
    QVariant value(const QString& key, const QVariant& defaultValue = QVariant()) const;

    // Reports the settings object's status, so that callers can tell a format error.
    QSettings::Status status() const;

    static QSettings::Format sXmlFormat;

private:
    QSettings* mSettings;
};
