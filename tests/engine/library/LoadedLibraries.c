/* Binds a library at run time from its path, as the utility binds the engine's, and,
 * given a display, a target, an XYZ profile, a table file and a grid, calls its
 * create3DLut with them; then prints "answer N" (create3DLut's answer, or 0 without
 * a call) and "loaded PATH" for every object the process has loaded. Answers 2 when
 * the library cannot be loaded or has no create3DLut. */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>

static int printLoaded(struct dl_phdr_info* info, size_t size, void* data)
{
    (void)size;
    (void)data;
    if (info->dlpi_name && info->dlpi_name[0])
        printf("loaded %s\n", info->dlpi_name);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 7) {
        fprintf(stderr, "usage: %s LIBRARY [DISPLAY TARGET XYZ OUT GRID]\n", argv[0]);
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    int answer = 0;
    if (argc == 7) {
        typedef int (*Create3DLut)(const char*, const char*, const char*, const char*, int, int, bool, bool);
        const Create3DLut create = (Create3DLut)dlsym(library, "create3DLut");
        if (!create) {
            fprintf(stderr, "%s has no create3DLut\n", argv[1]);
            return 2;
        }
        answer = create(argv[2], argv[3], argv[4], argv[5], atoi(argv[6]), 10, true, false);
    }
    /* On a line of its own: the engine's message of a refusal may end without one. */
    printf("\nanswer %d\n", answer);
    dl_iterate_phdr(printLoaded, NULL);
    return 0;
}
