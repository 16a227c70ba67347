// DrawIcon: draws the Orvelanth Viewer icon (two overlapping monitors) and writes it as a 32x32
// 32-bit .ico.
//
// To redraw the icon:
//   g++ -std=c++17 -Wall -Wextra -O2 res/icon/DrawIcon.cpp && ./a.out res/app.ico

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

const int kSize = 32;
const int kSub = 8; // 8x8 supersampling gives 64 coverage levels for the edge alpha

struct Rgba {
    double r, g, b, a; // straight colour 0..255, alpha 0..1
};

// Premultiplied accumulator per pixel; averaged and un-premultiplied at the end.
double g_acc[kSize][kSize][4];

bool InRoundRect(double x, double y, double x0, double y0, double x1, double y1, double rad)
{
    if (x < x0 || x >= x1 || y < y0 || y >= y1)
        return false;
    double cx = x < x0 + rad ? x0 + rad : (x > x1 - rad ? x1 - rad : x);
    double cy = y < y0 + rad ? y0 + rad : (y > y1 - rad ? y1 - rad : y);
    double dx = x - cx, dy = y - cy;
    return dx * dx + dy * dy <= rad * rad;
}

// Screen colour: grey-green, lighter towards the top left, with one soft diagonal sheen.
Rgba ScreenColour(double x, double y, double x0, double y0, double x1, double y1)
{
    double u = (x - x0) / (x1 - x0), v = (y - y0) / (y1 - y0);
    double shade = 1.14 - 0.32 * (0.5 * (u + v));
    double d = u - 0.7 * v - 0.22; // signed distance across the sheen band
    double sheen = d > 0.0 && d < 0.22 ? 16.0 * (1.0 - std::fabs(d - 0.11) / 0.11) : 0.0;
    return {90 * shade + sheen, 120 * shade + sheen, 100 * shade + sheen, 1.0};
}

// One sample of a monitor whose bezel spans (x0,y0)-(x1,y1), stand included; alpha 0 outside it.
// Edges sit on whole pixels so the 1-pixel outline stays crisp at 32x32; only corners are smoothed.
Rgba MonitorSample(double x, double y, double x0, double y0, double x1, double y1)
{
    const Rgba outline = {84, 88, 92, 1.0};
    const Rgba bezel = {238, 240, 242, 1.0};
    const Rgba bezelLow = {206, 209, 212, 1.0};
    const Rgba inner = {150, 156, 160, 1.0};
    double mid = 0.5 * (x0 + x1);

    // Stand first so the bezel covers the top of the neck.
    Rgba c = {0, 0, 0, 0};
    if (InRoundRect(x, y, mid - 6, y1 + 2, mid + 6, y1 + 5, 1.2))
        c = InRoundRect(x, y, mid - 5, y1 + 3, mid + 5, y1 + 4, 0) ? bezelLow : outline;
    if (InRoundRect(x, y, mid - 2, y1 - 1, mid + 2, y1 + 3, 0))
        c = x >= mid - 1 && x < mid + 1 && y < y1 + 2 ? bezelLow : outline;

    if (!InRoundRect(x, y, x0, y0, x1, y1, 1.8))
        return c;
    if (!InRoundRect(x, y, x0 + 1, y0 + 1, x1 - 1, y1 - 1, 0.9))
        return outline;
    // Thin side bezel, thicker chin, as on a real monitor.
    double sx0 = x0 + 3, sy0 = y0 + 3, sx1 = x1 - 3, sy1 = y1 - 4;
    if (InRoundRect(x, y, sx0 - 1, sy0 - 1, sx1 + 1, sy1 + 1, 0.5)) {
        if (x < sx0 || x >= sx1 || y < sy0 || y >= sy1)
            return inner;
        return ScreenColour(x, y, sx0, sy0, sx1, sy1);
    }
    return y >= y1 - 3 ? bezelLow : bezel;
}

void Over(double dst[4], const Rgba &src)
{
    // Premultiplied "over" of a straight-colour sample.
    double a = src.a;
    dst[0] = src.r * a + dst[0] * (1 - a);
    dst[1] = src.g * a + dst[1] * (1 - a);
    dst[2] = src.b * a + dst[2] * (1 - a);
    dst[3] = a + dst[3] * (1 - a);
}

