// The Cube writer: the exact layout, the number formatting (C's "%g": general notation, 6 significant
// digits), its failures, and files read back by the reader.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "child_process.h"
#include "lut/cube_lut.h"
#include "lut_test_files.h"

namespace {

using lut_test::readText;
using lut_test::splitLines;
using lut_test::TempFolder;
using lut_test::writeText;
using Row = CubeLut::Row;

// A table of size points per axis holding `value(i)` at linear index i (red fastest).
template <typename Value>
CubeLut lattice(std::int32_t size, Value value) {
    CubeLut lut;
    lut.size = size;
    lut.fillIdentity();
    for (std::int32_t i = 0; i < lut.entryCount(); ++i) {
        const Row row = value(i);
        lut.setEntry(i, row[0], row[1], row[2]);
    }
    return lut;
}

// A file the user already has at the chosen path.
const std::string kGoodLut =
    "TITLE \"good\"\nLUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";

std::vector<std::string> namesIn(const TempFolder& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(folder.file("")))) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string printfG(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

TEST(CubeWriter, WritesTheHeaderThenRowsRedFastest) {
    CubeLut lut = lattice(2, [](std::int32_t i) { return Row{static_cast<float>(i), 0.5f, -0.25f}; });
    lut.title = "Solvarinde look LUT";
    lut.domainMin = {0.0f, -0.5f, 0.0f};
    lut.domainMax = {1.0f, 1.0f, 2.0f};
    lut.setColorSpace("ARRI LogC3");
    TempFolder folder;
    const std::string path = folder.file("look.cube");

    ASSERT_EQ(lut.writeCubeFile(path), CubeLutStatus::OK);
    EXPECT_EQ(readText(path),
              "TITLE \"Solvarinde look LUT\"\n"
              "DOMAIN_MIN 0 -0.5 0\n"
              "DOMAIN_MAX 1 1 2\n"
              "# in/out colorspace: ARRI LogC3\n"
              "\n"
              "LUT_3D_SIZE 2\n"
              "0 0.5 -0.25\n"
              "1 0.5 -0.25\n"
              "2 0.5 -0.25\n"
              "3 0.5 -0.25\n"
              "4 0.5 -0.25\n"
              "5 0.5 -0.25\n"
              "6 0.5 -0.25\n"
              "7 0.5 -0.25\n");
}

TEST(CubeWriter, UntitledTableHasNoTitleLineAndKeepsTheColourSpaceCommentBlank) {
    CubeLut lut;
    lut.dimension = 1;
    lut.size = 3;
    lut.fillIdentity();
    TempFolder folder;
    const std::string path = folder.file("curve.cube");

    ASSERT_EQ(lut.writeCubeFile(path), CubeLutStatus::OK);
    EXPECT_EQ(readText(path),
              "DOMAIN_MIN 0 0 0\n"
              "DOMAIN_MAX 1 1 1\n"
              "# in/out colorspace: \n"
              "\n"
              "LUT_1D_SIZE 3\n"
              "0 0 0\n"
              "0.5 0.5 0.5\n"
              "1 1 1\n");
}

// Expected texts worked out by hand from the rules of "%g" with precision 6: the exponent X of the
// rounded value picks fixed notation when -4 <= X < 6, trailing zeros go, exact ties round to even.
struct Formatted {
    float value;
    const char* text;
};

const Formatted kFormatting[] = {
    {0.0f, "0"},
    {-0.0f, "-0"},
    {1.0f, "1"},
    {0.5f, "0.5"},
    {-2.5f, "-2.5"},
    {0.1f, "0.1"},
    {0.3f, "0.3"},
    {1.0f / 64.0f, "0.015625"},
    {1.0f / 3.0f, "0.333333"},
    {2.0f / 3.0f, "0.666667"},
    {1e-7f, "1e-07"},
    {1.5e-5f, "1.5e-05"},
    {1e-5f, "1e-05"},
    {1e-4f, "0.0001"},
    {123456789.0f, "1.23457e+08"},
    {100000.0f, "100000"},
    {999999.0f, "999999"},
    {1e6f, "1e+06"},
    {16777216.0f, "1.67772e+07"},
    {65504.0f, "65504"},
    // Rounding up carries into the next decade.
    {99999.953125f, "100000"},
    // Exact ties go to the even digit.
    {1.0f / 512.0f, "0.00195312"},
    {1234565.0f, "1.23456e+06"},
    {1234575.0f, "1.23458e+06"},
    {123456.5f, "123456"},
    {123457.5f, "123458"},
    {9999995.0f, "1e+07"},
    // The ends of the float range.
    {std::numeric_limits<float>::max(), "3.40282e+38"},
    {std::numeric_limits<float>::min(), "1.17549e-38"},
    {std::numeric_limits<float>::denorm_min(), "1.4013e-45"},
    // Non-finite values are written as the stream writes them; the reader does not take them back.
    {std::numeric_limits<float>::quiet_NaN(), "nan"},
    {-std::numeric_limits<float>::quiet_NaN(), "-nan"},
    {std::numeric_limits<float>::infinity(), "inf"},
    {-std::numeric_limits<float>::infinity(), "-inf"},
};

TEST(CubeWriter, FormatsNumbersInGeneralNotationWithSixSignificantDigits) {
    CubeLut lut;
    lut.setStatus(CubeLutStatus::OK);
    for (const Formatted& f : kFormatting) {
        lut.table1D.push_back({f.value, f.value, f.value});
    }
    TempFolder folder;
    const std::string path = folder.file("numbers.cube");
    ASSERT_EQ(lut.writeCubeFile(path), CubeLutStatus::OK);

    const std::vector<std::string> lines = splitLines(readText(path));
    const std::size_t firstRow = 5;
    ASSERT_EQ(lines.size(), firstRow + std::size(kFormatting));
    for (std::size_t i = 0; i < std::size(kFormatting); ++i) {
        const std::string t = kFormatting[i].text;
        EXPECT_EQ(lines[firstRow + i], t + " " + t + " " + t + "\n")
            << "value " << printfG(kFormatting[i].value);
    }
}

// The C library's printf is the reference: every bit pattern class (normal, denormal, all decades,
// both signs, NaN payloads) over a large random sample, plus the neighbours of powers of ten and of
// values just below a rounding tie.
TEST(CubeWriter, EveryWrittenNumberMatchesPrintfG) {
    std::vector<float> values;
    std::mt19937 random(20240611u);
    for (int i = 0; i < 150000; ++i) {
        const std::uint32_t bits = random();
        float v = 0.0f;
        std::memcpy(&v, &bits, sizeof v);
        values.push_back(v);
    }
    for (int e = -45; e <= 38; ++e) {
        const float p = std::pow(10.0f, static_cast<float>(e));
        for (float v :
             {p, std::nextafter(p, 0.0f), std::nextafter(p, std::numeric_limits<float>::infinity())}) {
            values.push_back(v);
            values.push_back(-v);
        }
    }
    for (float v = 0.0f; v <= 1.0f; v += 1.0f / 4096.0f) {
        values.push_back(v);
    }

    CubeLut lut;
    lut.setStatus(0);
    for (float v : values) {
        lut.table1D.push_back({v, -v, v * 0.5f});
    }
    TempFolder folder;
    const std::string path = folder.file("sweep.cube");
    ASSERT_EQ(lut.writeCubeFile(path), CubeLutStatus::OK);

    const std::vector<std::string> lines = splitLines(readText(path));
    const std::size_t firstRow = 5;
    ASSERT_EQ(lines.size(), firstRow + values.size());
    int mismatches = 0;
    for (std::size_t i = 0; i < values.size() && mismatches < 10; ++i) {
        const float v = values[i];
        const std::string expected = printfG(v) + " " + printfG(-v) + " " + printfG(v * 0.5f) + "\n";
        if (lines[firstRow + i] != expected) {
            ++mismatches;
            ADD_FAILURE() << "row " << i << ": wrote " << lines[firstRow + i] << " printf gives " << expected;
        }
    }
}

TEST(CubeWriter, TableNotInitializedGivesAnEmptyFileAndItsStatus) {
    CubeLut lut;
    TempFolder folder;
    const std::string path = folder.file("empty.cube");
    EXPECT_EQ(lut.writeCubeFile(path), CubeLutStatus::NotInitialized);
    EXPECT_EQ(readText(path), "");
}

// A table without a result (a lattice the device could not evaluate) fails the export; the file the user
// chose to replace is not emptied for it.
TEST(CubeWriter, TableNotInitializedLeavesAnExistingFileAsItWas) {
    CubeLut lut;
    TempFolder folder;
    const std::string path = folder.file("look.cube");
    writeText(path, kGoodLut);
    EXPECT_EQ(lut.writeCubeFile(path), CubeLutStatus::NotInitialized);
    EXPECT_EQ(readText(path), kGoodLut);
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"look.cube"});
}

