// Gamut matrices between the cameras' RGB, CIE XYZ and the ACES primaries, with the chromatic
// adaptation between D65 and the ACES white.
//
// Each camera matrix is the normalized primary matrix of the vendor's published primaries and white
// point, computed in double precision and stored to nine significant digits (exact in single
// precision); each inverse is the inverse of the same double matrix. The ACES matrices are the
// published ACES values (SMPTE ST 2065-1 / TB-2014-004).
#pragma once

#include "DeviceConstants.h"
#include "kvx_cuda_compat.h"

namespace KVX {

// Row-major 3 x 3 matrix.
struct Mat3 {
    float m[9];
};

// Matrix product in single precision, evaluated when the constant tables are built.
constexpr Mat3 multiply(const Mat3& a, const Mat3& b) {
    Mat3 r{};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            r.m[row * 3 + col] =
                a.m[row * 3] * b.m[col] + a.m[row * 3 + 1] * b.m[3 + col] + a.m[row * 3 + 2] * b.m[6 + col];
        }
    }
    return r;
}

KVX_HOSTDEVICE float3 transform(const Mat3& a, float3 v) {
    return make_float3(a.m[0] * v.x + a.m[1] * v.y + a.m[2] * v.z, a.m[3] * v.x + a.m[4] * v.y + a.m[5] * v.z,
                       a.m[6] * v.x + a.m[7] * v.y + a.m[8] * v.z);
}

// Camera gamuts to CIE XYZ (D65 white) and back.

// Blackmagic, DaVinci Resolve 17 Wide Gamut Intermediate: R (0.8, 0.313), G (0.1682, 0.9877),
// B (0.079, -0.1155), white D65 (0.3127, 0.3290).
KVX_DEFINE_CONSTANT(Mat3, DAVINCIWIDEGAMUT_2_XYZ_MAT,
                    {{0.700622392f, 0.148774815f, 0.10105872f, 0.274118511f, 0.873631896f, -0.147750407f,
                      -0.0989629129f, -0.137895325f, 1.32591599f}});
KVX_DEFINE_CONSTANT(Mat3, XYZ_2_DAVINCIWIDEGAMUT_MAT,
                    {{1.51667204f, -0.281478048f, -0.146963633f, -0.464917101f, 1.25142378f, 0.174884609f,
                      0.0648490471f, 0.109139344f, 0.761414622f}});

// ARRI Wide Gamut 3: R (0.6840, 0.3130), G (0.2210, 0.8480), B (0.0861, -0.1020), white D65.
KVX_DEFINE_CONSTANT(Mat3, ARRIWIDEGAMUT3_2_XYZ_MAT,
                    {{0.638007619f, 0.214703856f, 0.0977444514f, 0.291953779f, 0.823841042f, -0.115794821f,
                      0.00279827903f, -0.0670342357f, 1.15329371f}});
KVX_DEFINE_CONSTANT(Mat3, XYZ_2_ARRIWIDEGAMUT3_MAT,
                    {{1.78906555f, -0.482533864f, -0.200075793f, -0.63984866f, 1.39639996f, 0.194432292f,
                      -0.0415315459f, 0.0823353736f, 0.87886848f}});

// ARRI Wide Gamut 4: R (0.7347, 0.2653), G (0.1424, 0.8576), B (0.0991, -0.0308), white D65.
KVX_DEFINE_CONSTANT(Mat3, ARRIWIDEGAMUT4_2_XYZ_MAT,
                    {{0.70485832f, 0.129760295f, 0.115837311f, 0.254524176f, 0.781477733f, -0.0360019091f,
                      0.0f, 0.0f, 1.08905775f}});
KVX_DEFINE_CONSTANT(Mat3, XYZ_2_ARRIWIDEGAMUT4_MAT,
                    {{1.50921547f, -0.250597345f, -0.168811475f, -0.491545452f, 1.36124555f, 0.097282942f,
                      0.0f, 0.0f, 0.918224951f}});

