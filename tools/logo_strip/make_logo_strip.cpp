// Draws the animated logo strip of the Windows module: a bitmap file of 32-bit pixels (blue,
// green, red, alpha; bottom row first) holding 36 square frames of 50 x 50 pixels stacked
// from the top, each showing the three-armed vortex mark turned a little further.
//   make_logo_strip <output.bmp>
// It needs only the standard library, so a cross build can compile it for the build machine.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

const int FrameSize = 50;
const int FrameCount = 36;
const int Arms = 3;
const int Subsamples = 4;  // per axis: 16 samples per pixel give the anti-aliased edge
const double Pi = 3.14159265358979323846;

struct Rgba {
    double r, g, b, a;
};

// Colour and coverage of one point of the mark, centre at (0, 0), radius 1 at the edge.
// turn is the frame's rotation in radians; the arms are logarithmic spirals.
Rgba MarkAt(double x, double y, double turn) {
    const double r = std::sqrt(x * x + y * y);
    if (r > 1.0) return {0, 0, 0, 0};
    // Inner blue turning to teal at the rim.
    const double t = r;
    const Rgba colour = {20 + 10 * t, 60 + 150 * t, 190 + 40 * t, 1};
    if (r < 0.16) return colour;  // the eye of the vortex
    const double angle = std::atan2(y, x) + turn;
    const double phase = Arms * angle + 4.2 * std::log(r);
    // Arms thin out towards the rim; the ring closes them off.
    const double width = 0.55 - 0.35 * r;
    if (std::cos(phase) > 1.0 - 2.0 * width) return colour;
    if (r > 0.9) return {colour.r * 0.8, colour.g * 0.8, colour.b * 0.8, 1};
    return {0, 0, 0, 0};
}

void PutLe(std::vector<uint8_t> &out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.bmp>\n", argv[0]);
        return 2;
    }
    const int width = FrameSize, height = FrameSize * FrameCount;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (int frame = 0; frame < FrameCount; ++frame) {
        // One full turn of a three-armed mark repeats after a third of a circle.
        const double turn = -2.0 * Pi / Arms * frame / FrameCount;
        for (int y = 0; y < FrameSize; ++y) {
            for (int x = 0; x < FrameSize; ++x) {
                double r = 0, g = 0, b = 0, a = 0;
                for (int sy = 0; sy < Subsamples; ++sy) {
                    for (int sx = 0; sx < Subsamples; ++sx) {
                        const double px = (x + (sx + 0.5) / Subsamples) / FrameSize * 2.0 - 1.0;
                        const double py = (y + (sy + 0.5) / Subsamples) / FrameSize * 2.0 - 1.0;
                        const Rgba sample = MarkAt(px / 0.96, py / 0.96, turn);
                        r += sample.r * sample.a;
                        g += sample.g * sample.a;
                        b += sample.b * sample.a;
                        a += sample.a;
                    }
                }
                const int samples = Subsamples * Subsamples;
                const int rowFromTop = frame * FrameSize + y;
                uint8_t *pixel = &pixels[(static_cast<size_t>(height - 1 - rowFromTop) * width + x) * 4];
                // Straight (not premultiplied) colour: the reader lays it over a face colour.
                pixel[0] = static_cast<uint8_t>(a > 0 ? b / a + 0.5 : 0);
                pixel[1] = static_cast<uint8_t>(a > 0 ? g / a + 0.5 : 0);
                pixel[2] = static_cast<uint8_t>(a > 0 ? r / a + 0.5 : 0);
                pixel[3] = static_cast<uint8_t>(a * 255.0 / samples + 0.5);
            }
        }
    }
    std::vector<uint8_t> file;
    const uint32_t headerBytes = 14 + 40;
    PutLe(file, 0x4D42, 2);  // "BM"
    PutLe(file, headerBytes + static_cast<uint32_t>(pixels.size()), 4);
    PutLe(file, 0, 4);
    PutLe(file, headerBytes, 4);
    PutLe(file, 40, 4);
    PutLe(file, static_cast<uint32_t>(width), 4);
    PutLe(file, static_cast<uint32_t>(height), 4);
    PutLe(file, 1, 2);   // planes
    PutLe(file, 32, 2);  // bits per pixel
    PutLe(file, 0, 4);   // no compression
    PutLe(file, static_cast<uint32_t>(pixels.size()), 4);
    PutLe(file, 2835, 4);  // 72 dots per inch
    PutLe(file, 2835, 4);
    PutLe(file, 0, 4);
    PutLe(file, 0, 4);
    file.insert(file.end(), pixels.begin(), pixels.end());
    FILE *out = std::fopen(argv[1], "wb");
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
