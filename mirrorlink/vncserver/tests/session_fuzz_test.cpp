// Randomized client bytes into whole sessions: valid message sequences with bytes changed,
// cut or added, and hostile seeds (huge lengths, unusable pixel sizes). Nothing may crash,
// leak or read out of bounds (the suite runs under AddressSanitizer); the run is bounded by a
// fixed number of cases and a fixed seed.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "session_fuzz.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each seed starts with an even byte (a valid handshake goes first) and the ClientInit byte.
std::vector<Bytes> Seeds() {
    const Bytes fbur = {3, 0, 0, 0, 0, 0, 0x03, 0x20, 0x01, 0xE0};
    const Bytes pf32 = {0, 0, 0, 0, 32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0, 0, 0, 0};
    const Bytes encodings = {2,    0,    0,    4,    0xFF, 0xFF, 0xFD, 0xF3, 0xFF, 0xFF,
                             0xFD, 0xF4, 0xFF, 0xFF, 0xFD, 0xF5, 0,    0,    0,    0};
    auto join = [](std::initializer_list<Bytes> parts) {
        Bytes out = {0, 1};
        for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    Bytes bpp255 = pf32;
    bpp255[4] = 255;
    Bytes long_extension = {128, 20, 0xFF, 0xFF, 200};
    long_extension.resize(5 + 300, 7);
    const Bytes huge_cut = {6, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b'};
    const Bytes display_config = {128, 2, 0,  22, 1,  0, 0, 0, 0x05, 0x00, 0x02, 0xD0, 0,
                                  100, 0, 60, 0,  50, 0, 0, 0, 1,    0,    0,    0,    1};
    const Bytes incremental = {3, 1, 0, 0, 0, 0, 0x03, 0x20, 0x01, 0xE0};
    return {join({fbur}),
            join({pf32, encodings, fbur, incremental}),
            join({bpp255, fbur}),
            join({long_extension, fbur}),
            join({huge_cut}),
            join({display_config, encodings, fbur, incremental}),
            join({encodings, {2, 0, 0, 1, 0xFF, 0xFF, 0xFD, 0xE4}, fbur}),
            {1, 'R', 'F', 'B', ' ', '0', '0', '4', '.', '0', '0', '1', '\n'}};
}

void Mutate(std::mt19937& rng, Bytes* b) {
    int rounds = 1 + int(rng() % 3);
    for (int r = 0; r < rounds; ++r) {
        size_t n = b->size();
        switch (rng() % 4) {
            case 0:
                if (n > 2) (*b)[2 + rng() % (n - 2)] = uint8_t(rng());
                break;
            case 1:
                if (n > 2) b->resize(2 + rng() % (n - 2));
                break;
            case 2:
                b->resize(n + rng() % 32, uint8_t(rng()));
                break;
            default:
                if (n > 6) {
                    static const uint8_t edges[] = {0, 1, 0x7F, 0x80, 0xFF};
                    (*b)[2 + rng() % (n - 2)] = edges[rng() % 5];
                }
        }
    }
}

TEST(SessionFuzzTest, SeedsAndTheirMutationsEndCleanly) {
    std::mt19937 rng(17);
    const std::vector<Bytes> seeds = Seeds();
    for (const Bytes& seed : seeds) vdsrv_fuzz::RunSessionOnBytes(seed.data(), seed.size());
    for (int i = 0; i < 120; ++i) {
        Bytes input = seeds[rng() % seeds.size()];
        Mutate(rng, &input);
        vdsrv_fuzz::RunSessionOnBytes(input.data(), input.size());
    }
}

}  // namespace
