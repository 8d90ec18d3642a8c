/*
 * Turns test areas into a JSON text and back. One WriteDocumentJson puts the document into a
 * JsonWriter; EncodeDocumentJson and the overload taking a path build on it. ReadDocumentJson
 * loads the bytes and hands them to DecodeDocumentJson, which checks the format key, then the
 * standard, then the areas in order, and stops at the first error with a reason. Lesser
 * mismatches, such as a shortened text, become warnings in the returned status.
 */
#include "document_json.h"

#include "file_io.h"
#include "result_file.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <charconv>
#include <cmath>
#include <limits>

namespace kelvora {
namespace {

constexpr std::size_t kMaxJsonBytes = std::size_t{512} << 20;

std::string LineAndColumn(const char* data, std::size_t size, std::size_t offset)
{
    int line = 1, column = 1;
    for (std::size_t i = 0; i < offset && i < size; ++i) {
        if (data[i] == '\n') {
            ++line;
            column = 1;
        } else if ((static_cast<unsigned char>(data[i]) & 0xC0) != 0x80) {
            ++column;  // count characters, not bytes
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Takes 3.0 but not 3.5, "3" or 3000000000. The range is tested before the cast, because
// converting a double that does not fit an int32_t is undefined. A missing value is no double, so
// it returns false too, and `out` is then unchanged.
bool WholeNumber(const QJsonValue& v, int32_t& out)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    if (!std::isfinite(d) || d != std::trunc(d) || d < INT32_MIN || d > INT32_MAX)
        return false;
    out = static_cast<int32_t>(d);
    return true;
}

// A float as the double of its shortest decimal, which reads back the same.
double ShortestDouble(float f)
{
    // A plain cast of 0.1f would be written as 0.10000000149011612; going through the text "0.1"
    // gives the double 0.1.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, f);
    double d = 0;
    std::from_chars(buf, r.ptr, d);
    return d;
}

}  // namespace

void WriteDocumentJson(JsonWriter& w, const std::vector<CTestArea*>& areas, const AreaJsonFigures& figures,
                       const StandardChoice& standard)
{
    w.BeginObject();
    w.Field("format", kDocumentJsonFormat);
    // A default choice writes no key at all, which the reader reports as no standard given.
    // Thresholds follow for a custom standard in every case, and for the others only when one of
    // them differs from its default.
    if (standard != StandardChoice{}) {
        w.Field("standard", StandardKey(standard.standard));
        if (standard.standard == EvaluationStandard::Custom || standard.t1 != kDefaultUpperThreshold ||
            standard.t2 != kDefaultLowerThreshold)
            w.Key("thresholds").IntArray({standard.t1, standard.t2});
    }
    w.Key("areas").BeginArray();
    for (CTestArea* a : areas) {
        w.BeginObject();
        w.Field("areaNumber", a->areaNumber.Utf8());
        w.Field("description", a->description.Utf8());
        w.Field("testDate", a->testDate.Utf8());
        // This is the stored count, while the points below come from the list itself; on reading,
        // the list wins if the two disagree.
        w.Field("pointCount", a->pointCount);
        w.Field("spacingX", a->spacingX);
        w.Field("spacingY", a->spacingY);
        w.Field("testType", a->testType);
        w.Field("temperature", static_cast<double>(a->temperature));
        w.Field("selected", a->selected);
        // These three choices are written only when they differ from the values tested here. The
        // reader leaves a missing one as a new CTestArea has it, so those initial values must stay
        // the same as these, or a file would read back changed.
        if (a->choices.electrode != ReferenceElectrode::Cse)
            w.Field("electrode", ElectrodeKey(a->choices.electrode));
        if (a->choices.temperatureCorrection)
            w.Field("temperatureCorrection", true);
        if (a->choices.correctionRate != kDefaultCorrectionRate)
            w.Field("correctionRate", ShortestDouble(a->choices.correctionRate));
        w.Key("points").BeginArray();
        for (const auto& p : a->points)
            w.IntArray({p.x, p.y, p.value});
        w.EndArray();
        // Called while the area's object is still open, so the callback can add its own keys after
        // the points. The decoder looks up keys by name and passes over those it does not know.
        if (figures)
            figures(w, *a);
        w.EndObject();
    }
    w.EndArray().EndObject();
}

std::string EncodeDocumentJson(const std::vector<CTestArea*>& areas, const AreaJsonFigures& figures,
                               const StandardChoice& standard)
{
    JsonWriter w;
    WriteDocumentJson(w, areas, figures, standard);
    return w.Text() + "\n";
}

FileStatus WriteDocumentJson(const std::string& path, const std::vector<CTestArea*>& areas,
                             const AreaJsonFigures& figures, const StandardChoice& standard)
{
    // The whole text is built in memory before the file is touched.
    const std::string text = EncodeDocumentJson(areas, figures, standard);
    return WriteFileAtomically(path, text.data(), text.size());
}

// `out` and `standardOut` are assigned only after every check has passed, so a failure leaves both
// as they were.
FileStatus DecodeDocumentJson(const char* data, std::size_t size, std::vector<CTestArea>& out,
                              std::optional<StandardChoice>* standardOut)
{
    QJsonParseError error{};
    // fromRawData wraps the bytes without copying them, so `data` must stay valid during the
    // parse.
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray::fromRawData(data, static_cast<qsizetype>(size)), &error);
    if (error.error != QJsonParseError::NoError)
        return FileStatus::Failure(LineAndColumn(data, size, static_cast<std::size_t>(error.offset)) + ": " +
                                   error.errorString().toStdString());
    if (!doc.isObject())
        return FileStatus::Failure("line 1, column 1: the JSON is not an object");
    const QJsonObject root = doc.object();
    const QJsonValue format = root.value(QStringLiteral("format"));
    // toString gives an empty text for a missing or non-text value, so both fail this comparison;
    // isUndefined then picks the message for the missing key.
    if (format.toString() != QLatin1String(kDocumentJsonFormat))
        return FileStatus::Failure(
            format.isUndefined() ? std::string("no \"format\": \"kelvora/1\" key: not a Kelvora document")
                                 : "\"format\" is \"" + format.toString().toStdString() + "\", not \"kelvora/1\"");
    const QJsonValue areasValue = root.value(QStringLiteral("areas"));
    if (!areasValue.isArray())
        return FileStatus::Failure("\"areas\" is missing or not a list");

    std::optional<StandardChoice> standard;
    const QJsonValue standardValue = root.value(QStringLiteral("standard"));
    const QJsonValue thresholdsValue = root.value(QStringLiteral("thresholds"));
    // Either key alone is enough to make a choice, the other part keeping its StandardChoice
    // default. With neither, `standard` stays empty, so the caller can tell a file that says
    // nothing from one that names the default.
    if (!standardValue.isUndefined() || !thresholdsValue.isUndefined()) {
        StandardChoice member;
        if (!standardValue.isUndefined()) {
            const auto s = StandardFromKey(standardValue.toString().toStdString());
            if (!standardValue.isString() || !s)
                return FileStatus::Failure("\"standard\" is not gb50344, jgj152, astm-c876 or custom");
            member.standard = *s;
        }
        if (!thresholdsValue.isUndefined()) {
            const QJsonArray t = thresholdsValue.toArray();
            // The size is tested before the elements are read. [-200, -350] passes; [-350, -200]
            // and two equal values are refused, as T1 must be strictly above T2.
            if (!thresholdsValue.isArray() || t.size() != 2 || !WholeNumber(t[0], member.t1) ||
                !WholeNumber(t[1], member.t2) || member.t1 <= member.t2)
                return FileStatus::Failure("\"thresholds\" is not [T1, T2] in whole mV with T1 above T2");
        }
        standard = member;
    }

    FileStatus status;
    std::vector<CTestArea> areas;
    const QJsonArray list = areasValue.toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const std::string where = "area " + std::to_string(i + 1) + ": ";
        if (!list[i].isObject())
            return FileStatus::Failure(where + "not an object");
        const QJsonObject o = list[i].toObject();
        CTestArea a;
        // These two values stand when the file has no such key; a temperature given as null is
        // handled apart, below.
        a.temperature = 27.0f;
        a.selected = 1;
        auto text = [&](const char* key, auto& field) -> bool {
            const QJsonValue v = o.value(QLatin1String(key));
            if (v.isUndefined())
                return true;
            if (!v.isString())
                return false;
            // The field's capacity is in GBK bytes, where a Chinese character takes two against
            // three in UTF-8, so the length is compared after the conversion. If less was kept
            // than was given, the text was cut, which is a warning and not a failure.
            const std::string gbk = Utf8ToGbk(v.toString().toStdString());
            field.Set(gbk);
            if (field.Gbk().size() < gbk.size())
                status.warnings.push_back(where + key + " is longer than " + std::to_string(field.kCapacity) +
                                          " bytes and was shortened");
            return true;
        };
        // A missing key counts as success and keeps the field's value; only a value that is
        // present but not whole fails.
        auto whole = [&](const char* key, int32_t& field) -> bool {
            const QJsonValue v = o.value(QLatin1String(key));
            return v.isUndefined() || WholeNumber(v, field);
        };
        if (!text("areaNumber", a.areaNumber))
            return FileStatus::Failure(where + "\"areaNumber\" is not a text");
        if (!text("description", a.description))
            return FileStatus::Failure(where + "\"description\" is not a text");
        if (!text("testDate", a.testDate))
            return FileStatus::Failure(where + "\"testDate\" is not a text");
        struct {
            const char* key;
            int32_t* field;
        } numbers[] = {
            {"spacingX", &a.spacingX}, {"spacingY", &a.spacingY}, {"testType", &a.testType}, {"selected", &a.selected}};
        for (const auto& n : numbers) {
            if (!whole(n.key, *n.field))
                return FileStatus::Failure(where + "\"" + n.key + "\" is not a whole number");
        }
        const QJsonValue t = o.value(QStringLiteral("temperature"));
        if (t.isNull()) {
            a.temperature = std::numeric_limits<float>::quiet_NaN();  // written so: no temperature known
        } else if (!t.isUndefined()) {
            // Tested after the cast to float: 1e39 is finite as a double but too large for a
            // float. correctionRate below is checked the same way.
            if (!t.isDouble() || !std::isfinite(static_cast<float>(t.toDouble())))
                return FileStatus::Failure(where + "\"temperature\" is not a number");
            a.temperature = static_cast<float>(t.toDouble());
        }
        if (const QJsonValue e = o.value(QStringLiteral("electrode")); !e.isUndefined()) {
            const auto electrode = ElectrodeFromKey(e.toString().toStdString());
            if (!e.isString() || !electrode)
                return FileStatus::Failure(where + "\"electrode\" is not cse, sce, agcl-sat or agcl-1m");
            a.choices.electrode = *electrode;
        }
        if (const QJsonValue c = o.value(QStringLiteral("temperatureCorrection")); !c.isUndefined()) {
            if (!c.isBool())
                return FileStatus::Failure(where + "\"temperatureCorrection\" is not true or false");
            a.choices.temperatureCorrection = c.toBool();
        }
        if (const QJsonValue r = o.value(QStringLiteral("correctionRate")); !r.isUndefined()) {
            if (!r.isDouble() || !std::isfinite(static_cast<float>(r.toDouble())))
                return FileStatus::Failure(where + "\"correctionRate\" is not a number");
            a.choices.correctionRate = static_cast<float>(r.toDouble());
        }
        const QJsonValue pts = o.value(QStringLiteral("points"));
        if (!pts.isUndefined() && !pts.isArray())
            return FileStatus::Failure(where + "\"points\" is not a list");
        const QJsonArray pl = pts.toArray();
        // Checked before the reserve, so an oversized list is refused without setting memory aside
        // for its points. The separate cause lets a caller tell this failure from a malformed
        // file.
        if (static_cast<std::size_t>(pl.size()) > kMaxAreaPoints)
            return FileStatus::Failure(where + std::to_string(pl.size()) + " points, more than the " +
                                           std::to_string(kMaxAreaPoints) + " an area may hold",
                                       FileCause::TooManyPoints);
        a.points.reserve(static_cast<std::size_t>(pl.size()));
        for (qsizetype k = 0; k < pl.size(); ++k) {
            const QJsonArray p = pl[k].toArray();
            MeasurePoint mp;
            // [100, 200, -250] is taken; [100, 200] and [100, 200, 3.5] are not. One bad point
            // fails the whole document, and the message counts areas and points from 1.
            if (!pl[k].isArray() || p.size() != 3 || !WholeNumber(p[0], mp.x) || !WholeNumber(p[1], mp.y) ||
                !WholeNumber(p[2], mp.value))
                return FileStatus::Failure(where + "point " + std::to_string(k + 1) +
                                           " is not [x, y, value] in whole numbers");
            a.points.push_back(mp);
        }
        a.pointCount = a.HeldPoints();
        int32_t declared = 0;
        // The declared count is only compared, never used. One that is missing or not a whole
        // number is passed over without a warning.
        if (WholeNumber(o.value(QStringLiteral("pointCount")), declared) && declared != a.pointCount)
            status.warnings.push_back(where + "\"pointCount\" says " + std::to_string(declared) + " but " +
                                      std::to_string(a.pointCount) + " points are listed; the list is used");
        areas.push_back(std::move(a));
    }
    out = std::move(areas);
    if (standardOut)
        *standardOut = standard;
    return status;
}

FileStatus ReadDocumentJson(const std::string& path, std::vector<CTestArea>& out,
                            std::optional<StandardChoice>* standard)
{
    std::vector<char> bytes;
    const FileStatus st = ReadWholeFile(path, bytes, kMaxJsonBytes);
    if (!st.ok)
        return st;
    FileStatus r = DecodeDocumentJson(bytes.data(), bytes.size(), out, standard);
    // Decoding knows nothing of the file, so the path is put in front of its reason here; a
    // failure from ReadWholeFile is returned as it came.
    if (!r.ok)
        r.reason = path + ": " + r.reason;
    return r;
}

}  // namespace kelvora
