/*
 * Turns the byte image of a result file into records and back. Reading goes through Walk, which
 * checks the header, the counts and the block sizes in file order. Decode gives it callbacks that
 * keep all points, while ResultAreaReader::Open gives it callbacks that keep one record and skip
 * the points, so both refuse damage in the same words. Writing runs the other way through Encode,
 * into memory or into a file that is replaced atomically. ResultAreaReader::ReadPoints needs a
 * successful Open first, since it reads from the offset noted there.
 */
#include "result_file.h"

#include "byte_order.h"
#include "byte_source.h"
#include "file_io.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kelvora {
namespace {

// Point arrays move in one piece: on a little-endian host the records'
// layout is the file's. When the bytes left hold the whole array it is
// allocated once (growing it would hold the old and the new array at once);
// otherwise it grows step by step as the bytes arrive, so a count the file
// only claims (a sparse file, a file that shrinks while it is read) never
// makes memory run ahead of the data.
bool ReadPoints(ByteSource& src, std::size_t count, std::vector<MeasurePoint>& points)
{
    points.clear();
    // Dividing the bytes left avoids a product that could overflow. With 40 bytes left the
    // quotient is 3, so a count of 4 is not reserved up front.
    if (count <= src.Remaining() / kPointSize)
        points.reserve(count);
    std::size_t done = 0;
    while (done < count) {
        const std::size_t step = std::min(count - done, kPointGrowthStep);
        // Asking for just done + step keeps resize from picking a larger capacity of its own;
        // after the full reserve above it does nothing. 2,500,000 points arrive in steps of
        // 1,048,576, 1,048,576 and 402,848.
        points.reserve(done + step);
        points.resize(done + step);
        // Taken anew in each round, because the reserve may have moved the array.
        MeasurePoint* dst = points.data() + done;
        if constexpr (kHostIsLittleEndian) {
            // On a short read the vector keeps its enlarged size though the last step may not be
            // filled, so a caller has to drop the points on false. Decode does so by discarding
            // its local records.
            if (!src.Read(dst, step * kPointSize))
                return false;
        } else {
            char raw[kPointSize];
            for (std::size_t i = 0; i < step; ++i) {
                if (!src.Read(raw, sizeof raw))
                    return false;
                dst[i] = {LoadI32LE(raw), LoadI32LE(raw + 4), LoadI32LE(raw + 8)};
            }
        }
        done += step;
    }
    return true;
}

bool WritePoints(ByteSink& sink, const std::vector<MeasurePoint>& points)
{
    // The data pointer of an empty vector may be null, so it is not handed to the sink.
    if (points.empty())
        return true;
    if constexpr (kHostIsLittleEndian) {
        return sink.Write(points.data(), points.size() * kPointSize);
    } else {
        for (const auto& p : points) {
            char raw[kPointSize];
            StoreI32LE(raw, p.x);
            StoreI32LE(raw + 4, p.y);
            StoreI32LE(raw + 8, p.value);
            if (!sink.Write(raw, sizeof raw))
                return false;
        }
        return true;
    }
}

// `b` must point at a whole block of kAreaBlockFixedSize bytes; nothing is checked here. The
// values are taken as they stand, and it is Walk that judges pointCount before using it.
void DecodeFixedBlock(const char* b, CTestArea& a)
{
    a.areaNumber.SetFromField(b, 50);
    a.description.SetFromField(b + 50, 50);
    a.testDate.SetFromField(b + 100, 20);
    a.pointCount = LoadI32LE(b + 120);
    a.spacingX = LoadI32LE(b + 124);
    a.spacingY = LoadI32LE(b + 128);
    a.testType = LoadI32LE(b + 132);
    a.temperature = LoadF32LE(b + 136);
    a.maxValue = LoadI32LE(b + 140);
    a.minValue = LoadI32LE(b + 144);
    a.gradLevel1 = LoadI32LE(b + 148);
    a.gradLevel2 = LoadI32LE(b + 152);
    a.gradLevel3 = LoadI32LE(b + 156);
    a.potLevel1 = LoadI32LE(b + 160);
    a.potLevel2 = LoadI32LE(b + 164);
    a.potLevel3 = LoadI32LE(b + 168);
    a.selected = LoadI32LE(b + 172);
    std::memcpy(a.reserved.data(), b + 176, a.reserved.size());
}

// Mirrors DecodeFixedBlock, so an offset changed in one has to change in the other. The reserved
// bytes are carried through as they were read.
void EncodeFixedBlock(const CTestArea& a, bool markSelected, char* p)
{
    std::memcpy(p, a.areaNumber.Field().data(), 50);
    std::memcpy(p + 50, a.description.Field().data(), 50);
    std::memcpy(p + 100, a.testDate.Field().data(), 20);
    // The count written is the number of points that follow, so the file
    // always reads back.
    StoreI32LE(p + 120, static_cast<int32_t>(a.points.size()));
    StoreI32LE(p + 124, a.spacingX);
    StoreI32LE(p + 128, a.spacingY);
    StoreI32LE(p + 132, a.testType);
    StoreF32LE(p + 136, a.temperature);
    StoreI32LE(p + 140, a.maxValue);
    StoreI32LE(p + 144, a.minValue);
    StoreI32LE(p + 148, a.gradLevel1);
    StoreI32LE(p + 152, a.gradLevel2);
    StoreI32LE(p + 156, a.gradLevel3);
    StoreI32LE(p + 160, a.potLevel1);
    StoreI32LE(p + 164, a.potLevel2);
    StoreI32LE(p + 168, a.potLevel3);
    StoreI32LE(p + 172, markSelected ? 1 : a.selected);
    std::memcpy(p + 176, a.reserved.data(), a.reserved.size());
}

// Indexes count from 0 and messages from 1: index 0 gives "test area 1".
std::string PointsEndMessage(int32_t index)
{
    return "the file ends inside the points of test area " + std::to_string(index + 1);
}

// Walks a member: every count is checked against the bytes left before
// anything is allocated for it. `area(i)` gives the record that block i is
// decoded into; `points(src, count, area)` reads or passes the points that
// follow, false when the file ends inside them.
template <typename AreaOf, typename Points>
FileStatus Walk(ByteSource& src, FileHeader& header, int32_t& areas, AreaOf&& area, Points&& points)
{
    // Noted before the header is read, since Remaining shrinks with each read and the message is
    // to give the whole size.
    const uint64_t size = src.Remaining();
    char head[kResultHeaderSize];
    if (!src.Read(head, sizeof head))
        return FileStatus::Failure("the file is too short to be a result file (" + std::to_string(size) + " bytes)");
    std::memcpy(header.data(), head, header.size());
    const int32_t areaCount = LoadI32LE(head + 10);
    if (areaCount < 0)
        return FileStatus::Failure("the file names a negative number of test areas (" + std::to_string(areaCount) +
                                   ")");
    // Each area takes at least its 376 fixed bytes. With 1000 bytes left after the header, 2 areas
    // pass and 3 are refused.
    if (static_cast<uint64_t>(areaCount) > src.Remaining() / kAreaBlockFixedSize)
        return FileStatus::Failure("the file names " + std::to_string(areaCount) +
                                   " test areas but is too short to hold them");
    // Has to be set before the first call of area(i): Decode's callback sizes its reserve from it.
    areas = areaCount;

    char block[kAreaBlockFixedSize];
    for (int32_t i = 0; i < areaCount; ++i) {
        const std::string which = "test area " + std::to_string(i + 1);
        if (!src.Read(block, sizeof block))
            return FileStatus::Failure("the file ends inside " + which);
        // The reference is used until this area's points are done, so what area(i) returns must
        // stay in place until the next call.
        CTestArea& a = area(i);
        DecodeFixedBlock(block, a);
        // Tested before the cast below, which would turn -1 into a huge unsigned count and give
        // the wrong reason.
        if (a.pointCount < 0)
            return FileStatus::Failure(which + " has a negative point count (" + std::to_string(a.pointCount) + ")");
        const auto count = static_cast<uint64_t>(a.pointCount);
        // Comes before the test against the bytes left, so an oversized claim is reported as
        // TooManyPoints even when the file is too short as well.
        if (count > kMaxAreaPoints)
            return FileStatus::Failure(which + " claims " + std::to_string(count) + " points, more than the " +
                                           std::to_string(kMaxAreaPoints) + " an area may hold",
                                       FileCause::TooManyPoints);
        if (count > src.Remaining() / kPointSize)
            return FileStatus::Failure(which + " names " + std::to_string(count) +
                                       " points but the file ends before them");
        if (!points(src, static_cast<std::size_t>(count), a))
            return FileStatus::Failure(PointsEndMessage(i));
    }
    // Bytes after the last block are ignored, as they always were.
    return FileStatus::Success();
}

// Reads a whole member.
FileStatus Decode(ByteSource& src, MemberRecords& out)
{
    // Decoding fills a local, so neither a failure nor an exception halfway touches `out`.
    MemberRecords read;
    int32_t count = 0;
    const FileStatus st = Walk(
        src, read.fileHeader, count,
        [&](int32_t i) -> CTestArea& {
            // Walk has set the count by the time it asks for block 0. The cap keeps a large
            // claimed count from reserving much at once: 5000 areas reserve 1024 and the vector
            // grows from there.
            if (i == 0)  // the areas too are made as their blocks are read
                read.areas.reserve(std::min<std::size_t>(static_cast<std::size_t>(count), 1024));
            return read.areas.emplace_back();
        },
        [](ByteSource& s, std::size_t n, CTestArea& a) { return ReadPoints(s, n, a.points); });
    if (st.ok)
        out = std::move(read);
    return st;
}

// Writes in the order Walk reads: header, count, then each block followed by its points. The first
// refused write ends it.
bool Encode(ByteSink& sink, const FileHeader& header, const std::vector<CTestArea>& areas, bool markSelected)
{
    char head[kResultHeaderSize];
    std::memcpy(head, header.data(), header.size());
    StoreI32LE(head + 10, static_cast<int32_t>(areas.size()));
    if (!sink.Write(head, sizeof head))
        return false;
    char block[kAreaBlockFixedSize];
    for (const auto& a : areas) {
        EncodeFixedBlock(a, markSelected, block);
        if (!sink.Write(block, sizeof block) || !WritePoints(sink, a.points))
            return false;
    }
    return true;
}

// Appends to the caller's vector, which must outlive the sink. Write has no false result; running
// out of memory comes out as an exception.
class VectorSink final : public ByteSink {
public:
    explicit VectorSink(std::vector<char>& out) : out_(out) {}
    bool Write(const void* data, std::size_t n) override
    {
        const auto* p = static_cast<const char*>(data);
        out_.insert(out_.end(), p, p + n);
        return true;
    }

private:
    std::vector<char>& out_;
};

}  // namespace

