#!/usr/bin/env python3
"""Writes the display rendering transform (DRT) tables of the monitoring tools as Cube 3D LUTs.

Run once by a developer, never at build time, in CI or by the plugin: the tables it writes are
committed in modules/cms/ and copied into the bundle's Contents/Resources/cms/ by the build.

    python3 -m venv /tmp/drtgen-venv
    /tmp/drtgen-venv/bin/pip install opencolorio==2.6.0
    /tmp/drtgen-venv/bin/python tools/drtgen/make_drt_luts.py modules/cms
    /tmp/drtgen-venv/bin/python tools/drtgen/make_drt_luts.py --reference   # numbers for the test

Sources
-------
OpenColorIO 2.6.0 (the PyPI package "opencolorio"), whose built-in transforms implement the ACES
1.3 reference transforms (the CTL of aces-dev v1.3):

  DRT_ACES13_709.cube, "ACES 1.3" in the monitoring DRT choice: the ACES 1.3 SDR video output
  transform for a Rec.709 display (RRT + ODT "Rec.709 100 nits dim"), as the chain of the built-ins
      "ACEScct_to_ACES2065-1"
      "ACES-OUTPUT - ACES2065-1_to_CIE-XYZ-D65 - SDR-VIDEO_1.0"
      "DISPLAY - CIE-XYZ-D65_to_REC.1886-REC.709"
  and checked here against the same transform reached through OCIO's built-in ACES 1.3 studio
  config ("studio-config-v1.0.0_aces-v1.3_ocio-v2.1": colour space "ACEScct" to display
  "Rec.1886 Rec.709 - Display", view "ACES 1.0 - SDR Video"); the two must agree to 1e-6.

  One step is added to OCIO's result: the ACES CTL of that ODT (ODT.Academy.Rec709_100nits_dim)
  clips the display's linear values to [0, 1] before the BT.1886 encoding ("Handle out-of-gamut
  values"), while OCIO's display built-in clips only negative values, so the ODT spline's high
  slope (0.04 beyond its top point) takes the brightest ACEScct inputs a little above 1 there
  (1.026 at ACEScct 1.0). The encoding maps [0, 1] onto [0, 1] and rises monotonically, so clipping
  the encoded values to [0, 1] gives the CTL's result.

Lattice and encodings
---------------------
The monitoring tools work in ACEScct on AP1 primaries, so a table's input is ACEScct: lattice point
(i, j, k) of N = 33 points per axis stands for ACEScct (i, j, k) / 32, domain 0 to 1 on every
channel, red changing fastest as the Cube format orders its lines. The plugin leaves the lattice
size to the data; 33 is the size display LUTs are usually shipped in, and keeps each file near 1 MB.
The output is the display's code values: Rec.709 primaries, D65 white, encoded with the inverse of
the BT.1886 EOTF (a 2.4 power for a display with zero black), in 0 to 1. Values are written with six
decimals.

Tables left out
---------------
The other DRT choices have no published transform that can be computed here, so their files are not
made and the plugin logs each missing one when it loads its tables:
  DRT_DAVRCM_709.cube           DaVinci Resolve colour management: the tone mapping is Blackmagic's own
  DRT_FILMLIGHTTCAMV3_709.cube  FilmLight T-CAM v3: not published as a formula or open implementation
  DRT_ARRIALF3_709.cube         ARRI K1S1 (ALF-3): shipped by ARRI only as LUT files, not a formula
  DRT_ARRIALF4_709.cube         ARRI REVEAL (ALF-4): shipped by ARRI only as LUT files
  DRT_REDIPP2_709.cube          RED IPP2: shipped by RED only as LUT files and in its SDK
  DRT_SONYS709_709.cube         Sony s709: shipped by Sony only as LUT files
"""

import argparse
import os
import sys

import PyOpenColorIO as ocio

LATTICE_SIZE = 33
EXPECTED_OCIO = "2.6.0"

ACES13_709_CHAIN = (
    "ACEScct_to_ACES2065-1",
    "ACES-OUTPUT - ACES2065-1_to_CIE-XYZ-D65 - SDR-VIDEO_1.0",
    "DISPLAY - CIE-XYZ-D65_to_REC.1886-REC.709",
)
STUDIO_CONFIG = "ocio://studio-config-v1.0.0_aces-v1.3_ocio-v2.1"

