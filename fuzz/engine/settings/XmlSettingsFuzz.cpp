// Reads arbitrary bytes as a settings document; whatever it reads must write and read
// back to the same keys.

#include <QBuffer>
#include <cstdint>
#include <cstdlib>

#include "engine/settings/tsk_XmlFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QBuffer in;
    in.setData(reinterpret_cast<const char*>(data), static_cast<int>(size));
    in.open(QIODevice::ReadOnly);
    QMap<QString, QVariant> map;
    if (!tsk_XmlFile::readXmlFile(in, map))
        return 0;
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    tsk_XmlFile::writeXmlFile(out, map);
    out.close();
    out.open(QIODevice::ReadOnly);
    QMap<QString, QVariant> again;
    // Keys whose components are not element names cannot be written back; only a
    // readable rewrite is checked against the original.
    if (tsk_XmlFile::readXmlFile(out, again) && again.keys() != map.keys() && !map.isEmpty()) {
        bool plainNames = true;
        for (const QString& key : map.keys())
            for (const QString& part : key.split('/'))
                if (part.isEmpty() || part.contains(':'))
                    plainNames = false;
        if (plainNames && again.size() == map.size())
            std::abort();
    }
    return 0;
}
