// Writes a project with one generated deck survey (tests/support/generated_deck.h):
//
//   make_deck OUT.kvproj [AREAS]
//
// for looking at the member plan and maps, and for timing them.

#include "generated_deck.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

// Each step runs only while st.ok holds, so the reason printed at the end belongs to the first
// step that failed.
int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: make_deck OUT.kvproj [AREAS]\n");
        return 2;
    }
    kelvora::test::DeckShape shape;
    if (argc == 3) {
        shape.areas = std::atoi(argv[2]);
        // atoi gives 0 for text that is no number, so the lower bound turns that away too.
        if (shape.areas < 1 || shape.areas > 100000) {
            std::fprintf(stderr, "make_deck: AREAS must be 1..100000\n");
            return 2;
        }
        // 12 areas still make 4 columns; 13 make 25.
        shape.columns = shape.areas > 12 ? 25 : 4;
    }
    using namespace kelvora;
    using namespace kelvora::project;
    FileStatus st = ProjectFile::Create(argv[1], {"K12 跨河桥", "", "", ""});
    ProjectFile file;
    if (st.ok)
        st = file.Open(argv[1]);
    int64_t id = 0;
    if (st.ok) {
        NewSurvey deck = kelvora::test::GeneratedDeck(shape);
        st = file.AddSurvey(deck, id);
    }
    if (st.ok) {
        Project p;
        st = file.Load(p);
        if (st.ok && !p.members.empty()) {
            Member m = p.members.front();
            const int32_t span = kelvora::test::DeckAreaSpan(shape) + shape.gap;
            const char* const letters[] = {"A 轴", "B 轴", "C 轴", "D 轴", "E 轴"};
            for (int c = 0; c <= std::min(shape.columns, 4); ++c)
                m.axisLabels.push_back({'x', c * span + shape.gap / 2, letters[c]});
            // At most six row labels, fewer when the next multiple of span would pass the member's
            // height.
            for (int r = 0; r * span <= m.height && r < 6; ++r)
                m.axisLabels.push_back({'y', r * span + shape.gap / 2, std::to_string(r + 1) + " 轴"});
            // m is a copy of the loaded member, so the labels reach the project only through this
            // call.
            st = file.SetMember(m);
        }
    }
    if (!st.ok) {
        std::fprintf(stderr, "make_deck: %s\n", st.reason.c_str());
        return 1;
    }
    return 0;
}
