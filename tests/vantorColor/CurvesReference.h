// Double-precision reference for the contrast and colour tone curve tests, a second and deliberately
// plain transcription of the published formulas (ACEScct per ACES S-2016-001; HSV per Smith 1978 with
// the system's sector rules; the curve, mask and band formulas term by term). It shares no code with
// the kernels' headers: it reads the settings record's fields and nothing else.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "SolvarindeModulesSettings.h"
#include "SphericalReference.h"

namespace curves_reference {

using Vec = std::array<double, 3>;

constexpr double kP = 0.414;
constexpr double kD = 0.587;

inline double sp(double x, double p) {
    if (x == 0.0) {
        return 0.0;
    }
    return x > 0.0 ? std::pow(x, p) : -std::pow(-x, p);
}

inline double clamp01(double x) {
    return std::min(std::max(x, 0.0), 1.0);
}

inline double smooth(double t) {
    return t * t * (3.0 - 2.0 * t);
}

inline double dec(double v) {
    if (v > 0.15525115) {
        return std::min(std::pow(2.0, 17.52 * v - 9.72), 65504.0);
    }
    return (v - 0.07290553) / 10.540237;
}

inline double enc(double l) {
    if (l > 0.0078125) {
        return (std::log2(l) + 9.72) / 17.52;
    }
    return 10.540237 * l + 0.07290553;
}

inline double bump(double x, double centre) {
    return std::exp(-40.0 * (x - centre) * (x - centre));
}

inline double logistic(double y) {
    return 1.0 / (1.0 + std::exp(-y));
}

inline double sn(double x) {
    return clamp01(0.5 + 0.5 * (logistic(12.5 * (2.0 * x - 1.0)) - 0.5) / (logistic(12.5) - 0.5));
}

inline double bs(double u) {
    if (u >= 0.0 && u < 0.5) {
        return 6.0 * u * u - 8.0 * u * u * u;
    }
    if (u >= 0.5 && u < 1.0) {
        return 2.0 * (1.0 - u) * (1.0 - u) * (4.0 * u - 1.0);
    }
    return 0.0;
}

// The LUT as rows of three values.
struct Lut {
    std::vector<double> t;  // interleaved RGB
    int n() const { return static_cast<int>(t.size() / 3); }
};

inline Lut toLut(const std::vector<float>& rows) {
    return Lut{std::vector<double>(rows.begin(), rows.end())};
}

inline double lk(const Lut& lut, int k, double t) {
    const int m = lut.n() - 1;
    const int i = static_cast<int>(std::floor(clamp01(t) * m));
    const int i1 = std::min(i + 1, m);
    return lut.t[3 * i + k] + (t * m - i) * (lut.t[3 * i1 + k] - lut.t[3 * i + k]);
}

inline Vec tint(double h, double s, double v) {
    const double c = v * s;
    const double x = c * (1.0 - std::fabs(std::fmod(h / 60.0, 2.0) - 1.0));
    const double mm = v - c;
    if (0.0 <= h && h < 60.0) {
        return {c + mm, x + mm, mm};
    }
    if (60.0 <= h && h < 120.0) {
        return {x + mm, c + mm, mm};
    }
    if (120.0 <= h && h < 180.0) {
        return {mm, c + mm, x + mm};
    }
    if (180.0 <= h && h < 240.0) {
        return {mm, x + mm, c + mm};
    }
    if (240.0 <= h && h < 300.0) {
        return {x + mm, mm, c + mm};
    }
    return {c + mm, mm, x + mm};
}

inline double y1(const Vec& c) {
    return 0.27222872 * c[0] + 0.67408174 * c[1] + 0.053689517 * c[2];
}

inline double gain(int k, double h, double w, double v, double sub) {
    const Vec a = tint(h, w, v);
    const Vec q = tint(h, w, 1.0);
    const double ga = a[k] + 1.0 - y1(a);
    const double gs = q[k];
    return ga + sub * (gs - ga);
}

inline double cv(double v, const KVX::ContrastSettings& s) {
    const double c = s.contrast;
    if (!(v <= kP)) {
        const double w = s.whiteOffset;
        const double rs = s.shoulderRolloff;
        const double wh = w > 1.0 ? 2.0 - w : w;
        const double a = (wh - kP) / kD;
        const double rho = sp(sp(a, -rs) - 1.0, 1.0 / rs);
        const double d = (v - kP) * c;
        const double q = sp(sp(d / (kD / rho), rs) + 1.0, 1.0 / rs);
        return w <= 1.0 ? kP + d / q : kP + d * q;
    }
    const double b = s.blackOffset;
    const double rt = s.toeRolloff;
    const double bh = b > 1.0 ? 2.0 - b : b;
    const double a = (bh - kP) / kD;
    const double rho = sp(sp(a, -rt) - 1.0, 1.0 / rt);
    const double e = (kP - v) * c;
    const double q = sp(sp(e / (kD / rho), rt) + 1.0, 1.0 / rt);
    return b <= 1.0 ? kP - e / q : kP - e * q;
}

inline Vec contrastPass(const Vec& in, const KVX::ContrastSettings& s, double f) {
    const double r = in[0];
    const double g = in[1];
    const double b = in[2];
    const double mu = r / 3.0 + g / 3.0 + b / 3.0;
    const double alpha = r / 2.0 - g / 4.0 - b / 4.0;
    const double beta = (g - b) * (1.7320508 / 4.0);
    const double cm = cv(mu, s);
    const Vec l = {cm + 1.333 * alpha, cm - 0.666 * alpha + 1.154 * beta, cm - 0.666 * alpha - 1.154 * beta};
    const double m = s.midPush;
    const double comp = s.midPushComp == 0.0f ? 0.0 : m * bump(0.414, 0.49);
    const double kk = 0.049999952;
    const double lb = s.lumaBlend;
    const double fl = s.flare;
    const double ex = s.exposure;
    Vec out{};
    for (int k = 0; k < 3; ++k) {
        const double cc = cv(in[k], s);
        const double x = cc + lb * (l[k] - cc);
        const double y = x + m * bump(x, 0.414) - comp;
        double sh = std::min(2.1, 1.0 - y);
        if (sh > 1.0) {
            sh = 1.0 + kk * std::tanh((sh - 1.0) / kk);
        }
        const double z = 1.0 - sh;
        double o = in[k] + f * (z - in[k]);
        if (fl != 0.0 || ex != 0.0) {
            o = enc((dec(o) + fl / 100.0) * std::pow(2.0, ex));
        }
        out[k] = o;
    }
    return out;
}

inline Vec contrastStage(const Vec& in, const KVX::ContrastSettings& s) {
    if (!s.enabled) {
        return in;
    }
    const double bl = s.blend;
    Vec out = contrastPass(in, s, clamp01(bl));
    if (bl > 1.0) {
        out = contrastPass(out, s, bl - 1.0);
    }
    return out;
}

using spherical_reference::compandSat;

inline Vec toneStage(const Vec& in, const KVX::DominantSettings& s, const Lut& lut) {
    if (!s.enabled) {
        return in;
    }
    const double r = in[0];
    const double g = in[1];
    const double b = in[2];
    const double x1 = r * 2.4494898 / 3.0 - g * 2.4494898 / 6.0 - b * 2.4494898 / 6.0;
    const double x2 = g * 1.4142135 / 2.0 - b * 1.4142135 / 2.0;
    const double ell = (r + g + b) * 1.7320508 / 3.0;
    const double theta = std::atan2(std::sqrt(x1 * x1 + x2 * x2), ell);
    double sat = compandSat(1.046 * theta);
    if (s.invertSatBlend) {
        sat = clamp01(0.3 - sat) / 0.3;
    }
    const double sb = s.satBlend;
    const double lambda = clamp01(1.0 - 1.4 * sb);
    const double m1 = clamp01((sat - lambda) / ((1.1 - sb) - lambda));
    const double y709 = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double m2 = clamp01(smooth(clamp01(y709 / 0.3)) - 0.3);
    const double mask = smooth(m1) * m2;

    // The neutral point is a single-precision value in the kernel; the grey 0.414f sits exactly on the
    // default band edge there, and must fall on the same side here.
    const double nn = s.useCustomNeutralPoint ? s.customNeutralPoint : static_cast<double>(0.414f);
    const double lowEdge = nn - s.lowNeutralExtent;
    const double highEdge = nn + s.highNeutralExtent;
    const double o = s.lowOffset;
    const double op = clamp01(o);
    const double lowAmp = s.lowEnabled ? s.lowSat * (1.0 - o) : 0.0;
    const double highAmp = s.highEnabled ? s.highSat : 0.0;
    const double hr = s.highRolloffOffset;

    Vec x{};
    for (int k = 0; k < 3; ++k) {
        const double v = in[k];
        const bool low = v <= lowEdge;
        double t;
        if (low) {
            t = (v + op) / (op + lowEdge);
        } else {
            t = v < highEdge ? v : 1.0 - (v - highEdge) / (1.0 - highEdge);
        }
        double amp = 0.0;
        if (v <= lowEdge) {
            amp = lowAmp;
        } else if (v >= highEdge) {
            amp = highAmp;
        }
        const double w = amp * bs(lk(lut, k, t));
        double res;
        double kappa;
        if (low) {
            const double gk = gain(k, s.lowHue, w, (v + o) / (o + 1.0), s.lowSubtractive);
            res = (v + op) * gk - op;
            kappa = o < 0.0 ? sn(nn - v - sp(1.4 * o, 0.22) - 0.414) : 0.0;
        } else {
            const double gk = gain(k, s.highHue, w, v, s.highSubtractive);
            res = v * gk;
            kappa = sn(nn + (v - (hr / 2.0 + 0.5)) - 0.414);
        }
        x[k] = res + (v - res) * kappa;
    }
    if (s.medEnabled) {
        const double ext = s.medNeutralExtent * nn;
        const double span = 2.0 * (nn - ext);
        const double amp = s.medSat * (0.414 / nn);
        for (int k = 0; k < 3; ++k) {
            const double u = (x[k] - ext) / span;
            const double w = (0.0 <= u && u <= 1.0) ? amp * bs(lk(lut, k, u)) : 0.0;
            x[k] = x[k] * gain(k, s.medHue, w, x[k], s.medSubtractive);
        }
    }
    Vec out{};
    for (int k = 0; k < 3; ++k) {
        out[k] = in[k] + (x[k] - in[k]) * (1.0 - mask) * s.globalBlend;
        if (s.visualizeSatBlend) {
            out[k] = out[k] + clamp01(mask) * (0.414 - out[k]);
        }
    }
    return out;
}

inline Vec apply1D(const Vec& in, const KVX::SolvarindeModulesSettings& s, const Lut& lut) {
    return toneStage(contrastStage(in, s.contrast), s.dominantColors, lut);
}

}  // namespace curves_reference
