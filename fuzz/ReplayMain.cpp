// Replays fuzz inputs without libFuzzer: every file named on the command line, or
// every file inside a named folder, is passed once to LLVMFuzzerTestOneInput. A
// missing input or a folder without files fails.
// This lets the ordinary (gcc, sanitizer) build run the seed corpus as a test.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

static void runFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

int main(int argc, char** argv)
{
    size_t count = 0;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path p(argv[i]);
        if (std::filesystem::is_directory(p)) {
            size_t inFolder = 0;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(p)) {
                if (entry.is_regular_file()) {
                    runFile(entry.path());
                    ++inFolder;
                }
            }
            // A seed folder left empty would let the replay test pass without testing anything.
            if (inFolder == 0) {
                std::fprintf(stderr, "no inputs in folder: %s\n", argv[i]);
                return 2;
            }
            count += inFolder;
        } else if (std::filesystem::is_regular_file(p)) {
            runFile(p);
            ++count;
        } else {
            std::fprintf(stderr, "no such input: %s\n", argv[i]);
            return 2;
        }
    }
    // An empty input is always worth one call.
    LLVMFuzzerTestOneInput(nullptr, 0);
    std::printf("replayed %zu inputs\n", count);
    return 0;
}