TEST(CubeWriter, FileThatCannotBeCreatedThrows) {
    CubeLut lut("DummyLUT");
    TempFolder folder;
    try {
        lut.writeCubeFile(folder.file("no_such_folder/look.cube"));
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Error when creating file");
    }
}

// A folder, a FIFO or a device is no file to replace: refused before anything is written, and without
// opening a FIFO, which would block the export until some reader came.
TEST(CubeWriter, PathThatIsNoRegularFileIsRefusedUpFront) {
    TempFolder folder;
    const std::string subfolder = folder.file("looks");
    const std::string fifo = folder.file("pipe.cube");
    std::filesystem::create_directories(subfolder);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {subfolder, fifo, std::string("/dev/full")}) {
        SCOPED_TRACE(path);
        const int code = testenv::runInChild([&] {
            CubeLut lut("DummyLUT");
            try {
                lut.writeCubeFile(path);
            } catch (const std::invalid_argument& e) {
                return std::string(e.what()) == "Error when creating file" ? 0 : 1;
            }
            return 2;
        });
        EXPECT_EQ(code, 0) << "0 refused, 1 another exception text, 2 not refused, 142 blocked";
    }
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"looks", "pipe.cube"}));
    EXPECT_TRUE(std::filesystem::is_empty(subfolder));
}

