#!/usr/bin/env python3
"""Makes the reference colour tables of the monitoring overlay's 3D patch charts.

Writes vantorColor/sources/processors/cuda/GuiColorTables.h: three tables of ACEScct-encoded AP1
triples (R, G, B consecutive), each stored in the order of its indexing with the last index running
fastest. The plugin reads only the committed header; this script and its data package are needed only
to make the header again:

    python3 -m venv /tmp/guitables && /tmp/guitables/bin/pip install colour-science==0.4.7 scipy
    /tmp/guitables/bin/python tools/guitables/make_gui_tables.py vantorColor/sources/processors/cuda/GuiColorTables.h

Published data, as the colour-science package carries it:
  - ColorChecker: the chromaticities of the 2005 ColorChecker ("ColorChecker 2005", X-Rite/Gretag
    Macbeth, CIE xyY under D50).
  - Munsell: the Munsell renotation data (Newhall, Nickerson and Judd, 1943, illuminant C) with the
    extrapolation to the MacAdam limits ("all" data set), interpolated by colour-science's
    Munsell-to-xyY conversion; a Munsell value's luminance is that of ASTM D1535.
Every colour is adapted to the ACES white (x 0.32168, y 0.33767) with CAT02 (from the ColorChecker's
D50, and from D65 for the Munsell data: see below), converted to AP1 with the ACES matrix
(TB-2014-004) and encoded with ACEScct (S-2016-001).

colorChecker_sat_col [row 0..17][column 0..8] (the overlay shows columns 0..7):
  - row r: the r-th chromatic patch of the chart in its own order (dark skin, light skin, blue sky,
    foliage, blue flower, bluish green, orange, purplish blue, moderate red, purple, yellow green,
    orange yellow, blue, green, red, yellow, magenta, cyan); the six neutral patches are left out.
  - column c: the patch's chromaticity, adapted to the ACES white, moved away from or towards that
    white in CIE xy by the factor 1.25^(c - 3): column 3 has the chart's own chromaticity, each column
    to the left 20 % less distance from the white, each to the right 25 % more.
  - every patch has the luminance Y 0.08 (L* 34), so that the chart compares hue and saturation only.
  A chromaticity moves no further than the edge of the AP1 gamut (where one AP1 channel reaches 0):
  the right-hand columns of the most saturated patches hold the most saturated colour of their hue
  that the working space has at that luminance.

munsell_sat_light_hue and munsellGreen_sat_light_hue [page 0..3][column 0..9][row 0..10]:
  - page p: Munsell chroma 1, 2, 4 or 8, limited to the largest chroma the renotation data holds for
    the hue and value (the MacAdam limit), so that the dark and light ends of the brighter pages hold
    the most saturated colour that exists there.
  - column c: Munsell value 1 + 8c/9, ten evenly spaced values from 1 to 9 (no chromatic colour has a
    value above 9 in the data).
  - row r of the hue sweep: the ten principal hues 5R, 5YR, 5Y, 5GY, 5G, 5BG, 5B, 5PB, 5P, 5RP in
    order, and 5R again in row 10, so that the sweep ends on the hue it starts from.
  - row r of the green sweep: from 7.5Y in steps of 2.5 hue units to 2.5BG (7.5Y, 10Y, 2.5GY ... 2.5BG).

The first entries of the three tables as the original tables gave them, and how close these come
(printed when the script runs):
  - the Munsell tables' [0][0][0] and [0][0][1]: the given entries are 5R 1/1, 5YR 1/1 (hue sweep),
    7.5Y 1/1 and 10Y 1/1 (green sweep) of the renotation data, adapted to the ACES white as if the
    data's white were D65: read that way this construction reproduces them to 6e-6, what is left being
    the interpolation of the renotation data. The tables are made that way (MUNSELL_SOURCE_WHITE). The
    other reading, from illuminant C, the white the renotation data is measured under, would take the
    blue cast of about 7e-3 in ACEScct (the difference between illuminant C and D65) off every Munsell
    patch, and lose the given entries by as much.
  - colorChecker_sat_col[0][0..2]: within 4e-4. The given entries are the dark skin patch near
    luminance 0.08 with about 51 %, 64 % and 80 % of its distance from the white, but no reading found
    reproduces them more closely: their three chromaticities do not lie on one straight line in the
    chromaticity diagram (an adaptation between whites keeps straight lines straight, so no choice of
    white or adaptation puts them on one), a line of constant hue and lightness in CIELAB, CIELUV, IPT,
    Oklab, CAM16 or the Munsell renotation misses them by 1e-4 or more, and their luminance rises by
    0.3 % with the saturation. The straight line in xy at a fixed luminance is kept as the plainest
    construction that comes this close.
"""

