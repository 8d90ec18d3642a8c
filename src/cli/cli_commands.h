/*
 * Ties each subcommand word to its usage text and to the function that carries it out, and builds
 * the program's general help from the same rows. Commands() holds the rows and UsageText() walks
 * them in order, so the position of a row is also its place in the help. The functions themselves
 * are declared in cli_common.h and share one signature, which lets a plain function pointer stand
 * for each. Nothing here changes after the table has been built.
 */
#pragma once
// The table of subcommands. A new subcommand is one row here and one
// Run function in its own file.

#include "cli_common.h"

#include <string>
#include <vector>

namespace kelvora::cli {

// The texts are pointers to string literals, so a row owns nothing and can be copied freely.
struct Command {
    // The word typed after the program's name.
    const char* name;
    // Begins with the command's name and has no newline at its end, since UsageText() adds one.
    // Further lines must bring their own indentation, because just the first gets the two leading
    // spaces. It may be shorter than the real option list: the batch row leaves out --threads,
    // which "batch --help" shows.
    const char* usage;
    // Receives the words after the subcommand's name, without the name itself, because
    // CommandLine::Parse() puts its own program name in front. The result is the exit code: 0, 1
    // or 2.
    int (*run)(const Args&);
};

// Being inline with a static local, the function gives every source file that includes it the same
// table. It is built on the first call and stays valid until the program ends, so callers may keep
// the reference.
inline const std::vector<Command>& Commands()
{
    static const std::vector<Command> table = {
        {"info",
         "info FILE [--json] [--quality] [--standard S] [--thresholds T1,T2] [--electrode E]\n"
         "          [--temperature-correction] [--correction-rate MV_PER_C]\n"
         "                              areas, statistics and points of a result file or raw data set",
         RunInfo},
        {"convert", "convert IN OUT.XSY          write a result file from a result file or raw data set", RunConvert},
        {"contour",
         "contour FILE [--area N] [--size WxH] [--stage traced|smoothed|filled] [--json] [--electrode E]\n"
         "          [--temperature-correction] [--correction-rate MV_PER_C] [--extent frame|data]\n"
         "                              contour lines (and fills) of a test area at a view size",
         RunContour},
        {"render",
         "render FILE --view graph|spectrum|contour|distribution [--area N] [--size WxH] [--extent frame|data]\n"
         "          -o OUT.png|OUT.svg|OUT.pdf\n"
         "                              the picture a map view shows at that size\n"
         "  render NEW --view difference --against OLD [--against-area M] ...\n"
         "                              new - old of two surveys of an area, on a scale centred on 0\n"
         "  render P.kvproj --member NAME --view plan|spectrum|contour [--survey ID] [--size WxH] -o OUT\n"
         "                              a member's plan, or its spectrum or equipotential map over all its areas",
         RunRender},
        {"report",
         "report FILE OUT.docx|OUT.pdf [--params INI] [--format 0|1|full]\n"
         "                              the test report (format 0: 检测报告2, 1: 检测报告1, full: 检测报告（完整）)",
         RunReport},
        {"xlsx",
         "xlsx FILE OUT.xlsx [--all | --selected]\n"
         "                              the readings of the ticked (or all) test areas as a workbook",
         RunXlsx},
        {"print",
         "print FILE OUT.pdf [--printini INI]\n"
         "                              the printed data sheet of the ticked test areas as a PDF",
         RunPrint},
        {"decode",
         "decode --usb|--serial STREAM OUT.XSY\n"
         "                              decode a transfer stream into a result file",
         RunDecode},
        {"transfer",
         "transfer --usb [--device N] OUT.XSY | --usb-image IMAGE OUT.XSY | --serial PORT OUT.XSY [--timeout S]\n"
         "                              read the instrument (on USB, simulated over USB, or a serial port)",
         RunTransfer},
        {"export",
         "export FILE OUT.csv|OUT.json [--area N]\n"
         "                              the ticked test areas (or one) as CSV or JSON",
         RunExport},
        {"import",
         "import IN.csv|IN.json|IN.xlsx|IN.xls OUT.XSY [--spacing X,Y] [--position-unit U] [--value-unit U]\n"
         "          [--sheet NAME]\n"
         "                              a result file from a CSV area or a JSON document",
         RunImport},
        {"batch",
         "batch DIR --out OUTDIR [-r] [--format csv|json|png|svg|pdf|xlsx|docx]... [--view VIEW]... [--size WxH]\n"
         "            [--report full]\n"
         "                              every XSY and DEX file of a folder as data, pictures or reports, on all cores",
         RunBatch},
        {"project",
         "project new|add|info|export P.kvproj ...\n"
         "                              a structure's project: its members, surveys, placed areas and totals",
         RunProject},
        {"compare",
         "compare OLD NEW [--area N] [--against-area M] [--json]\n"
         "                              two surveys of the same areas point by point: differences and class changes",
         RunCompare},
        {"trend",
         "trend P.kvproj --member NAME [--json] [-o OUT.png|OUT.svg|OUT.pdf [--area NUMBER] [--size WxH]]\n"
         "                              a member over its surveys: mean and class shares at each date",
         RunTrend},
        {"thresholds",
         "thresholds FILE [--area N] [--json]\n"
         "                              two populations fitted to an area's readings and the thresholds they suggest",
         RunThresholds},
    };
    return table;
}

// Puts the text together anew at each call and returns it; printing is left to the caller.
inline std::string UsageText()
{
    std::string s = "usage: kelvora-cli COMMAND ...\n       kelvora-cli --version\n\ncommands:\n";
    // The render row shows how the indentation works: its first form gets its two spaces here,
    // while the two later forms carry theirs inside the string.
    for (const Command& c : Commands())
        s += std::string("  ") + c.usage + "\n";
    // The numbers are written out by hand and have to agree with kExitFailure (1) and kExitUsage
    // (2).
    s += "\nkelvora-cli COMMAND --help lists every option of a command.\n"
         "Exit status: 0 success, 1 failure (a file, an area, a write), 2 a wrong command line.\n";
    return s;
}

}  // namespace kelvora::cli