// A full disk during an export over a good LUT: the writer fails and the good LUT is still there, whole.
// The child's files cannot grow past the limit, the unprivileged stand-in for a full file system.
TEST(CubeWriter, FullDiskGivesWriteErrorAndKeepsThePreviousFile) {
    struct Case {
        const char* name;
        std::int32_t size;
        std::uint64_t limit;
    };
    // The small table fails on its one and only chunk; the large one (about 3.5 MB) after whole chunks of
    // rows have been written.
    const Case cases[] = {{"header and rows in one chunk", 3, 100}, {"rows after full chunks", 64, 1500000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string path = folder.file("look.cube");
        writeText(path, kGoodLut);
        const int code = testenv::runInChild(
            [&] {
                CubeLut lut = lattice(c.size, [](std::int32_t i) {
                    return Row{0.125f * static_cast<float>(i), 0.5f, 0.25f};
                });
                return static_cast<int>(lut.writeCubeFile(path));
            },
            c.limit);
        EXPECT_EQ(code, static_cast<int>(CubeLutStatus::WriteError));
        const std::string left = readText(path);
        EXPECT_TRUE(left == kGoodLut)
            << "the previous file is gone; the path holds " << left.size() << " bytes beginning with:\n"
            << left.substr(0, 120);
        EXPECT_EQ(namesIn(folder), std::vector<std::string>{"look.cube"}) << "no temporary file left";
    }
}

// A failed write names the system error of the call that failed, for the message that tells the user
// why; a write that did not fail, or a table without a result (no call failed), gives 0. The full disk
// is the child's file size limit, past which a write fails with EFBIG.
TEST(CubeWriter, FailuresGiveTheSystemErrorOfTheCallThatFailed) {
    TempFolder folder;
    std::filesystem::create_directories(folder.file("looks"));
    struct Case {
        const char* name;
        std::string path;
        bool tableOk;
        std::optional<std::uint64_t> fileSizeLimit;
        int expectedStatus;  // -1: the writer throws
        int expectedError;
    };
    const Case cases[] = {
        {"missing folder", folder.file("no_such_folder/look.cube"), true, std::nullopt, -1, ENOENT},
        {"a folder", folder.file("looks"), true, std::nullopt, -1, EISDIR},
        {"full disk", folder.file("full.cube"), true, 100, static_cast<int>(CubeLutStatus::WriteError),
         EFBIG},
        {"written", folder.file("good.cube"), true, std::nullopt, static_cast<int>(CubeLutStatus::OK), 0},
        {"no result in the table", folder.file("empty.cube"), false, std::nullopt,
         static_cast<int>(CubeLutStatus::NotInitialized), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::FILE* shared = std::tmpfile();
        ASSERT_NE(shared, nullptr);
        const int code = testenv::runInChild(
            [&] {
                CubeLut lut("DummyLUT");
                if (!c.tableOk) {
                    lut.setStatus(CubeLutStatus::NotInitialized);
                }
                int systemError = -1;
                int status = -1;
                try {
                    status = static_cast<int>(lut.writeCubeFile(c.path, &systemError));
                } catch (const std::invalid_argument&) {
                }
                return std::fprintf(shared, "%d %d\n", status, systemError) > 0 && std::fflush(shared) == 0
                           ? 0
                           : 1;
            },
            c.fileSizeLimit);
        ASSERT_EQ(code, 0);
        std::rewind(shared);
        int status = 0;
        int systemError = 0;
        ASSERT_EQ(std::fscanf(shared, "%d %d", &status, &systemError), 2);
        std::fclose(shared);
        EXPECT_EQ(status, c.expectedStatus);
        EXPECT_EQ(systemError, c.expectedError) << std::strerror(systemError);
    }
}

// Two exports to one path at the same time (two hosts, or two sessions of one): the file ends up as one
// complete table of one of them, never rows of one after the header of the other.
TEST(CubeWriter, ProcessesWritingOnePathLeaveOneCompleteTable) {
    constexpr int kWriters = 6;
    constexpr std::int32_t kSize = 48;
    TempFolder folder;
    const std::string path = folder.file("look.cube");
    const std::vector<int> codes = testenv::runManyAtOnce(kWriters, [&](int writer) {
        const float value = static_cast<float>(writer + 1) / 8.0f;
        CubeLut lut = lattice(kSize, [&](std::int32_t) { return Row{value, value, value}; });
        lut.title = "look " + std::to_string(writer);
        for (int round = 0; round < 3; ++round) {
            if (lut.writeCubeFile(path) != CubeLutStatus::OK) {
                return 1;
            }
        }
        return 0;
    });
    EXPECT_EQ(codes, std::vector<int>(kWriters, 0));

    CubeLut read;
    ASSERT_EQ(read.readCubeFile(path), CubeLutStatus::OK);
    ASSERT_EQ(read.size, kSize);
    const int writer = read.title.size() > 5 ? std::stoi(read.title.substr(5)) : -1;
    ASSERT_TRUE(writer >= 0 && writer < kWriters) << read.title;
    const float value = static_cast<float>(writer + 1) / 8.0f;
    std::vector<float> values(static_cast<std::size_t>(kSize * kSize * kSize * 3));
    read.flattenTable(values.data());
    int foreign = 0;
    for (float v : values) {
        foreign += v != value ? 1 : 0;
    }
    EXPECT_EQ(foreign, 0) << "values of another look in the table of " << read.title;
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"look.cube"});
}