// REDWideGamutRGB: R (0.780308, 0.304253), G (0.121595, 1.493994), B (0.095612, -0.084589), white D65.
KVX_DEFINE_CONSTANT(Mat3, REDWIDEGAMUT_2_XYZ_MAT,
                    {{0.735275246f, 0.0686094106f, 0.146571271f, 0.286694099f, 0.842979134f, -0.129673234f,
                      -0.0796808569f, -0.347343217f, 1.51608182f}});
KVX_DEFINE_CONSTANT(Mat3, XYZ_2_REDWIDEGAMUT_MAT,
                    {{1.41280648f, -0.177523201f, -0.151770732f, -0.486203277f, 1.29069643f, 0.157400615f,
                      -0.0371390109f, 0.286376f, 0.687679779f}});

// Sony S-Gamut3.Cine: R (0.766, 0.275), G (0.225, 0.800), B (0.089, -0.087), white D65.
KVX_DEFINE_CONSTANT(Mat3, SGAMUT3CINE_2_XYZ_MAT,
                    {{0.599083921f, 0.248925516f, 0.10244649f, 0.21507582f, 0.885068502f, -0.100144322f,
                      -0.0320658495f, -0.0276583907f, 1.14878199f}});
KVX_DEFINE_CONSTANT(Mat3, XYZ_2_SGAMUT3CINE_MAT,
                    {{1.84677897f, -0.525986123f, -0.210545211f, -0.444153263f, 1.2594429f, 0.149399973f,
                      0.0408554212f, 0.0156408893f, 0.868207249f}});

// Panasonic V-Gamut: R (0.730, 0.280), G (0.165, 0.840), B (0.100, -0.030), white D65.
KVX_DEFINE_CONSTANT(Mat3, VGAMUT_2_XYZ_MAT,
                    {{0.67964447f, 0.152211412f, 0.118600045f, 0.26068555f, 0.774894463f, -0.0355800134f,
                      -0.00931019822f, -0.00461246704f, 1.10298042f}});
KVX_DEFINE_CONSTANT(Mat3, XYZ_2_VGAMUT_MAT,
                    {{1.58901177f, -0.313204484f, -0.180964852f, -0.53405291f, 1.39601143f, 0.102457671f,
                      0.0111794488f, 0.00319412824f, 0.905535356f}});

// Blackmagic Wide Gamut (Generation 5): R (0.7177215, 0.3171181), G (0.2280410, 0.8615690),
// B (0.1005841, -0.0820452), white (0.3127170, 0.3290312).
KVX_DEFINE_CONSTANT(Mat3, BMWIDEGAMUT_2_XYZ_MAT,
                    {{0.606530372f, 0.220408095f, 0.123479f, 0.267989407f, 0.832730879f, -0.100720286f,
                      -0.029442166f, -0.086610607f, 1.20486076f}});
KVX_DEFINE_CONSTANT(Mat3, XYZ_2_BMWIDEGAMUT_MAT,
                    {{1.86638234f, -0.518397343f, -0.234609809f, -0.600342492f, 1.37814896f, 0.17673183f,
                      0.00245199374f, 0.0863996742f, 0.836942707f}});

// ACES primaries (white x 0.32168, y 0.33767).
KVX_DEFINE_CONSTANT(Mat3, XYZ_2_AP0_MAT,
                    {{1.0498110175f, 0.0f, -0.0000974845f, -0.4959030231f, 1.3733130458f, 0.0982400361f, 0.0f,
                      0.0f, 0.9912520182f}});
KVX_DEFINE_CONSTANT(Mat3, AP0_2_AP1_MAT,
                    {{1.4514393161f, -0.2365107469f, -0.2149285693f, -0.0765537734f, 1.1762296998f,
                      -0.0996759264f, 0.0083161484f, -0.0060324498f, 0.9977163014f}});
KVX_DEFINE_CONSTANT(Mat3, AP1_2_AP0_MAT,
                    {{0.6954522414f, 0.1406786965f, 0.1638690622f, 0.0447945634f, 0.8596711185f,
                      0.0955343182f, -0.0055258826f, 0.0040252103f, 1.0015006723f}});
KVX_DEFINE_CONSTANT(Mat3, AP1_2_XYZ_MAT,
                    {{0.6624541811f, 0.1340042065f, 0.1561876870f, 0.2722287168f, 0.6740817658f,
                      0.0536895174f, -0.0055746495f, 0.0040607335f, 1.0103391003f}});

