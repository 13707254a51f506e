// Compile-only check: the contrast and colour tone curve stages and the spherical colour model build as
// device code with nvcc and fast math.
#include "ColorModel.h"
#include "OneDCurves.h"

__global__ void k_oneDCurvesCompileCheck(int width, int height, float4* buffer,
                                         KVX::SolvarindeModulesSettings settings, const float* lut1D,
                                         int lut1DSize) {
    const int x = blockIdx.x * blockDim.x + threadIdx.x;
    const int y = blockIdx.y * blockDim.y + threadIdx.y;
    if (x >= width || y >= height) {
        return;
    }
    const int index = y * width + x;
    const float4 px = KVX::apply1DModule(buffer[index], settings, lut1D, lut1DSize);
    const KVX::SphericalColor s = KVX::rgbToSpherical(px.x, px.y, px.z);
    const float3 back = KVX::sphericalToRgb(s.h, KVX::expandSat(KVX::compandSat(s.s)), s.l);
    buffer[index] = make_float4(back.x, back.y + KVX::centredSigmoid(back.y, 3.0f), back.z, px.w);
}