// The reason carries no path, as only bytes are known here. Running out of memory becomes an
// ordinary failure with its own cause.
FileStatus DecodeResultFile(const char* data, std::size_t size, MemberRecords& out)
{
    MemorySource src(data, size);
    try {
        return Decode(src, out);
    } catch (const std::bad_alloc&) {
        return FileStatus::Failure("not enough memory to read the result file", FileCause::NoMemory);
    }
}

// Reasons found after the file is opened get the path put in front; a failure to open is passed on
// as it came.
FileStatus ReadResultFile(const std::string& path, MemberRecords& out)
{
    FileSource src;
    FileStatus st = src.Open(path);
    if (!st.ok)
        return st;
    try {
        st = Decode(src, out);
    } catch (const std::bad_alloc&) {
        st = FileStatus::Failure("not enough memory to read it", FileCause::NoMemory);
    }
    if (!st.ok)
        st.reason = path + ": " + st.reason;
    return st;
}

// An index the file does not have is no failure: the whole file is still checked, and HasArea then
// says false.
FileStatus ResultAreaReader::Open(const std::string& path, int index)
{
    path_ = path;
    index_ = index;
    areaCount_ = 0;
    area_ = CTestArea();
    FileStatus st = src_.Open(path);
    if (!st.ok)
        return st;
    // One scratch record serves all the areas not asked for, each block overwriting the last.
    CTestArea passed;
    FileHeader header{};
    try {
        st = Walk(
            src_, header, areaCount_, [&](int32_t i) -> CTestArea& { return i == index ? area_ : passed; },
            [&](ByteSource&, std::size_t n, CTestArea& a) {
                // The callback is not told the index, so the record's address tells whether this
                // is the wanted area. The position must be noted before the skip, while the source
                // stands at the first point.
                if (&a == &area_)
                    pointsAt_ = src_.Position();
                return src_.Skip(static_cast<uint64_t>(n) * kPointSize);
            });
    } catch (const std::bad_alloc&) {
        st = FileStatus::Failure("not enough memory to read it", FileCause::NoMemory);
    }
    if (!st.ok)
        st.reason = path + ": " + st.reason;
    return st;
}

