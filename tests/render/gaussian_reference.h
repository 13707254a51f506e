// The blur of the frequency splits worked out independently in double precision, for the render tests
// that check what a split leaves of a frame: a separable Gaussian of the sampled weights
// exp(-k^2 / (2 sigma^2)) for |k| up to ceil(3 sigma), normalised per pass, rows first, then columns,
// edges replicating the border pixel.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace gaussian_reference {

using Rgb = std::array<double, 3>;

// A row-major width x height frame of RGB triples.
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;

    Frame(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, Rgb{0.0, 0.0, 0.0}) {}
    Rgb& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    const Rgb& at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

inline Frame blur(const Frame& in, double sigma) {
    const int radius = std::max(1, static_cast<int>(std::ceil(3.0 * sigma)));
    std::vector<double> w(static_cast<std::size_t>(radius) + 1);
    double total = 0.0;
    for (int k = 0; k <= radius; ++k) {
        w[static_cast<std::size_t>(k)] = std::exp(-0.5 * k * k / (sigma * sigma));
        total += k == 0 ? w[0] : 2.0 * w[static_cast<std::size_t>(k)];
    }
    const auto clampTo = [](int v, int size) { return std::min(std::max(v, 0), size - 1); };
    Frame rows(in.width, in.height);
    for (int y = 0; y < in.height; ++y) {
        for (int x = 0; x < in.width; ++x) {
            Rgb s{0.0, 0.0, 0.0};
            for (int k = -radius; k <= radius; ++k) {
                const Rgb& p = in.at(clampTo(x + k, in.width), y);
                for (int c = 0; c < 3; ++c) {
                    s[c] += w[static_cast<std::size_t>(std::abs(k))] * p[c];
                }
            }
            rows.at(x, y) = {s[0] / total, s[1] / total, s[2] / total};
        }
    }
    Frame out(in.width, in.height);
    for (int y = 0; y < in.height; ++y) {
        for (int x = 0; x < in.width; ++x) {
            Rgb s{0.0, 0.0, 0.0};
            for (int k = -radius; k <= radius; ++k) {
                const Rgb& p = rows.at(x, clampTo(y + k, in.height));
                for (int c = 0; c < 3; ++c) {
                    s[c] += w[static_cast<std::size_t>(std::abs(k))] * p[c];
                }
            }
            out.at(x, y) = {s[0] / total, s[1] / total, s[2] / total};
        }
    }
    return out;
}

}  // namespace gaussian_reference
