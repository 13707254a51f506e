// oiio_copy INPUT OUTPUT: a plain OpenImageIO read of an EXR file as float, and its write as a float EXR
// with ZIP compression at the library's default level, as ofxrender writes its output. It is the
// reference ofxrender_bench times the renderer against: both are whole processes on the same file.
// OpenImageIO gives OpenEXR one thread per core unless told otherwise, which it is not here.

#include <OpenImageIO/imageio.h>

#include <cstdio>
#include <memory>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: oiio_copy INPUT OUTPUT\n");
        return 2;
    }
    auto input = OIIO::ImageInput::open(argv[1]);
    if (!input) {
        std::fprintf(stderr, "oiio_copy: %s\n", OIIO::geterror().c_str());
        return 1;
    }
    OIIO::ImageSpec spec = input->spec();
    std::vector<float> pixels(spec.image_pixels() * static_cast<size_t>(spec.nchannels));
    if (!input->read_image(0, 0, 0, spec.nchannels, OIIO::TypeDesc::FLOAT, pixels.data())) {
        std::fprintf(stderr, "oiio_copy: %s\n", input->geterror().c_str());
        return 1;
    }
    input->close();

    spec.set_format(OIIO::TypeDesc::FLOAT);
    spec.attribute("compression", "zip");
    auto output = OIIO::ImageOutput::create(argv[2]);
    if (!output || !output->open(argv[2], spec) ||
        !output->write_image(OIIO::TypeDesc::FLOAT, pixels.data()) || !output->close()) {
        std::fprintf(stderr, "oiio_copy: cannot write %s: %s\n", argv[2],
                     output ? output->geterror().c_str() : OIIO::geterror().c_str());
        return 1;
    }
    return 0;
}
