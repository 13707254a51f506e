// Double-precision transcription of the look's spherical colour model, for the tests' expected values:
// the hue in turns around the grey axis, the saturation 1.046 times the angle from the grey axis, the
// brightness 0.576 times the length of the RGB vector (a grey has hue 0), and the saturation companding
// with its two tangent pieces as the model publishes their coefficients. It shares no code with the
// kernels' headers.
#pragma once

#include <array>
#include <cmath>

namespace spherical_reference {

constexpr double kTwoPi = 6.283185307179586476925;

struct Spherical {
    double h = 0.0;
    double s = 0.0;
    double l = 0.0;
};

inline Spherical toSpherical(double r, double g, double b) {
    const double a = (2.0 * r - g - b) / std::sqrt(6.0);
    const double bb = (g - b) / std::sqrt(2.0);
    const double n = (r + g + b) / std::sqrt(3.0);
    double phi = std::atan2(bb, a);
    if (phi < 0.0) {
        phi += kTwoPi;
    }
    Spherical out;
    out.h = phi / kTwoPi;
    out.s = 1.046 * std::atan2(std::sqrt(a * a + bb * bb), n);
    out.l = 0.576 * std::sqrt(a * a + bb * bb + n * n);
    return out;
}

inline std::array<double, 3> fromSpherical(double h, double s, double l) {
    const double theta = s / 1.046;
    const double length = l / 0.576;
    const double phi = kTwoPi * h;
    const double a = length * std::sin(theta) * std::cos(phi);
    const double b = length * std::sin(theta) * std::sin(phi);
    const double n = length * std::cos(theta);
    return {2.0 * a / std::sqrt(6.0) + n / std::sqrt(3.0),
            n / std::sqrt(3.0) - a / std::sqrt(6.0) + b / std::sqrt(2.0),
            n / std::sqrt(3.0) - a / std::sqrt(6.0) - b / std::sqrt(2.0)};
}

// ln(1 + 20 s) / ln 21, continued along its tangents below 0.00314 and above 0.99686.
inline double compandSat(double s0) {
    if (s0 < 0.00314) {
        return 6.1810074 * s0 + 0.00059705146;
    }
    if (s0 > 0.99686) {
        return 0.31375614 * s0 + 0.6862453;
    }
    return std::log(1.0 + 20.0 * s0) / std::log(21.0);
}

// The inverse, (21^c - 1) / 20, likewise continued below 0.020005414 and above 0.9990163.
inline double expandSat(double c) {
    if (c < 0.020005414) {
        return 0.16178592 * c - 0.00009659452;
    }
    if (c > 0.9990163) {
        return 3.1871889 * c - 2.187171;
    }
    return (std::pow(21.0, c) - 1.0) / 20.0;
}

}  // namespace spherical_reference
