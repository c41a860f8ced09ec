#pragma once

// Reader of CGATS.17 / ANSI IT8.7 measurement text files into a CollectData. The
// file is read whole into a private, NUL-terminated copy and parsed twice: once to
// count the patches and collect the field names, once to fill the entries.

#include <cstddef>
#include <string>
#include <vector>

#include "engine/colour/ColourTypes.h"
#include "engine/colour/TrelmoExport.h"

class CollectData;

// Reads the file at path into the freshly constructed *set. 0; -1 when the file
// cannot be opened or read or its text ends inside the data format; -108. Files whose
// names end in ".CIEX" (any case) hold their text with every byte inverted.
TRELMO_EXPORT short CollectTheData(const char* path, CollectData** set);
// The same over length bytes in memory (never modified; parsed from a copy). A text
// without any data line answers -1.
TRELMO_EXPORT short CollectTheDataBuffer(const void* text, int length, CollectData** set);
// A new copy of the first patch's spectrum of the file, or null when it cannot be read
// or holds no patch. The caller deletes it.
TRELMO_EXPORT SPECTRUM* CreateSpectrum(const char* path);

// Reads at most `limit` bytes of a file (all when limit is 0) into text, NUL-terminated,
// complementing the bytes of ".CIEX" files when invertCiex is set. 0, -1 or -108.
short LoadMeasurementText(const char* path, std::vector<char>& text, size_t limit,
                          bool invertCiex);
