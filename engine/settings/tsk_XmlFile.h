#pragma once

// Key-value settings documents in an XML layout of the library's own, read and written
// through the toolkit's settings class under the registered format "xml". Every key
// component is one element; integer components (array element numbers) are written as
// "arrayElement_<n>"; values are element text.
//
// A document can also be held in memory (inMemory): it reads and writes keys,
// groups and arrays exactly as the file does, and bytes() gives what the file
// would hold.

#include <QIODevice>
#include <QMap>
#include <QSettings>
#include <QString>
#include <QVariant>

#include "engine/colour/TrelmoExport.h"

#include <memory>

class TRELMO_EXPORT tsk_XmlFile {
public:
    explicit tsk_XmlFile(const QString& path);
    // A document read from bytes instead of a file; a document that does not
    // parse holds no key and reports a format error, as its file would.
    static std::unique_ptr<tsk_XmlFile> inMemory(const QByteArray& document = QByteArray());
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
    // The document a file would hold now; empty for a file-backed one.
    QByteArray bytes() const;

    static QSettings::Format sXmlFormat;

private:
    tsk_XmlFile();
    struct Memory;

    QSettings* mSettings = nullptr;
    std::unique_ptr<Memory> mMemory; // set instead of mSettings for a document in memory
};