# ACEScct triples whose display values the test checks: lattice points (exact table entries; the
# unequal channels catch a table written in the wrong order) and points between them (which the
# test interpolates trilinearly). 0.4135884 is ACEScct mid grey (linear 0.18).
REFERENCE_INPUTS = (
    (0.0, 0.0, 0.0),
    (0.5, 0.5, 0.5),
    (1.0, 1.0, 1.0),
    (0.75, 0.5, 0.25),
    (0.25, 0.5, 0.625),
    (0.46875, 0.4375, 0.40625),
    (0.125, 0.1875, 0.875),
    (0.4135884, 0.4135884, 0.4135884),
    (0.55, 0.45, 0.35),
)


def chain_processor():
    group = ocio.GroupTransform()
    for name in ACES13_709_CHAIN:
        group.appendTransform(ocio.BuiltinTransform(name))
    config = ocio.Config.CreateRaw()
    return config.getProcessor(group).getOptimizedCPUProcessor(ocio.OPTIMIZATION_LOSSLESS)


def studio_processor():
    config = ocio.Config.CreateFromFile(STUDIO_CONFIG)
    transform = ocio.DisplayViewTransform(src="ACEScct", display="Rec.1886 Rec.709 - Display",
                                          view="ACES 1.0 - SDR Video")
    return config.getProcessor(transform).getOptimizedCPUProcessor(ocio.OPTIMIZATION_LOSSLESS)


def lattice_inputs(n):
    step = n - 1
    values = []
    for b in range(n):
        for g in range(n):
            for r in range(n):
                values.extend((r / step, g / step, b / step))
    return values


def apply(processor, flat):
    # The list form returns a new list; OCIO evaluates in single precision.
    return processor.applyRGB(list(flat))


def aces13_rec709(flat):
    chain = apply(chain_processor(), flat)
    studio = apply(studio_processor(), flat)
    worst = max(abs(a - b) for a, b in zip(chain, studio))
    if worst > 1e-6:
        sys.exit("the built-in chain and the studio config differ by %g" % worst)
    # The CTL's clip of the display values to [0, 1] (see Sources).
    return [min(max(v, 0.0), 1.0) for v in chain]


def write_cube(path, title, comments, rgb):
    with open(path, "w", newline="\n") as f:
        f.write('TITLE "%s"\n' % title)
        for line in comments:
            f.write("# %s\n" % line)
        f.write("LUT_3D_SIZE %d\n" % LATTICE_SIZE)
        f.write("DOMAIN_MIN 0 0 0\n")
        f.write("DOMAIN_MAX 1 1 1\n")
        for i in range(0, len(rgb), 3):
            f.write("%.6f %.6f %.6f\n" % tuple(rgb[i:i + 3]))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out_dir", nargs="?", help="folder to write the tables into")
    parser.add_argument("--reference", action="store_true",
                        help="print the display values of the test's reference inputs")
    args = parser.parse_args()
    if ocio.__version__ != EXPECTED_OCIO:
        sys.exit("OpenColorIO %s is needed, found %s" % (EXPECTED_OCIO, ocio.__version__))

    if args.reference:
        for triple in REFERENCE_INPUTS:
            out = aces13_rec709(list(triple))
            print("{{%.7g, %.7g, %.7g}, {%.6f, %.6f, %.6f}}," % (tuple(triple) + tuple(out)))
        return
    if not args.out_dir:
        parser.error("give the output folder or --reference")

    rgb = aces13_rec709(lattice_inputs(LATTICE_SIZE))
    comments = [
        "ACES 1.3 output transform, SDR video, Rec.709 display (RRT + ODT Rec.709 100 nits dim)",
        "input: ACEScct (AP1); output: Rec.709 / BT.1886 display code values, clipped to [0, 1]",
        "made by tools/drtgen/make_drt_luts.py with OpenColorIO %s built-in transforms:" % ocio.__version__,
    ] + ["  " + name for name in ACES13_709_CHAIN]
    os.makedirs(args.out_dir, exist_ok=True)
    write_cube(os.path.join(args.out_dir, "DRT_ACES13_709.cube"), "ACES 1.3 Rec.709", comments, rgb)


if __name__ == "__main__":
    main()
