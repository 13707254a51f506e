// Compile-only check: the colour transform headers build as device code with nvcc and fast math, and
// the constant tables land in constant memory.
#include "ColorTransforms.h"

__global__ void k_colourTransformsCompileCheck(int width, int height, const float4* src, float4* dst,
                                               int cmsChoice, int n) {
    const int x = blockIdx.x * blockDim.x + threadIdx.x;
    const int y = blockIdx.y * blockDim.y + threadIdx.y;
    if (x >= width || y >= height) {
        return;
    }
    const int index = y * width + x;
    const float4 working = KVX::initModulePixel(src[index], true, cmsChoice, true);
    const float3 graded = KVX::outputTransform(make_float3(working.x, working.y, working.z), cmsChoice);
    const float4 mixed = KVX::mixByAlpha(graded, src[index]);
    const float4 lattice = KVX::latticePixel(x, y, n, true, cmsChoice, false);
    const float3 compressed = KVX::gamutCompressAp0(make_float3(lattice.x, lattice.y, lattice.z));
    const float3 col = KVX::latticeColorAt(index, n);
    dst[index] =
        make_float4(mixed.x + compressed.x + col.x, mixed.y + compressed.y + KVX::acescctDecode(col.y),
                    mixed.z + compressed.z + KVX::cameraDecode(col.z, cmsChoice), mixed.w);
}