import sys
import warnings

import numpy as np

warnings.filterwarnings("ignore")  # colour-science announces its optional packages on import
import colour  # noqa: E402
from colour.notation.munsell import (  # noqa: E402
    maximum_chroma_from_renotation,
    munsell_colour_to_xyY,
)

ACES_WHITE = np.array([0.32168, 0.33767])
ILLUMINANT_C = np.array([0.31006, 0.31616])  # the renotation data's own white: the other reading
D65 = np.array([0.3127, 0.3290])
# The white the Munsell data is adapted from: D65, the reading the given first entries show.
MUNSELL_SOURCE_WHITE = D65

AP1 = colour.RGB_COLOURSPACES["ACEScg"]

COLOR_CHECKER = "ColorChecker 2005"
CHROMATIC_PATCHES = 18
COLOR_CHECKER_COLUMNS = 9
COLOR_CHECKER_SAT_STEP = 1.25
COLOR_CHECKER_OWN_COLUMN = 3
COLOR_CHECKER_LUMINANCE = 0.08

MUNSELL_CHROMAS = [1.0, 2.0, 4.0, 8.0]
MUNSELL_VALUES = [1.0 + 8.0 * c / 9.0 for c in range(10)]
# Hue numbers on the 0..100 circle: 0 is 10RP, 5 is 5R, 15 is 5YR ... (ten units per hue family).
HUE_SWEEP = [5.0 + 10.0 * r for r in range(11)]
GREEN_SWEEP = [27.5 + 2.5 * r for r in range(11)]

# The first entries as the original tables gave them.
GIVEN = {
    "colorChecker_sat_col": [
        (0.361418, 0.341498, 0.328458),
        (0.364709, 0.340249, 0.323492),
        (0.368616, 0.338693, 0.316982),
    ],
    "munsell_sat_light_hue": [(0.212162, 0.177557, 0.19264), (0.212041, 0.179725, 0.169746)],
    "munsellGreen_sat_light_hue": [(0.197224, 0.188267, 0.155911), (0.193402, 0.18958, 0.161361)],
}


def acescct_encode(lin):
    lin = np.asarray(lin, dtype=float)
    return np.where(
        lin > 0.0078125,
        (np.log2(np.maximum(lin, 1e-30)) + 9.72) / 17.52,
        10.5402377416545 * lin + 0.0729055341958355,
    )


def xyz_to_acescct(xyz, white):
    adapted = colour.adaptation.chromatic_adaptation_VonKries(
        xyz, colour.xy_to_XYZ(white), colour.xy_to_XYZ(ACES_WHITE), transform="CAT02"
    )
    return acescct_encode(AP1.matrix_XYZ_to_RGB @ adapted)


def color_checker_table():
    chart = colour.CCS_COLOURCHECKERS[COLOR_CHECKER]
    patches = list(chart.data.values())[:CHROMATIC_PATCHES]
    rows = []
    for xyY in patches:
        # The patch's chromaticity once adapted to the ACES white.
        xyz = colour.adaptation.chromatic_adaptation_VonKries(
            colour.xyY_to_XYZ(xyY),
            colour.xy_to_XYZ(chart.illuminant),
            colour.xy_to_XYZ(ACES_WHITE),
            transform="CAT02",
        )
        xy = colour.XYZ_to_xy(xyz)
        row = []
        for c in range(COLOR_CHECKER_COLUMNS):
            scale = COLOR_CHECKER_SAT_STEP ** (c - COLOR_CHECKER_OWN_COLUMN)
            moved = ACES_WHITE + (xy - ACES_WHITE) * min(scale, ap1_boundary_scale(xy))
            xyz_c = colour.xyY_to_XYZ(np.array([moved[0], moved[1], COLOR_CHECKER_LUMINANCE]))
            row.append(acescct_encode(AP1.matrix_XYZ_to_RGB @ xyz_c))
        rows.append(row)
    return np.array(rows)  # [row][column][rgb]


def ap1_boundary_scale(xy):
    """How far (as a multiple of its distance) the chromaticity xy can move away from the ACES white in a
    straight line before one AP1 channel reaches 0. At a fixed luminance each channel's sign is that of
    AP1 applied to (x, y, 1 - x - y), which is linear along the line."""
    white = AP1.matrix_XYZ_to_RGB @ np.array([ACES_WHITE[0], ACES_WHITE[1], 1.0 - ACES_WHITE.sum()])
    colour_point = AP1.matrix_XYZ_to_RGB @ np.array([xy[0], xy[1], 1.0 - xy.sum()])
    step = colour_point - white
    limits = [-w / d for w, d in zip(white, step) if d < 0.0]
    return min(limits) if limits else np.inf