// Bradford adaptation from D65 (x 0.3127, y 0.3290) to the ACES white, and its inverse. The white is
// the chromaticity the camera matrices are built on, so that a camera's neutral lands on the ACES
// neutral axis.
KVX_DEFINE_CONSTANT(Mat3, D65_2_ACESD60_CAT,
                    {{1.01303491f, 0.00610525782f, -0.0149709436f, 0.00769823013f, 0.998163352f,
                      -0.00503203854f, -0.00284131743f, 0.00468515672f, 0.924506137f}});
KVX_DEFINE_CONSTANT(Mat3, ACESD60_2_D65_CAT,
                    {{0.987224009f, -0.00611322861f, 0.0159532883f, -0.00759837181f, 1.00186148f,
                      0.00533003579f, 0.00307257706f, -0.00509596151f, 1.0816806f}});

// Camera RGB straight to AP0 and ACES-white XYZ straight to camera RGB. The adaptation is composed
// with the ACES matrix first and the product then with the camera matrix, both in single precision,
// once when the tables are built rather than in every pixel.
KVX_DEFINE_CONSTANT(Mat3, DAVINCIWIDEGAMUT_2_AP0_MAT,
                    multiply(multiply(XYZ_2_AP0_MAT_value, D65_2_ACESD60_CAT_value),
                             DAVINCIWIDEGAMUT_2_XYZ_MAT_value));
KVX_DEFINE_CONSTANT(Mat3, ARRIWIDEGAMUT3_2_AP0_MAT,
                    multiply(multiply(XYZ_2_AP0_MAT_value, D65_2_ACESD60_CAT_value),
                             ARRIWIDEGAMUT3_2_XYZ_MAT_value));
KVX_DEFINE_CONSTANT(Mat3, ARRIWIDEGAMUT4_2_AP0_MAT,
                    multiply(multiply(XYZ_2_AP0_MAT_value, D65_2_ACESD60_CAT_value),
                             ARRIWIDEGAMUT4_2_XYZ_MAT_value));
KVX_DEFINE_CONSTANT(Mat3, REDWIDEGAMUT_2_AP0_MAT,
                    multiply(multiply(XYZ_2_AP0_MAT_value, D65_2_ACESD60_CAT_value),
                             REDWIDEGAMUT_2_XYZ_MAT_value));
KVX_DEFINE_CONSTANT(Mat3, SGAMUT3CINE_2_AP0_MAT,
                    multiply(multiply(XYZ_2_AP0_MAT_value, D65_2_ACESD60_CAT_value),
                             SGAMUT3CINE_2_XYZ_MAT_value));
KVX_DEFINE_CONSTANT(Mat3, VGAMUT_2_AP0_MAT,
                    multiply(multiply(XYZ_2_AP0_MAT_value, D65_2_ACESD60_CAT_value), VGAMUT_2_XYZ_MAT_value));
KVX_DEFINE_CONSTANT(Mat3, BMWIDEGAMUT_2_AP0_MAT,
                    multiply(multiply(XYZ_2_AP0_MAT_value, D65_2_ACESD60_CAT_value),
                             BMWIDEGAMUT_2_XYZ_MAT_value));

KVX_DEFINE_CONSTANT(Mat3, ACESXYZ_2_DAVINCIWIDEGAMUT_MAT,
                    multiply(XYZ_2_DAVINCIWIDEGAMUT_MAT_value, ACESD60_2_D65_CAT_value));
KVX_DEFINE_CONSTANT(Mat3, ACESXYZ_2_ARRIWIDEGAMUT3_MAT,
                    multiply(XYZ_2_ARRIWIDEGAMUT3_MAT_value, ACESD60_2_D65_CAT_value));
KVX_DEFINE_CONSTANT(Mat3, ACESXYZ_2_ARRIWIDEGAMUT4_MAT,
                    multiply(XYZ_2_ARRIWIDEGAMUT4_MAT_value, ACESD60_2_D65_CAT_value));
