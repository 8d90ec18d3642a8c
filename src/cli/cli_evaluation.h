#pragma once
// The evaluation options shared by info, thresholds and render:
//   --standard gb50344|jgj152|astm-c876|custom  --thresholds T1,T2
//   --electrode cse|sce|agcl-sat|agcl-1m  --temperature-correction
//   --correction-rate MV_PER_C
// They override what the file stores, for every area.

#include "cli_common.h"
#include "project_file.h"

namespace kelvora::cli {

void AddEvaluationOptions(CommandLine& line);

struct EvaluationOverrides {
    bool any = false;  // at least one option was given
    std::optional<StandardChoice> standard;
    bool thresholdsGiven = false;  // otherwise custom keeps the file's thresholds
    std::optional<ReferenceElectrode> electrode;
    bool correction = false;
    std::optional<float> correctionRate;
};
// Reads the options; false after a usage error (the exit code is then 2).
bool ReadEvaluationOptions(const CommandLine& line, EvaluationOverrides& out);
// Adds the options after the subcommand's own, parses the command line and
// reads them: the exit code when the command is done (as Parse(), or 2
// after a wrong option value), or nothing when it should run.
std::optional<int> ParseWithEvaluationOptions(CommandLine& line, const Args& args, EvaluationOverrides& out);
// The stored standard with the options over it, and an area's choices.
StandardChoice OverriddenStandard(const StandardChoice& stored, const EvaluationOverrides& o);
AreaChoices OverriddenChoices(AreaChoices c, const EvaluationOverrides& o);
// The options' electrode and correction over every area of a project.
void ApplyEvaluationOverrides(const EvaluationOverrides& o, project::Project& p);
// LoadDocument and LoadArea, with the overrides put into the document's
// standard and every area's choices.
bool LoadEvaluatedDocument(const std::string& file, const EvaluationOverrides& o, CKelvoraDoc& doc);
const CTestArea* LoadEvaluatedArea(const std::string& file, int index, const EvaluationOverrides& o, CKelvoraDoc& doc);

}  // namespace kelvora::cli