# Munsell hue number (0..100) to colour-science's numeric Munsell form (hue within the family 0..10, family code).
FAMILY_CODES = [7, 6, 5, 4, 3, 2, 1, 10, 9, 8]  # R, YR, Y, GY, G, BG, B, PB, P, RP
FAMILY_NAMES = {1: "B", 2: "BG", 3: "G", 4: "GY", 5: "Y", 6: "YR", 7: "R", 8: "RP", 9: "P", 10: "PB"}


def munsell_hue(number):
    number = number % 100.0
    family = int(number // 10.0)
    hue = number - 10.0 * family
    if hue == 0.0:  # 10 of the previous family, as Munsell notation writes it
        hue = 10.0
        family = (family - 1) % 10
    return hue, FAMILY_CODES[family]


def munsell_table(hues):
    table = np.zeros((len(MUNSELL_CHROMAS), len(MUNSELL_VALUES), len(hues), 3))
    for p, chroma in enumerate(MUNSELL_CHROMAS):
        for c, value in enumerate(MUNSELL_VALUES):
            for r, number in enumerate(hues):
                hue, code = munsell_hue(number)
                limit = maximum_chroma_from_renotation(np.array([hue, value, code]))
                # Munsell notation ("7.5GY 3.67/4") with every number written to its last bit, so that
                # colour-science reads back exactly these values.
                notation = f"{hue!r}{FAMILY_NAMES[code]} {float(value)!r}/{float(min(chroma, limit))!r}"
                xyz = colour.xyY_to_XYZ(munsell_colour_to_xyY(notation))
                table[p, c, r] = xyz_to_acescct(xyz, MUNSELL_SOURCE_WHITE)
    return table  # [page][column][row][rgb]


def c_array(name, table, comment):
    flat = table.reshape(-1, 3)
    lines = [f"// {comment}", f"KVX_DEFINE_CONSTANT(GuiColorTable<{flat.size}>, {name},", "                    {{"]
    for i, (r, g, b) in enumerate(flat):
        end = "," if i + 1 < len(flat) else ""
        lines.append(f"                        {r:.6f}f, {g:.6f}f, {b:.6f}f{end}")
    lines.append("                    }});")
    return "\n".join(lines)


def report(name, table):
    flat = table.reshape(-1, 3)
    for i, given in enumerate(GIVEN[name]):
        error = np.abs(flat[i] - np.array(given)).max()
        print(f"{name} entry {i}: {np.round(flat[i], 6)} given {given} largest difference {error:.1e}")


def main():
    if len(sys.argv) != 2:
        sys.exit(f"usage: {sys.argv[0]} OUTPUT_HEADER")
    checker = color_checker_table()
    hue_sweep = munsell_table(HUE_SWEEP)
    green_sweep = munsell_table(GREEN_SWEEP)
    for table in (checker, hue_sweep, green_sweep):
        assert np.all(np.isfinite(table))
    report("colorChecker_sat_col", checker)
    report("munsell_sat_light_hue", hue_sweep)
    report("munsellGreen_sat_light_hue", green_sweep)

    header = f"""// Reference colours of the monitoring overlay's 3D patch charts, ACEScct-encoded AP1 triples (R, G, B
// consecutive) in the order of each table's indexing, the last index running fastest. Generated by
// tools/guitables/make_gui_tables.py, which says how rows, columns and pages are built; do not edit.
#pragma once

#include "DeviceConstants.h"

namespace KVX {{

// A table of N float values, a struct so that it can be copied into constant memory as one value.
template <int N>
struct GuiColorTable {{
    float v[N];
}};

// One colour a line, as the generator writes them.
// clang-format off

{c_array("colorChecker_sat_col", checker,
         "[row 0..17][column 0..8]: the chart's chromatic patches by row, saturation steps by column.")}

{c_array("munsell_sat_light_hue", hue_sweep,
         "[page 0..3][column 0..9][row 0..10]: Munsell chroma by page, value by column, hue sweep by row.")}

{c_array("munsellGreen_sat_light_hue", green_sweep,
         "[page 0..3][column 0..9][row 0..10]: as above, the hues from yellow to blue-green.")}

// clang-format on

}}  // namespace KVX
"""
    with open(sys.argv[1], "w", encoding="utf-8") as out:
        out.write(header)


if __name__ == "__main__":
    main()
