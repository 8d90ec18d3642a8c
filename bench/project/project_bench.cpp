// Opening a project and drawing its member maps: a generated deck of N test
// areas of 12 x 12 readings (tests/support/generated_deck.h) in one survey,
// opened and read whole, then drawn as the member's plan, spectrum and
// equipotential map at 1600 x 1000; and both together, what showing a
// member after opening its project costs.
//
//   project_bench --benchmark_counters_tabular=true

#include "../support/bench_folder.h"
#include "../support/picture_bench_main.h"
#include "generated_deck.h"
#include "member_layout.h"
#include "project_file.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <filesystem>
#include <map>

using namespace kelvora;
using namespace kelvora::project;

namespace {

const QSize kClient(1600, 1000);

// One project file per area count, made on first use and removed at exit.
struct MadeProjects {
    std::map<int, std::string> paths;
    ~MadeProjects()
    {
        std::error_code ignored;
        for (const auto& [areas, path] : paths)
            std::filesystem::remove_all(std::filesystem::path(path).parent_path(), ignored);
    }
};

const std::string& ProjectOf(int areas)
{
    static MadeProjects projects;
    std::map<int, std::string>& made = projects.paths;
    auto it = made.find(areas);
    if (it != made.end())
        return it->second;
    const std::string path = bench::MakeBenchFolder("kelvora-project-bench") + "/deck.kvproj";
    std::filesystem::remove(path);
    FileStatus st = ProjectFile::Create(path, {"bench", "", "", ""});
    ProjectFile f;
    if (st.ok)
        st = f.Open(path);
    test::DeckShape shape;
    shape.areas = areas;
    shape.columns = 25;
    int64_t id = 0;
    if (st.ok)
        st = f.AddSurvey(test::GeneratedDeck(shape), id);
    if (!st.ok)
        std::fprintf(stderr, "project_bench: %s\n", st.reason.c_str());
    return made.emplace(areas, path).first->second;
}

Project Open(const std::string& path, benchmark::State& state)
{
    ProjectFile f;
    Project p;
    FileStatus st = f.Open(path);
    if (st.ok)
        st = f.Load(p);
    if (!st.ok)
        state.SkipWithError(st.reason.c_str());
    return p;
}

void Draw(const Project& p, drawing::MemberView view, QImage& img)
{
    const drawing::MemberLayout layout = drawing::LayoutOf(p.members.front());
    QPainter painter(&img);
    drawing::DrawMemberView(painter, kClient, layout, view);
}

void BM_OpenProject(benchmark::State& state)
{
    const std::string& path = ProjectOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Project p = Open(path, state);
        benchmark::DoNotOptimize(p.members.size());
    }
}

void BM_DrawMemberMap(benchmark::State& state)
{
    const Project p = Open(ProjectOf(static_cast<int>(state.range(0))), state);
    if (p.members.empty())
        return;
    QImage img(kClient, QImage::Format_RGB32);
    const auto view = static_cast<drawing::MemberView>(state.range(1));
    for (auto _ : state)
        Draw(p, view, img);
    state.SetLabel(drawing::MemberViewName(view));
}

void BM_OpenAndDrawContour(benchmark::State& state)
{
    const std::string& path = ProjectOf(static_cast<int>(state.range(0)));
    QImage img(kClient, QImage::Format_RGB32);
    for (auto _ : state) {
        const Project p = Open(path, state);
        if (p.members.empty())
            break;
        Draw(p, drawing::MemberView::Contour, img);
    }
}

BENCHMARK(BM_OpenProject)->Arg(12)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawMemberMap)->ArgsProduct({{12, 500}, {0, 1, 2}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAndDrawContour)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::RunPictureBenchmarks(argc, argv); }
