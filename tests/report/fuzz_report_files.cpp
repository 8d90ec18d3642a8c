// libFuzzer entry for the report's readers: a zip (starting "PK") goes to
// the .docx layer (open, the report's moves and table writes, save),
// anything else to the settings-file lookup.

#include "docx_document.h"
#include "ini_file.h"
#include "report_params.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

std::string ScratchFile(const char* suffix) { return "/tmp/kelvora-fuzz-" + std::to_string(::getpid()) + suffix; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const bool docx = size >= 2 && data[0] == 'P' && data[1] == 'K';
    const std::string path = ScratchFile(docx ? ".docx" : ".ini");
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    using namespace kelvora::report;
    if (!docx) {
        ReportParams p;
        LoadReportParams(path, p);
        GetIniInt(path, "页码位置", -1);
        return 0;
    }
    CWordDocument d;
    if (d.Open(path, nullptr)) {
        d.MoveDown(7);
        d.MoveRight(16);
        d.TypeText("x");
        d.MoveDown(1);
        d.SetText("y");
        RunStyle plain;
        plain.bold = false;
        d.SetSelectionFont(plain);
        d.SetCellText(1, 1, 2, "a\r\nb");
        d.AddTable(2, 4);
        d.SaveAs(ScratchFile("-out.docx"), nullptr);
    }
    return 0;
}
