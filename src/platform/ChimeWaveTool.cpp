// Writes the chime's WAV file for the build: chime-wave OUTPUT
#include "platform/ChimeWave.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.wav\n", argv[0]);
        return 2;
    }
    const auto bytes = ChimeWave::wavFile();
    std::FILE* file = std::fopen(argv[1], "wb");
    if (!file) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose is tested first so the file is closed even after a short write; it also flushes
    // buffered bytes, so a failure there gives exit code 1.
    return std::fclose(file) == 0 && written ? 0 : 1;
}
