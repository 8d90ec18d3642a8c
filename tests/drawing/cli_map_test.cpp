// kelvora-cli contour and render as a user runs them.

#include "cli_runner.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

using CliResult = kelvora::test::CliRun;

CliResult Cli(const std::string& args) { return kelvora::test::RunCli(args); }

const std::string kSample = std::string(KELVORA_SAMPLE_DIR) + "/sample.XSY";

QJsonObject Contour(const std::string& stage, int area = 0, const std::string& size = "800x600")
{
    const CliResult r = Cli("contour '" + kSample + "' --area " + std::to_string(area) + " --size " + size +
                      " --stage " + stage + " --json");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
}

TEST(CliContour, StagesOfTheSample)
{
    const CliResult raw = Cli("contour '" + kSample + "' --area 0 --size 800x600 --stage traced --json");
    ASSERT_EQ(raw.exitCode, 0) << raw.err;
    EXPECT_EQ(raw.out.rfind("{\"cellWidth\":36.875,\"cellHeight\":50,\"dataRight\":553,\"dataBottom\":500,"
                            "\"triangles\":300,\"lines\":[{\"level\":",
                            0),
              0u)
        << raw.out.substr(0, 200);
    const QJsonObject traced = Contour("traced");
    const QJsonObject smoothed = Contour("smoothed");
    const QJsonObject filled = Contour("filled");
    const QJsonArray t = traced[QStringLiteral("lines")].toArray();
    const QJsonArray s = smoothed[QStringLiteral("lines")].toArray();
    ASSERT_EQ(t.size(), s.size());
    ASSERT_GT(t.size(), 0);
    for (int k = 0; k < t.size(); ++k) {
        const auto tl = t[k].toObject(), sl = s[k].toObject();
        const auto n = tl[QStringLiteral("points")].toArray().size();
        EXPECT_EQ(sl[QStringLiteral("points")].toArray().size(), 10 * (n - 1) + 1);
        EXPECT_EQ(tl[QStringLiteral("level")], sl[QStringLiteral("level")]);
        EXPECT_EQ(tl[QStringLiteral("type")].toInt(), tl[QStringLiteral("open")].toInt() ? 255 : 4);
    }
    EXPECT_FALSE(smoothed.contains(QStringLiteral("fills")));
    const QJsonArray fills = filled[QStringLiteral("fills")].toArray();
    ASSERT_GT(fills.size(), 0);
    for (const auto& f : fills) {
        const QString stage = f.toObject()[QStringLiteral("stage")].toString();
        EXPECT_TRUE(stage == QLatin1String("crossing") || stage == QLatin1String("corner") ||
                    stage == QLatin1String("sameSide") || stage == QLatin1String("closed"));
        EXPECT_EQ(f.toObject()[QStringLiteral("rgb")].toArray().size(), 3);
        EXPECT_GE(f.toObject()[QStringLiteral("points")].toArray().size(), 3);
    }
    // After filling every line has its final type (1 to 4).
    for (const auto& l : filled[QStringLiteral("lines")].toArray()) {
        const int type = l.toObject()[QStringLiteral("type")].toInt();
        EXPECT_TRUE(type >= 1 && type <= 4) << type;
    }
}

TEST(CliContour, GradientAreaHasOnlyTheBackground)
{
    const QJsonObject g = Contour("filled", 2);
    EXPECT_TRUE(g[QStringLiteral("lines")].toArray().isEmpty());
    const QJsonArray fills = g[QStringLiteral("fills")].toArray();
    ASSERT_EQ(fills.size(), 1);
    EXPECT_EQ(fills[0].toObject()[QStringLiteral("stage")].toString(), QStringLiteral("closed"));
}

TEST(CliContour, BadArgumentsFailWithOneLine)
{
    const std::string cases[] = {
        "contour '" + kSample + "' --area 4 --json",
        "contour '" + kSample + "' --area -1",
        "contour '" + kSample + "' --size 0x600",
        "contour '" + kSample + "' --size 800",
        "contour '" + kSample + "' --size 99999x10",
        "contour '" + kSample + "' --stage drawn",
        "contour '" + kSample + "' --bogus",
        "contour /nonexistent/file.XSY",
        "contour",
        "render '" + kSample + "' --view table -o /tmp/x.png",
        "render '" + kSample + "' --view graph",
        "render '" + kSample + "' --view graph -o /tmp/kelvora-x.bmp",
        "render '" + kSample + "' --view graph -o /nonexistent/dir/x.png",
    };
    for (const std::string& c : cases) {
        const CliResult r = Cli(c);
        EXPECT_NE(r.exitCode, 0) << c;
        EXPECT_EQ(r.err.rfind("kelvora-cli: ", 0), 0u) << c << " -> " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c << " -> " << r.err;
    }
}

TEST(CliRender, WritesPngAndSvgAtTheGivenSize)
{
    QTemporaryDir dir;
    for (const char* view : {"graph", "spectrum", "contour"}) {
        const std::string png = dir.filePath(QStringLiteral("%1.png").arg(QLatin1String(view))).toStdString();
        const CliResult r = Cli("render '" + kSample + "' --view " + view + " --area 1 --size 640x480 -o '" + png + "'");
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const QImage img(QString::fromStdString(png));
        EXPECT_EQ(img.size(), QSize(640, 480)) << view;
    }
    const std::string svg = dir.filePath(QStringLiteral("c.SVG")).toStdString();
    const CliResult r = Cli("render '" + kSample + "' --view contour --area 0 --size 800x600 -o '" + svg + "'");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    QFile f(QString::fromStdString(svg));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("<svg"));
    EXPECT_TRUE(text.contains("viewBox=\"0 0 800 600\""));
}

}  // namespace
