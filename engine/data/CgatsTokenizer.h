#pragma once

// The small line scanner shared by the CGATS/IT8 readers. A cursor is a pointer into
// a NUL-terminated text plus the count of characters left; each step answers 1 when
// the text is used up, else 0. None of them reads past the NUL that ends the text.

#include <cstddef>

// Past the rest of the line, its line end (CR, LF, CRLF, LFCR and up to one more blank
// line of either kind) and the blanks and tabs that start the next line.
int GetNextLine(char** cursor, long* left);
// To the next tab, LF, CR or blank, then past blanks and tabs.
int GetNextToken(char** cursor, long* left);
// Past blanks and tabs.
int SkipWhiteSpace(char** cursor, long* left);
// 1 when the two texts agree over the length of the shorter one (at most 255
// characters); so a prefix agrees with the longer text and an empty text with any.
int EqualString(const char* a, const char* b);
// When line begins with keyword: the value after the separator and any blanks and
// tabs, either the quoted text or the text up to the next LF, CR or blank, without
// trailing blanks and tabs, cut to fit valueSize (always terminated). Answers 1, or 0
// when the line does not begin with the keyword or the keyword is empty.
int GetThisString(const char* line, const unsigned char* keyword, unsigned char* value,
                  size_t valueSize);

// True when text begins with prefix.
bool StartsWith(const char* text, const char* prefix);
// True when the line begins with "BEGIN_DATA" but not "BEGIN_DATA_FORMAT" (likewise for
// "END_DATA").
bool IsBeginData(const char* line);
bool IsEndData(const char* line);
// Reads a decimal number like "%f" (leading white space and line ends skipped) from at
// most `window` characters; false when there is none. Locale independent.
bool ReadNumber(const char* text, size_t window, float* value);
