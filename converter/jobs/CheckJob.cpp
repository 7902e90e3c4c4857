/*
 * Checks the input files and writes one report, in up to two passes over them. The first pass
 * hands each file's report on as it comes and keeps only the hashes of its records; the second,
 * made only when some hash repeats, finds the records and their places.
 */
#include "CheckJob.h"

#include "JobBasics.h"

#include <algorithm>
#include <memory>
#include <ostream>
#include <span>
#include <stdexcept>

namespace orvalo {

int RunCheckJob(const CheckJob& job, std::ostream& out, std::ostream& err,
                const CheckControl& control) {
    const bool fromStream =
        control.dashIsStandardInput &&
        std::find(job.inputs.begin(), job.inputs.end(), StandardStream) != job.inputs.end();
    std::unique_ptr<CheckReport> report;
    // Standard input cannot be read again for the places of its repeats.
    const bool repeats = job.repeats && !fromStream;
    try {
        report = MakeCheckReport(job.report, out, job.inputs.size());
        std::vector<RecordHashes> hashes; // of each file
        CheckFilesInOrder(
            job.inputs, job.inputType, ListedProblems(job.report),
            JobCount(job.jobs, job.inputs.size(), ReadingDescriptors,
                     CheckMemory(job.inputs, ListedProblems(job.report), repeats)),
            [&](FileReport& file) {
                // Each call adds one entry, so the size is the file's number, and calls must come
                // in the order of the inputs: the third file makes it 3 and takes shownNames[2].
                hashes.push_back(std::move(file.recordHashes));
                if (hashes.size() <= job.shownNames.size())
                    file.path = job.shownNames[hashes.size() - 1];
                report->File(file);
            },
            repeats, control);
        if (control.Stopped())
            throw CheckStopped();
        if (repeats) {
            const std::vector<std::uint64_t> repeated = RepeatedHashes(hashes);
            // Frees the first pass's hashes before the files are read again.
            hashes = {};
            RepeatedRecords found = repeated.empty()
                                        ? RepeatedRecords{}
                                        : FindRepeatedRecords(job.inputs, job.inputType, repeated,
                                                              ListedProblems(job.report), control);
            // Numbers are hidden only after the search, so records are matched by their real
            // bytes.
            NumberHider hider(job.privacy);
            for (RepeatedRecord& record : found.listed)
                hider.Apply(std::span<std::uint8_t, RecordSize>(
                    reinterpret_cast<std::uint8_t*>(record.bytes.data()), RecordSize));
            // Places name files by index, so the shown names serve only when there is one for each
            // input.
            report->Repeats(found, job.shownNames.size() == job.inputs.size() ? job.shownNames
                                                                              : job.inputs);
        }
        report->Finish();
    } catch (const std::runtime_error& error) {
        err << "orvalo: " << error.what() << '\n';
        return ExitFailure;
    }
    out.flush();
    // Repeated records alone also make this 1.
    return report->Totals().ExitStatus();
}

} // namespace orvalo
