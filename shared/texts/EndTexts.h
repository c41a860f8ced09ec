// Ends one expansion of a catalogue .inc file.
#undef QUELLO_TEXT
#undef QUELLO_IDENTIFIER_TEXT
