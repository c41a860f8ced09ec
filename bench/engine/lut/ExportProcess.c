/* A whole process around one 3D-LUT export, timed as collink's whole run is timed
 * (bench/lut-peers.sh): it binds libTrelmo at run time from an absolute path, as the
 * utility does, calls create3DLut once (or EXPORTS times, each export after the first
 * finding what the first made of the profiles) and ends. Written in C and linked with
 * the C library alone, so that what it loads is the engine's library and what that
 * needs; without arguments it is the empty program the others are measured against, and
 * with --load it binds the libraries named, in turn, and ends: what loading them alone
 * costs a process.
 *   engine_lut_export_process [LIBRARY DISPLAY TARGET XYZ OUT GRID [EXPORTS]]
 *   engine_lut_export_process --load LIBRARY...
 * Answers 0 when every export answered 0, 1 when one refused (its reason on standard
 * error), 2 for arguments it cannot use or a library without the entry point. */

#include <dlfcn.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef int (*Create3DLut)(const char*, const char*, const char*, const char*, int, int, bool, bool);
typedef const char* (*Refusal)(void);

int main(int argc, char** argv)
{
    if (argc == 1)
        return 0;
    if (strcmp(argv[1], "--load") == 0) {
        for (int i = 2; i < argc; i++) {
            if (!dlopen(argv[i], RTLD_NOW | RTLD_GLOBAL)) {
                fprintf(stderr, "%s\n", dlerror());
                return 2;
            }
        }
        return argc > 2 ? 0 : 2;
    }
    if (argc != 7 && argc != 8) {
        fprintf(stderr, "usage: %s [LIBRARY DISPLAY TARGET XYZ OUT GRID [EXPORTS]]\n"
                        "       %s --load LIBRARY...\n", argv[0], argv[0]);
        return 2;
    }
    const int grid = atoi(argv[6]);
    const int exports = argc == 8 ? atoi(argv[7]) : 1;
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    const Create3DLut create = (Create3DLut)dlsym(library, "create3DLut");
    const Refusal refusal = (Refusal)dlsym(library, "create3DLutRefusal");
    if (!create || !refusal) {
        fprintf(stderr, "%s has no create3DLut\n", argv[1]);
        return 2;
    }
    for (int i = 0; i < exports; i++) {
        /* The utility's defaults: 10 % more chroma, lightness mapping, the calibration
         * curves applied. */
        if (create(argv[2], argv[3], argv[4], argv[5], grid, 10, true, false) != 0) {
            fprintf(stderr, "refused: %s\n", refusal());
            return 1;
        }
    }
    return 0;
}
