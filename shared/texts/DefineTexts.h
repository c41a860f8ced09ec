// Expands a catalogue .inc file into function definitions; `kModule` (the
// module's name) must be in scope. No include guard; close with EndTexts.h.
#define QUELLO_TEXT(entry, english)                                                                                    \
    QString entry(const QString& language) { return quello::LocalizedText(kModule, #entry, english, language); }
#define QUELLO_IDENTIFIER_TEXT(entry, english)                                                                         \
    QString entry(const QString&) { return QString::fromUtf8(english); }
