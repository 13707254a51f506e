// Compile-only check: the vertex transformation, saturation roll-off and effects stages build as device
// code with nvcc and fast math, as the frame kernels the render driver launches (through
// KVX_LAUNCH_PIXELS, which instantiates them as __global__ functions) and per colour, as the monitoring
// overlay evaluates them. ptxas is asked to fail on register spills and local memory (CMakeLists.txt).
#include "Effects.h"
#include "VertexTransforms.h"

void launchVertexTransformsCompileCheck(int width, int height, float4* buffer,
                                        const KVX::SolvarindeModulesSettings& settings, cudaStream_t stream) {
    const dim3 block(32, 32, 1);
    KVX_LAUNCH_PIXELS(KVX::k_TF3DMainModule, block, stream)(width, height, width, buffer, settings);
    KVX_LAUNCH_PIXELS(KVX::k_satRolloffTransform, block, stream)(width, height, width, buffer, settings);
    KVX_LAUNCH_PIXELS(KVX::k_effectsModule, block, stream)(width, height, width, buffer, settings);
}

// The three stages one after the other on a synthetic colour per thread.
__global__ void k_vertexTransformsPerColourCompileCheck(float4* out, int count,
                                                        KVX::SolvarindeModulesSettings settings) {
    const int i = blockIdx.x * blockDim.x + threadIdx.x;
    if (i >= count) {
        return;
    }
    const float v = static_cast<float>(i) / static_cast<float>(count);
    float3 c = make_float3(v, 1.0f - v, 0.5f * v);
    c = KVX::tf3DMainStage(c, settings.tf3D);
    c = KVX::satRolloffStage(c, settings.tf3D);
    c = KVX::effectsStage(c, settings.effects);
    out[i] = make_float4(c.x, c.y, c.z, KVX::satLimit(v) + KVX::hueWeight(v, KVX::kVertexCyan));
}