KVX_DEFINE_CONSTANT(Mat3, ACESXYZ_2_REDWIDEGAMUT_MAT,
                    multiply(XYZ_2_REDWIDEGAMUT_MAT_value, ACESD60_2_D65_CAT_value));
KVX_DEFINE_CONSTANT(Mat3, ACESXYZ_2_SGAMUT3CINE_MAT,
                    multiply(XYZ_2_SGAMUT3CINE_MAT_value, ACESD60_2_D65_CAT_value));
KVX_DEFINE_CONSTANT(Mat3, ACESXYZ_2_VGAMUT_MAT, multiply(XYZ_2_VGAMUT_MAT_value, ACESD60_2_D65_CAT_value));
KVX_DEFINE_CONSTANT(Mat3, ACESXYZ_2_BMWIDEGAMUT_MAT,
                    multiply(XYZ_2_BMWIDEGAMUT_MAT_value, ACESD60_2_D65_CAT_value));

// Camera RGB straight to AP1 and back, for the transforms without gamut compression (which works on
// AP0 in between): one matrix per direction and pixel instead of two, composed in single precision
// from the tables above.
KVX_DEFINE_CONSTANT(Mat3, DAVINCIWIDEGAMUT_2_AP1_MAT,
                    multiply(AP0_2_AP1_MAT_value, DAVINCIWIDEGAMUT_2_AP0_MAT_value));
KVX_DEFINE_CONSTANT(Mat3, ARRIWIDEGAMUT3_2_AP1_MAT,
                    multiply(AP0_2_AP1_MAT_value, ARRIWIDEGAMUT3_2_AP0_MAT_value));
KVX_DEFINE_CONSTANT(Mat3, ARRIWIDEGAMUT4_2_AP1_MAT,
                    multiply(AP0_2_AP1_MAT_value, ARRIWIDEGAMUT4_2_AP0_MAT_value));
KVX_DEFINE_CONSTANT(Mat3, REDWIDEGAMUT_2_AP1_MAT,
                    multiply(AP0_2_AP1_MAT_value, REDWIDEGAMUT_2_AP0_MAT_value));
KVX_DEFINE_CONSTANT(Mat3, SGAMUT3CINE_2_AP1_MAT, multiply(AP0_2_AP1_MAT_value, SGAMUT3CINE_2_AP0_MAT_value));
KVX_DEFINE_CONSTANT(Mat3, VGAMUT_2_AP1_MAT, multiply(AP0_2_AP1_MAT_value, VGAMUT_2_AP0_MAT_value));
KVX_DEFINE_CONSTANT(Mat3, BMWIDEGAMUT_2_AP1_MAT, multiply(AP0_2_AP1_MAT_value, BMWIDEGAMUT_2_AP0_MAT_value));
KVX_DEFINE_CONSTANT(Mat3, AP1_2_DAVINCIWIDEGAMUT_MAT,
                    multiply(ACESXYZ_2_DAVINCIWIDEGAMUT_MAT_value, AP1_2_XYZ_MAT_value));
KVX_DEFINE_CONSTANT(Mat3, AP1_2_ARRIWIDEGAMUT3_MAT,
                    multiply(ACESXYZ_2_ARRIWIDEGAMUT3_MAT_value, AP1_2_XYZ_MAT_value));
KVX_DEFINE_CONSTANT(Mat3, AP1_2_ARRIWIDEGAMUT4_MAT,
                    multiply(ACESXYZ_2_ARRIWIDEGAMUT4_MAT_value, AP1_2_XYZ_MAT_value));
KVX_DEFINE_CONSTANT(Mat3, AP1_2_REDWIDEGAMUT_MAT,
                    multiply(ACESXYZ_2_REDWIDEGAMUT_MAT_value, AP1_2_XYZ_MAT_value));
KVX_DEFINE_CONSTANT(Mat3, AP1_2_SGAMUT3CINE_MAT,
                    multiply(ACESXYZ_2_SGAMUT3CINE_MAT_value, AP1_2_XYZ_MAT_value));
