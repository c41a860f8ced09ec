// The held points' worst difference (HeldWorst.h) of a table an export wrote, for a
// table made by a whole process (bench/lut-peers.sh times engine_lut_export_process):
//   engine_lut_held_worst DISPLAY TARGET TABLE GRID CHROMA
// prints "held_worst X over N points".

#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "bench/engine/lut/HeldWorst.h"

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s display.icc target.icc table.cube grid chroma\n", argv[0]);
        return 2;
    }
    const QByteArray table = heldworst::fileBytes(argv[3]);
    const auto [worst, held] = heldworst::heldWorst(argv[1], argv[2], table, std::atoi(argv[4]), std::atoi(argv[5]));
    if (held == 0) {
        std::printf("no held points\n");
        return 1;
    }
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, worst, std::chars_format::general, 3).ptr;
    std::printf("held_worst %.*s over %d points\n", int(end - text), text, held);
    return 0;
}
