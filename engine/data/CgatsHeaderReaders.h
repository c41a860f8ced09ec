#pragma once

// Small readers that each fetch one kind of information from a CGATS/IT8 measurement
// file without building a data set: header keywords, whether the data is spectral,
// whether a text occurs, the value after a pattern, the comment, an ink channel's
// name, the chart dimensions and the LINEARIZATION block. Results: 0 success, -1 the
// file cannot be opened or read or what is looked for is absent, -108 out of memory.
// Every text buffer is passed with its capacity and always comes back terminated.

#include <cstddef>

#include "engine/colour/TrelmoExport.h"

class Curves;

constexpr int kHeaderFieldSize = 64;

struct CD_refHdr {
    char fileId[kHeaderFieldSize];        // first 7 characters of the file
    char originator[kHeaderFieldSize];
    char descriptor[kHeaderFieldSize];
    char created[kHeaderFieldSize];
    char manufacturer[kHeaderFieldSize];
    char prodDate[kHeaderFieldSize];
    char serial[kHeaderFieldSize];
    char material[kHeaderFieldSize];
};

TRELMO_EXPORT short CollectTheHeader(const char* path, CD_refHdr* header);
TRELMO_EXPORT bool hasSpectrum(const char* path);
TRELMO_EXPORT bool StringExists(const char* path, const char* text);
TRELMO_EXPORT short CollectTheString(const char* path, const char* pattern, char* value, size_t valueSize);
TRELMO_EXPORT short CollectTheComment(const char* path, char* text, size_t textSize);
TRELMO_EXPORT short CollectTheChannel(const char* path, short channel, char* name, size_t nameSize);
TRELMO_EXPORT short CollectTargetDims(const char* path, int* rows, int* columns);
// curves[0..2] cyan, magenta, yellow; curves[3] black, read only with withBlack.
TRELMO_EXPORT short CollectTheLin(const char* path, Curves* curves[4], bool withBlack);

// The same readers over text already in memory (NUL-terminated, not modified); the
// file forms load the text and call these.
short HeaderFromText(const char* text, CD_refHdr* header);
bool SpectrumFromText(const char* text);
short CommentFromText(const char* text, char* out, size_t outSize);
short ChannelFromText(const char* text, short channel, char* name, size_t nameSize);
short TargetDimsFromText(const char* text, int* rows, int* columns);
short LinearisationFromText(const char* text, Curves* curves[4], bool withBlack);
