#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Result of the last `CubeLut` operation that can fail. The values are the ones of the sample reader
// published with version 1.0 of the Cube LUT format, which callers and log lines may show as numbers.
enum class CubeLutStatus : std::int32_t {
    OK = 0,
    NotInitialized = 1,
    ReadError = 10,
    WriteError = 11,
    PrematureEndOfFile = 12,
    LineError = 13,
    UnknownOrRepeatedKeyword = 20,
    TitleMissingQuote = 21,
    DomainBoundsReversed = 22,
    LUTSizeOutOfRange = 23,
    CouldNotParseTableData = 24,
};

// A 1D or 3D colour look-up table with the reader and writer of ".cube" text files (Cube LUT format,
// version 1.0). Not thread-safe: callers that share one table between threads guard it.
class CubeLut {
  public:
    // One table row: r, g, b. A fixed array rather than a vector per row keeps a 256-point lattice at
    // 200 MB instead of about a gigabyte of small heap blocks.
    using Row = std::array<float, 3>;
    using Table1D = std::vector<Row>;
    // Addressed [red][green][blue].
    using Table3D = std::vector<std::vector<std::vector<Row>>>;

    // The largest sizes the reader accepts; they also bound what a hostile file can make it allocate.
    static constexpr std::int32_t kMaxSize1D = 65536;
    static constexpr std::int32_t kMaxSize3D = 256;

    // Empty 3D table with status `NotInitialized`.
    CubeLut();
    // A 3 x 3 x 3 identity lattice carrying `lutTitle`, status `OK`.
    explicit CubeLut(std::string lutTitle);

    // Throws std::invalid_argument("File does not exist") when the file cannot be opened; the table is
    // then left untouched. Otherwise returns the final status, also kept in `status`. Writes one INFO
    // line to std::clog for a file whose lines end with a lone carriage return.
    CubeLutStatus readCubeFile(const std::string& path);
    // The reader behind readCubeFile, for data that is not in a file. `in` is read in large chunks, so
    // it may be left past the end of the table.
    CubeLutStatus readCubeStream(std::istream& in);

    // Throws std::invalid_argument("Error when creating file") when the file cannot be created, which
    // includes a path that names something other than a regular file (a folder, a FIFO). The file is
    // replaced whole or not at all: returns `OK`, or `WriteError` when writing, syncing, closing or the
    // final rename failed, and the previous file at the path is then untouched. A table whose status is
    // not `OK` returns that status, leaves an existing file as it is and otherwise creates an empty one.
    // The result is returned only; `status` keeps the table's state, so a failed write can be retried.
    // Lines end with "\n". `systemError`, when given, receives the errno of the call that failed (also
    // when the writer throws; EISDIR for a folder, EINVAL for another path that is no regular file), or 0
    // when no call failed, as for a table whose status is not `OK`.
    CubeLutStatus writeCubeFile(const std::string& path, int* systemError = nullptr);

    // Reads up to three numbers from a table line; sets `status` to `CouldNotParseTableData` at the
    // first that cannot be read, which is stored as 0 (or as the largest float for a magnitude beyond
    // it) and leaves the rest 0.
    Row parseRgbTriple(std::string_view line);

    void setStatus(std::int32_t value) { status = static_cast<CubeLutStatus>(value); }
    void setStatus(CubeLutStatus value) { status = value; }
    void setColorSpace(std::string value) { colorSpace = std::move(value); }

    // Linear index with red fastest, as in the file. An index outside the stored table is ignored.
    void setEntry(std::int32_t index, float r, float g, float b);
    // `size` for a 1D table, `size` cubed otherwise.
    std::int32_t entryCount() const;
    // Writes the 3D table's rows, red fastest, as packed r, g, b floats; `out` must hold
    // 3 * (table3D.size())^3 floats. A 1D table gives nothing.
    void flattenTable(float* out) const;
    // Identity table of `size` points for the current `dimension` (3, else 1D); status `OK`.
    void fillIdentity();

    CubeLutStatus status;
    std::string title;
    std::int32_t dimension;
    std::int32_t size;
    std::vector<float> domainMin;
    std::vector<float> domainMax;
    Table1D table1D;
    Table3D table3D;
    // Named in the header comment of a written file.
    std::string colorSpace;
};
