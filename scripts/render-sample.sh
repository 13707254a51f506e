#!/usr/bin/env bash
# Builds the plugin and the test host, then renders a sample image through the plugin, and a picture of
# the same look with the monitoring tools drawn over it.
# Usage: scripts/render-sample.sh [OUTPUT.exr [PICTURE.png]]
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j "$(nproc)" --target Solvarinde ofxrender

output=${1:-out/sample-graded.exr}
picture=${2:-out/sample-monitoring.png}
mkdir -p "$(dirname "$output")" "$(dirname "$picture")"
# The built-in chart read as ARRI LogC3 footage and graded in the ACEScct working space: a firmer
# contrast with an exposure lift, warmer reds and skin, richer but rolled-off greens and blues on the
# low frequencies (sigma 4), and a light bleach bypass; written back in LogC3.
look=(
  --set colorManagement_cmsEnabled=1
  --set colorManagement_cmsChoices=1
  --set contrast_contrast=1.3
  --set contrast_exposure=0.25
  --set tf3D_freqBlend=4
  --set tf3D_rDeltaHue=0.02
  --set tf3D_gDeltaSat=0.25
  --set tf3D_bDeltaSat=0.2
  --set tf3D_bColorBoost=1.3
  --set tf3D_gSatRolloff=0.6
  --set tf3D_skinSat=0.2
  --set effects_bleachBypass=0.35
  --set effects_bleachChroma=0.5
)
build/release/testhost/ofxrender --plugin build/release/Solvarinde.ofx.bundle "${look[@]}" --chart "$output"
echo "wrote $output"

# The monitoring tools lay themselves out for a 1920 x 1080 frame: the grayscale strip and the contrast
# step scale along the bottom, the colour tone targets at the top, the curve panel in the middle. The
# picture holds the log-encoded output values as they are (clamped to 0..1).
build/release/testhost/ofxrender --plugin build/release/Solvarinde.ofx.bundle "${look[@]}" \
  --set gui_enabled=1 \
  --set gui_displayGrayscale=1 \
  --set gui_showContrastSteps=1 \
  --set gui_showColorPatches=1 \
  --set gui_showCurves=1 \
  --chart-size 1920x1080 --chart "$picture"
echo "wrote $picture"
