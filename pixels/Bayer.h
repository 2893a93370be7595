#pragma once

#include <array>
#include <cstdint>

// The 8 x 8 Bayer matrix of the ordered dithers, each size built from the one half its size:
// M2n[y][x] = 4 * Mn[y % n][x % n] + M2[y / n][x / n].
constexpr std::array<std::array<std::uint8_t, 8>, 8> MakeBayer()
{
    constexpr std::uint8_t m2[2][2] = {{0, 2}, {3, 1}};
    std::array<std::array<std::uint8_t, 8>, 8> m{};
    for (int n = 1; n < 8; n *= 2) {
        std::array<std::array<std::uint8_t, 8>, 8> next{};
        for (int y = 0; y < 2 * n; ++y)
            for (int x = 0; x < 2 * n; ++x)
                next[y][x] = static_cast<std::uint8_t>(4 * m[y % n][x % n] + m2[y / n][x / n]);
        m = next;
    }
    return m;
}

inline constexpr auto kBayer = MakeBayer();
