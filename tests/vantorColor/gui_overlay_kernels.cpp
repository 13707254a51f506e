/*
 * Draws the overlay on the host in two launches: one fills a table buffer sized from the frame,
 * then a per-pixel pass reads it with the same layout. The first launch error found is returned.
 */
#include "GuiOverlayKernels.h"

#include "GuiOverlay.h"
#include "kvx_cuda_compat.h"

namespace gui_overlay_kernels {

cudaError_t draw(int width, int height, const float4* src, float4* frame,
                 const KVX::SolvarindeModulesSettings& settings, const std::vector<float>& lut) {
    const KVX::GuiLayout layout = KVX::guiLayout(width, height, settings.gui);
    std::vector<float4> tables(static_cast<size_t>(KVX::guiTableEntries(width, height)));
    // Three floats per row, so a trailing partial row is dropped.
    const int rows = static_cast<int>(lut.size() / 3);
    KVX_LAUNCH_PIXELS(KVX::k_GUIoverlayTables, dim3(256, 1, 1), nullptr)
    (KVX::guiTableEntries(width, height), 1, tables.data(), settings, layout,
     lut.empty() ? nullptr : lut.data(), rows);
    const cudaError_t tablesStatus = cudaGetLastError();
    // The drawing pass reads these tables, so a failed fill ends the call before it.
    if (tablesStatus != cudaSuccess) {
        return tablesStatus;
    }
    KVX_LAUNCH_PIXELS(KVX::k_GUIoverlayDrawingTransform, dim3(32, 32, 1), nullptr)
    (width, height, width, src, frame, settings, static_cast<const float4*>(tables.data()), layout);
    return cudaGetLastError();
}

}  // namespace gui_overlay_kernels