bool ResultAreaReader::HasArea() const { return index_ >= 0 && index_ < areaCount_; }

// Without the area, or with no points in it, this succeeds and `take` is not called. The array
// passed to `take` is reused for the next piece, so its contents must be used or copied during the
// call.
FileStatus ResultAreaReader::ReadPoints(const std::function<void(const MeasurePoint*, std::size_t)>& take)
{
    if (!HasArea())
        return FileStatus::Success();
    const auto count = static_cast<std::size_t>(area_.pointCount);
    try {
        chunk_.resize(std::min(count, kChunkPoints));
    } catch (const std::bad_alloc&) {
        return FileStatus::Failure(path_ + ": not enough memory to read it", FileCause::NoMemory);
    }
    // 150,000 points come as pieces of 65,536, 65,536 and 18,928, the last read 1,572,864 bytes
    // after pointsAt_. Offsets are counted from pointsAt_, so each call starts again at the first
    // point.
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = std::min(count - done, kChunkPoints);
        if (!src_.ReadAt(pointsAt_ + static_cast<uint64_t>(done) * kPointSize, chunk_.data(), n * kPointSize))
            return FileStatus::Failure(path_ + ": " + PointsEndMessage(index_));
        if constexpr (!kHostIsLittleEndian) {
            for (std::size_t k = 0; k < n; ++k) {
                const char* raw = reinterpret_cast<const char*>(&chunk_[k]);
                // Converting in place works because the three values are built from the raw bytes
                // before the record is overwritten.
                chunk_[k] = {LoadI32LE(raw), LoadI32LE(raw + 4), LoadI32LE(raw + 8)};
            }
        }
        // Pieces already handed over are not taken back when a later read fails.
        take(chunk_.data(), n);
        done += n;
    }
    return FileStatus::Success();
}

