// Pixel conversion between a receiver image and a bitmap, both directions, for each orientation
// and supported depth, on a 240 x 320 image:
// - "Mpix/s": megapixels converted per second;
// - "x_line": that rate over the pixel rate of a 115200 baud line (11520 bytes a second), the
//   fastest a receiver delivers pixels; the goal is far above 1;
// - "x_copy": the time of a plain copy of the stored bytes (measured in the same run) over the
//   conversion's time, to compare machines.
// The output buffers are sized once; a conversion allocates nothing per pixel.

#include "bio/BIO_Bitmap.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>

namespace {

constexpr int Rows = 240, Width = 320;
constexpr double LineBytesPerSecond = 115200.0 / 10.0;

bio::D908ImgDef_t Definition(unsigned bits, unsigned orientation)
{
    const unsigned bytesPerRow = (Width * bits + 31) / 32 * 4;
    bio::D908ImgDef_t::Bytes_t b{};
    b[1] = static_cast<std::uint8_t>(bits);
    b[2] = static_cast<std::uint8_t>(orientation);
    b[4] = Rows & 0xFF;
    b[5] = Rows >> 8;
    b[6] = Width & 0xFF;
    b[7] = Width >> 8;
    b[8] = static_cast<std::uint8_t>(bytesPerRow);
    b[9] = static_cast<std::uint8_t>(bytesPerRow >> 8);
    return bio::D908ImgDef_t(b);
}

bio::Palette_t PaletteFor(unsigned bits)
{
    if (bits == 16)
        return {0xF800, 0x07E0, 0x001F};
    if (bits == 32)
        return {0xFF0000, 0xFF00, 0xFF};
    return bio::Palette_t(std::size_t{1} << bits, 0x00804020u);
}

double CopySeconds(std::size_t bytes)
{
    std::vector<std::uint8_t> from(bytes, 1), to(bytes);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 100;
}

void Report(benchmark::State& state, unsigned bits, std::size_t storedBytes)
{
    const double pixels = static_cast<double>(state.iterations()) * Rows * Width;
    state.counters["Mpix/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsRate);
    const double linePixelsPerSecond = LineBytesPerSecond * 8 / bits;
    state.counters["x_line"] = benchmark::Counter(pixels / linePixelsPerSecond, benchmark::Counter::kIsRate);
    const double copy = CopySeconds(storedBytes);
    // Conversion time over copy time: rate-inverted, the counter divides the elapsed time by it.
    state.counters["x_copy"] = benchmark::Counter(static_cast<double>(state.iterations()) * copy,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void ImageToBitmap(benchmark::State& state)
{
    const unsigned bits = static_cast<unsigned>(state.range(0));
    const auto def = Definition(bits, static_cast<unsigned>(state.range(1)));
    std::vector<std::uint8_t> stored(bio::GetImageSizes(def).pixelBytes);
    std::mt19937 random(1);
    for (auto& b : stored)
        b = static_cast<std::uint8_t>(random());
    const bio::Palette_t palette = PaletteFor(bits);
    std::vector<std::uint8_t> pixels, bitmapPalette;
    for (auto _ : state) {
        bio::ConvertImageToBitmap(def, stored, palette, pixels, bitmapPalette);
        benchmark::DoNotOptimize(pixels.data());
    }
    Report(state, bits, stored.size());
}

void BitmapToImage(benchmark::State& state)
{
    const unsigned bits = static_cast<unsigned>(state.range(0));
    const auto def = Definition(bits, static_cast<unsigned>(state.range(1)));
    std::vector<std::uint8_t> stored(bio::GetImageSizes(def).pixelBytes, 0);
    const bio::Palette_t palette = PaletteFor(bits);
    std::vector<std::uint8_t> pixels, bitmapPalette;
    bio::ConvertImageToBitmap(def, stored, palette, pixels, bitmapPalette);
    const bio::BitmapInfoHeader_t header = bio::GetBitmapFormat(def).header;
    for (auto _ : state) {
        bio::Palette_t current = palette;
        bio::ConvertBitmapToImage(def, stored, current, header, pixels, bitmapPalette);
        benchmark::DoNotOptimize(stored.data());
    }
    Report(state, bits, stored.size());
}

void Args(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"bits", "orientation"});
    for (int bits : {1, 2, 4, 8, 16, 32})
        for (int o = 0; o < 4; ++o)
            b->Args({bits, o});
}

BENCHMARK(ImageToBitmap)->Apply(Args);
BENCHMARK(BitmapToImage)->Apply(Args);

} // namespace

int main(int argc, char** argv) { return bench::Main(argc, argv); }
