// libFuzzer entry for the exchange readers: the bytes as a CSV area and as a
// JSON member. A CSV that reads is written again and must read again to the
// same fields and the same readings; nothing may crash or hang.
#include "area_csv.h"
#include "document_json.h"

#include <cstdlib>
#include <map>

namespace {

// The reading of every position (the first point there), as the grid form keeps it.
std::map<std::pair<int32_t, int32_t>, int32_t> Readings(const kelvora::CTestArea& a)
{
    std::map<std::pair<int32_t, int32_t>, int32_t> r;
    for (const kelvora::MeasurePoint& p : a.points)
        r.emplace(std::make_pair(p.x, p.y), p.value);
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    using namespace kelvora;
    const char* bytes = reinterpret_cast<const char*>(data);
    CTestArea a;
    if (DecodeAreaCsv(bytes, size, {}, a).ok) {
        const std::string again = EncodeAreaCsv(a);
        CTestArea b;
        if (!DecodeAreaCsv(again.data(), again.size(), {}, b).ok || b.areaNumber != a.areaNumber ||
            b.description != a.description || b.testDate != a.testDate || b.spacingX != a.spacingX ||
            b.spacingY != a.spacingY || b.testType != a.testType || b.selected != a.selected ||
            Readings(b) != Readings(a))
            std::abort();
    }
    std::vector<CTestArea> areas;
    (void)DecodeDocumentJson(bytes, size, areas);
    return 0;
}
