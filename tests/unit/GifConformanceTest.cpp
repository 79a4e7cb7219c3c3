/*
 * Runs the installed GIF suite against the decoder, one test per .conf file. The file names become
 * the test parameters; a test parses its .conf, opens the GIF it names, and then takes one of
 * three ways: a known departure, an expected failure to open, or a full comparison. That last way
 * checks the canvas size, matches the picture's images to the suite's frames, and compares pixels
 * and delays. Without the suite on the machine, a single placeholder test is skipped.
 */
#include "image/Image.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

// The public GIF test suite that Debian's gdk-pixbuf-tests installs: one .conf per test with the
// expected canvas size, frames (raw RGBA) and delays.
namespace {

const std::filesystem::path kSuite =
    "/usr/libexec/installed-tests/gdk-pixbuf/test-images/gif-test-suite";

using Section = std::map<std::string, std::string>;
using Conf = std::map<std::string, Section>;

// Strips carriage returns too, so files with CRLF line ends parse alike. Text of blanks alone
// returns early, because substr() would throw on a start of npos.
std::string trim(const std::string &text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Reads an INI-like file into section, key and value. Keys ahead of any header land in the section
// with the empty name, a repeated key keeps its last value, and a line without '=' is ignored. A
// file that cannot be opened gives an empty result, so the caller's at() throws.
Conf readConf(const std::filesystem::path &file)
{
    Conf conf;
    std::ifstream in(file);
    std::string line;
    std::string section;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            continue;
        }
        // The first '=' splits the line, so a value may contain more of them.
        const auto equals = line.find('=');
        if (equals != std::string::npos)
            conf[section][trim(line.substr(0, equals))] = trim(line.substr(equals + 1));
    }
    return conf;
}

// Drops blank items: "a, b,,c" gives a, b and c. Empty text gives an empty list, which the test
// takes to mean that the GIF must not open.
std::vector<std::string> splitList(const std::string &text)
{
    std::vector<std::string> items;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        if (!trim(item).empty())
            items.push_back(trim(item));
    return items;
}

// Expected frames as 0xAARRGGBB, read from the suite's raw RGBA files.
std::vector<std::uint32_t> readRgba(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in),
                                           std::istreambuf_iterator<char>()};
    std::vector<std::uint32_t> pixels;
    // Bytes 11 22 33 FF become 0xFF112233. The widening comes before the shift, since an alpha of
    // 0xFF shifted by 24 would not fit a signed int. An incomplete pixel at the end is dropped;
    // the caller's size check catches a short or unreadable file.
    for (std::size_t i = 0; i + 3 < bytes.size(); i += 4)
        pixels.push_back(std::uint32_t{bytes[i + 3]} << 24 | std::uint32_t{bytes[i]} << 16 |
                         std::uint32_t{bytes[i + 1]} << 8 | std::uint32_t{bytes[i + 2]});
    return pixels;
}

// Where we differ from the suite on purpose, and what we do instead.
struct Departure {
    const char *why;
    std::uint32_t frames; // frames we open; 0: we refuse the file as the suite does not
};

// Keyed by the .conf name without its extension. A name listed here has its open status and frame
// count checked, and its pixels and delays are not compared.
const std::map<std::string, Departure> kDepartures = {
    {"invalid-code",
     {"a frame's count comes from the file's records; pixel data that breaks leaves the rest "
      "of the image undrawn (here all of it), as in a file cut short",
      1}},
    {"invalid-colors", {"an index past the colour table reads opaque black instead of failing", 1}},
    {"plain-text",
     {"the plain text extension is not drawn; the image after it is shown, as browsers do", 1}},
    {"no-data", {"a file without any image has no frame to show, so it cannot be opened", 0}},
    {"image-zero-width",
     {"the image's LZW code size byte is missing; giflib refuses the image header, and a file "
      "whose only image cannot be read has no frame",
      0}},
    {"image-zero-height", {"as image-zero-width", 0}},
    {"max-codes",
     {"the image's LZW code size is 11; giflib refuses code sizes over 8, the largest a GIF "
      "palette needs",
      0}},
    {"image-zero-size", {"as image-zero-width", 0}},
};

// Two fully transparent pixels match whatever their colour bits: 0x00FFFFFF equals 0. With any
// other alpha, all 32 bits must agree.
bool sameColour(std::uint32_t ours, std::uint32_t expected)
{
    return ours == expected || ((ours >> 24) == 0 && (expected >> 24) == 0);
}

std::vector<std::string> suiteTests()
{
    std::vector<std::string> names;
    // With an error code, a missing directory gives an empty walk instead of an exception.
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(kSuite, error))
        if (entry.path().extension() == ".conf")
            names.push_back(entry.path().stem().string());
    // Directory order is unspecified; sorting keeps the tests in the same order from run to run.
    std::sort(names.begin(), names.end());
    // The placeholder keeps one test in the list. No .conf has that name, so the test reports
    // itself as skipped.
    if (names.empty())
        names.push_back("suite-not-installed");
    return names;
}