KVX_DEFINE_CONSTANT(Mat3, AP1_2_VGAMUT_MAT, multiply(ACESXYZ_2_VGAMUT_MAT_value, AP1_2_XYZ_MAT_value));
KVX_DEFINE_CONSTANT(Mat3, AP1_2_BMWIDEGAMUT_MAT,
                    multiply(ACESXYZ_2_BMWIDEGAMUT_MAT_value, AP1_2_XYZ_MAT_value));

// `cmsChoice` 1 to 7 as in the colour management module's list; any other value reads as 1, so that a
// damaged record never indexes past the tables.
KVX_HOSTDEVICE const Mat3& cameraToAp0Matrix(int cmsChoice) {
    switch (cmsChoice) {
        case 2:
            return KVX_CONSTANT(ARRIWIDEGAMUT3_2_AP0_MAT);
        case 3:
            return KVX_CONSTANT(ARRIWIDEGAMUT4_2_AP0_MAT);
        case 4:
            return KVX_CONSTANT(REDWIDEGAMUT_2_AP0_MAT);
        case 5:
            return KVX_CONSTANT(SGAMUT3CINE_2_AP0_MAT);
        case 6:
            return KVX_CONSTANT(VGAMUT_2_AP0_MAT);
        case 7:
            return KVX_CONSTANT(BMWIDEGAMUT_2_AP0_MAT);
        default:
            return KVX_CONSTANT(DAVINCIWIDEGAMUT_2_AP0_MAT);
    }
}

KVX_HOSTDEVICE const Mat3& acesXyzToCameraMatrix(int cmsChoice) {
    switch (cmsChoice) {
        case 2:
            return KVX_CONSTANT(ACESXYZ_2_ARRIWIDEGAMUT3_MAT);
        case 3:
            return KVX_CONSTANT(ACESXYZ_2_ARRIWIDEGAMUT4_MAT);
        case 4:
            return KVX_CONSTANT(ACESXYZ_2_REDWIDEGAMUT_MAT);
        case 5:
            return KVX_CONSTANT(ACESXYZ_2_SGAMUT3CINE_MAT);
        case 6:
            return KVX_CONSTANT(ACESXYZ_2_VGAMUT_MAT);
        case 7:
            return KVX_CONSTANT(ACESXYZ_2_BMWIDEGAMUT_MAT);
        default:
            return KVX_CONSTANT(ACESXYZ_2_DAVINCIWIDEGAMUT_MAT);
    }
}

KVX_HOSTDEVICE const Mat3& cameraToAp1Matrix(int cmsChoice) {
    switch (cmsChoice) {
        case 2:
            return KVX_CONSTANT(ARRIWIDEGAMUT3_2_AP1_MAT);
        case 3:
            return KVX_CONSTANT(ARRIWIDEGAMUT4_2_AP1_MAT);
        case 4:
            return KVX_CONSTANT(REDWIDEGAMUT_2_AP1_MAT);
        case 5:
            return KVX_CONSTANT(SGAMUT3CINE_2_AP1_MAT);
        case 6:
            return KVX_CONSTANT(VGAMUT_2_AP1_MAT);
        case 7:
            return KVX_CONSTANT(BMWIDEGAMUT_2_AP1_MAT);
        default:
            return KVX_CONSTANT(DAVINCIWIDEGAMUT_2_AP1_MAT);
    }
}

KVX_HOSTDEVICE const Mat3& ap1ToCameraMatrix(int cmsChoice) {
    switch (cmsChoice) {
        case 2:
            return KVX_CONSTANT(AP1_2_ARRIWIDEGAMUT3_MAT);
        case 3:
            return KVX_CONSTANT(AP1_2_ARRIWIDEGAMUT4_MAT);
        case 4:
            return KVX_CONSTANT(AP1_2_REDWIDEGAMUT_MAT);
        case 5:
            return KVX_CONSTANT(AP1_2_SGAMUT3CINE_MAT);
        case 6:
            return KVX_CONSTANT(AP1_2_VGAMUT_MAT);
        case 7:
            return KVX_CONSTANT(AP1_2_BMWIDEGAMUT_MAT);
        default:
            return KVX_CONSTANT(AP1_2_DAVINCIWIDEGAMUT_MAT);
    }
}

}  // namespace KVX
