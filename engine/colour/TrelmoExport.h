#pragma once

// trelmo_core is built with hidden visibility; the library's public interface (the
// interface classes, the free colour functions and their tables) is marked with this
// so that libTrelmo.so exports it.
#define TRELMO_EXPORT __attribute__((visibility("default")))