class GifTestSuite : public testing::TestWithParam<std::string> {};

} // namespace

TEST_P(GifTestSuite, OpensAndComposesAsExpected)
{
    const std::string name = GetParam();
    if (!std::filesystem::exists(kSuite / (name + ".conf")))
        GTEST_SKIP() << "gdk-pixbuf-tests is not installed";
    const Conf conf = readConf(kSuite / (name + ".conf"));
    const Section &config = conf.at("config");
    const std::vector<std::string> expectedFrames = splitList(config.at("frames"));
    auto opened = image::Image::open(kSuite / config.at("input"));

    // Looked up before the suite's own expectation, which would contradict the departure.
    if (const auto departure = kDepartures.find(name); departure != kDepartures.end()) {
        RecordProperty("departure", departure->second.why);
        if (departure->second.frames == 0) {
            EXPECT_NE(opened.status, image::ImageStatus::Ok);
        } else {
            ASSERT_EQ(opened.status, image::ImageStatus::Ok);
            EXPECT_EQ(opened.image->frameCount(), departure->second.frames);
        }
        return;
    }
    if (expectedFrames.empty()) {
        EXPECT_NE(opened.status, image::ImageStatus::Ok);
        EXPECT_FALSE(opened.image);
        return;
    }
    ASSERT_EQ(opened.status, image::ImageStatus::Ok);
    image::Image &image = *opened.image;
    const int width = std::stoi(config.at("width"));
    const int height = std::stoi(config.at("height"));
    ASSERT_EQ(image.width(), static_cast<std::uint32_t>(width));
    ASSERT_EQ(image.height(), static_cast<std::uint32_t>(height));
    const auto delays = image.frameDelays();
    // Gives 0 when the picture has no delays or too few. Values stay in hundredths of a second,
    // the unit they are compared in below.
    const auto delayOf = [&](std::uint32_t frame) {
        return delays.status == image::ImageStatus::Ok && frame < delays.hundredths.size()
                   ? delays.hundredths[frame]
                   : 0;
    };

    // The suite merges images without a delay into the frame that follows; we keep one frame
    // per image, so compare the images that end a displayed frame.
    std::vector<std::uint32_t> compared;
    for (std::uint32_t i = 0; i < image.frameCount(); ++i)
        compared.push_back(i);
    // One image per frame is tried first, and delays come into play when the counts differ. With
    // delays 0, 0, 10 and one expected frame, images 0 and 1 are left out and image 2 is compared.
    // The last image is kept even without a delay, as nothing follows for it to merge into.
    if (compared.size() != expectedFrames.size()) {
        compared.clear();
        for (std::uint32_t i = 0; i < image.frameCount(); ++i)
            if (delayOf(i) > 0 || i + 1 == image.frameCount())
                compared.push_back(i);
    }
    // Must stop the test here, because the loop below indexes `compared` by the suite's frame
    // number.
    ASSERT_EQ(compared.size(), expectedFrames.size()) << image.frameCount() << " images";

    for (std::size_t f = 0; f < expectedFrames.size(); ++f) {
        SCOPED_TRACE(expectedFrames[f]);
        const Section &frame = conf.at(expectedFrames[f]);
        ASSERT_TRUE(image.selectActiveFrame(compared[f]));
        const std::vector<std::uint32_t> expected = readRgba(kSuite / frame.at("pixels"));
        ASSERT_EQ(expected.size(),
                  static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        int wrong = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const std::uint32_t want =
                    expected[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                             static_cast<std::size_t>(x)];
                // An unreadable pixel becomes a value whose alpha is not 0, so it cannot pass for
                // a transparent one.
                const std::uint32_t got = image.pixel(x, y).value_or(0xDEADBEEF);
                // The count goes up on each mismatch, but only the first three are printed.
                if (!sameColour(got, want) && ++wrong <= 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << got
                                  << " instead of " << want;
            }
        }
        EXPECT_EQ(wrong, 0);
        if (frame.count("delay") != 0) {
            EXPECT_EQ(delayOf(compared[f]), std::stoi(frame.at("delay")));
        }
    }
}

// GoogleTest accepts letters, digits and underscores in parameter names, so "invalid-code" becomes
// "invalid_code". Names must also stay unique: two that differ in punctuation alone would clash.
// The cast is needed because isalnum() is undefined for negative char values.
std::string testName(const testing::TestParamInfo<std::string> &param)
{
    std::string name = param.param;
    std::replace_if(
        name.begin(), name.end(),
        [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Conformance, GifTestSuite, testing::ValuesIn(suiteTests()), testName);