std::vector<char> EncodeResultFile(const FileHeader& header, const std::vector<CTestArea>& areas, bool markSelected)
{
    // The exact size, so the vector is allocated once: two areas with 10 and 0 points take 14 +
    // 376 + 120 + 376 = 886 bytes.
    std::size_t total = kResultHeaderSize;
    for (const auto& a : areas)
        total += kAreaBlockFixedSize + a.points.size() * kPointSize;
    std::vector<char> out;
    out.reserve(total);
    VectorSink sink(out);
    // The result can be dropped, since VectorSink reports no failed write.
    Encode(sink, header, areas, markSelected);
    return out;
}

FileStatus WriteResultFile(const std::string& path, const FileHeader& header, const std::vector<CTestArea>& areas,
                           bool markSelected)
{
    // A file the reader would refuse is not written (nor an old one replaced).
    for (std::size_t i = 0; i < areas.size(); ++i) {
        if (areas[i].points.size() > kMaxAreaPoints)
            return FileStatus::Failure("test area " + std::to_string(i + 1) + " holds " +
                                           std::to_string(areas[i].points.size()) + " points, more than the " +
                                           std::to_string(kMaxAreaPoints) + " an area may hold",
                                       FileCause::TooManyPoints);
    }
    return WriteFileAtomically(path, [&](ByteSink& sink) { return Encode(sink, header, areas, markSelected); });
}

}  // namespace kelvora
