// Expands a catalogue .inc file into function declarations. No include guard:
// include it before every expansion and EndTexts.h after it.
#define QUELLO_TEXT(entry, english) QString entry(const QString& language = QString());
#define QUELLO_IDENTIFIER_TEXT(entry, english) QUELLO_TEXT(entry, english)