TEST(CubeWriter, WrittenFileReadsBackWithTheSameHeaderAndValuesToSixDigits) {
    std::mt19937 random(7u);
    std::uniform_real_distribution<float> mantissa(-1.0f, 1.0f);
    std::uniform_int_distribution<int> decade(-9, 9);
    const auto value = [&](std::int32_t) {
        Row row{};
        for (float& v : row) {
            v = mantissa(random) * std::pow(10.0f, static_cast<float>(decade(random)));
        }
        return row;
    };
    CubeLut written = lattice(7, value);
    written.title = "Round trip";
    written.domainMin = {-0.25f, 0.0f, 1e-3f};
    written.domainMax = {1.5f, 100.0f, 0.333333343f};
    written.setColorSpace("Sony S-Log3 S-Gamut3.Cine");
    TempFolder folder;
    const std::string path = folder.file("round_trip.cube");
    ASSERT_EQ(written.writeCubeFile(path), CubeLutStatus::OK);

    CubeLut read;
    ASSERT_EQ(read.readCubeFile(path), CubeLutStatus::OK);
    EXPECT_EQ(read.title, written.title);
    EXPECT_EQ(read.dimension, 3);
    EXPECT_EQ(read.size, 7);
    // "Equal to 6 significant digits": what the C library reads back from printf's "%.6g" text.
    const auto sixDigits = [](float v) { return std::strtof(printfG(v).c_str(), nullptr); };
    for (std::size_t c = 0; c < 3; ++c) {
        EXPECT_EQ(read.domainMin[c], sixDigits(written.domainMin[c]));
        EXPECT_EQ(read.domainMax[c], sixDigits(written.domainMax[c]));
    }
    std::vector<float> expected(7 * 7 * 7 * 3);
    std::vector<float> actual(expected.size());
    written.flattenTable(expected.data());
    read.flattenTable(actual.data());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i], sixDigits(expected[i])) << "value " << i;
        // Six significant digits bound the relative error by half a unit in the sixth digit.
        EXPECT_NEAR(actual[i], expected[i], 5e-6 * std::fabs(expected[i]) + 1e-37) << "value " << i;
    }
}

TEST(CubeWriter, NonFiniteValuesAreWrittenButNotReadBack) {
    CubeLut lut = lattice(2, [](std::int32_t i) {
        return i == 5 ? Row{0.5f, std::numeric_limits<float>::quiet_NaN(), 0.0f} : Row{0.5f, 0.5f, 0.5f};
    });
    TempFolder folder;
    const std::string path = folder.file("nan.cube");
    ASSERT_EQ(lut.writeCubeFile(path), CubeLutStatus::OK);

    CubeLut read;
    EXPECT_EQ(read.readCubeFile(path), CubeLutStatus::CouldNotParseTableData);
}

}  // namespace