void Render(uint8_t rgba[kSize][kSize][4])
{
    for (int py = 0; py < kSize; ++py) {
        for (int px = 0; px < kSize; ++px) {
            double *acc = g_acc[py][px];
            for (int sy = 0; sy < kSub; ++sy) {
                for (int sx = 0; sx < kSub; ++sx) {
                    double x = px + (sx + 0.5) / kSub, y = py + (sy + 0.5) / kSub;
                    double s[4] = {0, 0, 0, 0};
                    // Rear monitor (up and right) first, then a soft shadow and the front monitor
                    // over it.
                    Rgba rear = MonitorSample(x, y, 12, 1, 32, 16);
                    if (rear.a > 0)
                        Over(s, rear);
                    // A faint shadow cast up-right by the front monitor keeps the two bezels apart.
                    if (rear.a > 0 && InRoundRect(x, y, 0, 8, 23, 25, 2.2))
                        Over(s, {30, 34, 38, 0.40});
                    Rgba front = MonitorSample(x, y, 0, 9, 22, 25);
                    if (front.a > 0)
                        Over(s, front);
                    for (int k = 0; k < 4; ++k)
                        acc[k] += s[k];
                }
            }
            double n = kSub * kSub;
            double a = acc[3] / n;
            uint8_t *out = rgba[py][px];
            if (a <= 0.0) {
                out[0] = out[1] = out[2] = out[3] = 0;
                continue;
            }
            for (int k = 0; k < 3; ++k) {
                double v = acc[k] / n / a;
                out[k] = static_cast<uint8_t>(std::lround(v < 0 ? 0 : (v > 255 ? 255 : v)));
            }
            out[3] = static_cast<uint8_t>(std::lround(a * 255));
        }
    }
}

void Put16(std::vector<uint8_t> &b, unsigned v)
{
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}

void Put32(std::vector<uint8_t> &b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back((v >> (8 * i)) & 0xFF);
}

std::vector<uint8_t> BuildIco(const uint8_t rgba[kSize][kSize][4])
{
    const uint32_t kPixelBytes = kSize * kSize * 4; // 4096
    const uint32_t kMaskBytes = kSize * 4;          // 32 rows of 32 bits, already 4-byte aligned
    const uint32_t kImageBytes = 40 + kPixelBytes + kMaskBytes; // 4264
    std::vector<uint8_t> b;
    // ICONDIR
    Put16(b, 0);
    Put16(b, 1);
    Put16(b, 1);
    // ICONDIRENTRY
    b.push_back(kSize);
    b.push_back(kSize);
    b.push_back(0);
    b.push_back(0);
    Put16(b, 1);
    Put16(b, 32);
    Put32(b, kImageBytes);
    Put32(b, 22);
    // BITMAPINFOHEADER; height is doubled because the AND mask follows the colour bits.
    Put32(b, 40);
    Put32(b, kSize);
    Put32(b, kSize * 2);
    Put16(b, 1);
    Put16(b, 32);
    Put32(b, 0);
    Put32(b, kPixelBytes);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 0);
    // DIB rows are stored bottom-up, pixels as B, G, R, A.
    for (int y = kSize - 1; y >= 0; --y) {
        for (int x = 0; x < kSize; ++x) {
            const uint8_t *p = rgba[y][x];
            b.push_back(p[2]);
            b.push_back(p[1]);
            b.push_back(p[0]);
            b.push_back(p[3]);
        }
    }
    // AND mask, bottom-up, MSB = leftmost pixel; set only where fully transparent.
    for (int y = kSize - 1; y >= 0; --y) {
        for (int byte = 0; byte < kSize / 8; ++byte) {
            uint8_t m = 0;
            for (int bit = 0; bit < 8; ++bit)
                if (rgba[y][byte * 8 + bit][3] == 0)
                    m |= 0x80 >> bit;
            b.push_back(m);
        }
    }
    return b;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.ico\n", argv[0]);
        return 2;
    }
    static uint8_t rgba[kSize][kSize][4];
    Render(rgba);
    std::vector<uint8_t> ico = BuildIco(rgba);
    std::FILE *f = std::fopen(argv[1], "wb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    bool ok = std::fwrite(ico.data(), 1, ico.size(), f) == ico.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
