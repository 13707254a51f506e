// Compile-only check: the monitoring overlay's two kernels build as device code with nvcc and fast math,
// launched as the render driver launches them. ptxas is asked to fail on register spills and on local
// memory (a stack frame), as for the look stages (CMakeLists.txt).
#include "GuiOverlay.h"

void launchGuiOverlayCompileCheck(int width, int height, const float4* src, float4* buffer, float4* tables,
                                  const KVX::SolvarindeModulesSettings& settings, const float* lut1D,
                                  int lut1DSize, cudaStream_t stream) {
    const KVX::GuiLayout layout = KVX::guiLayout(width, height, settings.gui);
    KVX_LAUNCH_PIXELS(KVX::k_GUIoverlayTables, dim3(256, 1, 1), stream)
    (KVX::guiTableEntries(width, height), 1, tables, settings, layout, lut1D, lut1DSize);
    KVX_LAUNCH_PIXELS(KVX::k_GUIoverlayDrawingTransform, dim3(32, 32, 1), stream)
    (width, height, width, src, buffer, settings, static_cast<const float4*>(tables), layout);
    KVX_LAUNCH_PIXELS(KVX::k_GUIoverlayWithoutTools, dim3(32, 32, 1), stream)
    (width, height, width, src, buffer);
}
