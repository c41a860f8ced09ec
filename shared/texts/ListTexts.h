// Expands a catalogue .inc file into quello::texts::Entry rows; `kModuleName`
// (the module's name) must be in scope. No include guard; close with EndTexts.h.
#define QUELLO_TEXT(entry, english) quello::texts::Entry{kModuleName, #entry, english, true},
#define QUELLO_IDENTIFIER_TEXT(entry, english) quello::texts::Entry{kModuleName, #entry, english, false},
