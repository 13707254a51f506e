/*
 * Launches the GPU kernel for one look stage over a float4 frame, passing each kernel the same
 * settings, and reports the launch status.
 */
#include "LookStageKernels.h"

#include "Effects.h"
#include "VertexTransforms.h"
#include "kvx_cuda_compat.h"

namespace look_stage_kernels {

cudaError_t run(Stage stage, int width, int height, float4* frame,
                const KVX::SolvarindeModulesSettings& settings) {
    const dim3 block(32, 32, 1);
    switch (stage) {
        case Stage::TF3DMain:
            KVX_LAUNCH_PIXELS(KVX::k_TF3DMainModule, block, nullptr)(width, height, width, frame, settings);
            break;
        case Stage::SatRolloff:
            KVX_LAUNCH_PIXELS(KVX::k_satRolloffTransform, block, nullptr)
            (width, height, width, frame, settings);
            break;
        case Stage::Effects:
            KVX_LAUNCH_PIXELS(KVX::k_effectsModule, block, nullptr)(width, height, width, frame, settings);
            break;
    }
    // cudaGetLastError reports launch failures, not errors from the kernel's later execution. A
    // stage value with no case launches nothing.
    return cudaGetLastError();
}

}  // namespace look_stage_kernels
