#include "Conversion.h"

#include "OverlappedWriter.h"
#include "RecordLines.h"
#include "StagedFile.h"
#include "Translate.h"
#include "UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace orvalo {

namespace {

constexpr std::size_t BlocksPerRead = 256;
constexpr std::size_t FlushThreshold = std::size_t{4} << 20;

std::string Reason(const std::string& what, const std::string& path, int error) {
    return what + " \"" + path + "\": " + std::strerror(error);
}

// Whole blocks the input still holds past `position`, at most `limit`; the trailing part
// shorter than a block is never asked for.
long long WholeBlocksAhead(int fd, std::int64_t position, std::size_t limit) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return -1;
    const std::int64_t ahead =
        (static_cast<std::int64_t>(info.st_size) - position) / static_cast<std::int64_t>(BlockSize);
    return std::clamp<std::int64_t>(ahead, 0, static_cast<std::int64_t>(limit));
}

class Run {
public:
    Run(const ConversionSettings& settings, const ConversionHooks& hooks)
        : settings_(settings)
        , hooks_(hooks)
        , separator_(reinterpret_cast<const std::uint8_t*>(settings.separator.data()),
                     settings.separator.size())
        , outputs_{ByteBuffer(FlushThreshold + BlockSize * 4),
                   ByteBuffer(FlushThreshold + BlockSize * 4)}
        , hider_(IsTextMode(settings.mode) ? settings.privacy : NumberPrivacy{}) {}

    ConversionResult Execute() {
        Report(0);
        // Every check of the input comes before the output is opened (and emptied).
        std::string failure;
        platform::UniqueFd ownInput;
        int input = settings_.inputFd;
        if (input < 0) {
            ownInput = platform::OpenRegularFile(settings_.inputPath, failure);
            if (!ownInput.IsOpen())
                return Fail(std::move(failure));
            input = ownInput.Get();
        }
        if (IsOutputTheInput(input))
            return Fail("the output \"" + settings_.outputPath + "\" is the input file");
        platform::UniqueFd ownOutput;
        platform::StagedFile staged;
        int output = settings_.outputFd;
        if (output < 0 && settings_.stageOutput && IsFileOutput()) {
            const std::filesystem::path target = platform::FollowLinks(settings_.outputPath);
            if (!MayReplace(target))
                return Fail(Reason("cannot write output", settings_.outputPath, errno));
            staged = StageOutput(target);
            if (!staged.IsOpen())
                return Fail(Reason("cannot create output", settings_.outputPath, errno));
            output = staged.Get();
        } else if (output < 0) {
            ownOutput = platform::UniqueFd(::open(settings_.outputPath.c_str(),
                                                  O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
            if (!ownOutput.IsOpen())
                return Fail(Reason("cannot create output", settings_.outputPath, errno));
            output = ownOutput.Get();
        }

        if (settings_.format == RecordFormat::Csv)
            WriteCsvHeader(Out());
        OverlappedWriter writer(output, settings_.overlapWrites);
        writer_ = &writer;
        if (!ConvertBlocks(input))
            return std::move(result_);
        if (!Flush())
            return std::move(result_);
        if (!writer.Finish())
            return Fail(Reason("cannot write output", settings_.outputPath, errno));
        if (settings_.keepStagedOutput && staged.IsOpen()) {
            ConversionResult done{true, {}, records_};
            done.staged = std::move(staged);
            return done;
        }
        if (!ownOutput.Close() || (staged.IsOpen() && !staged.Commit(settings_.replaceOutput)))
            return Fail(Reason("cannot close output", settings_.outputPath, errno));
        return {true, {}, records_};
    }

private:
    // Decided by file identity, before the output is opened, so no spelling, link or hard link
    // of the input gets it emptied.
    bool IsOutputTheInput(int input) const {
        struct stat in {};
        struct stat out {};
        const bool outputExists = settings_.outputFd >= 0
                                      ? ::fstat(settings_.outputFd, &out) == 0
                                      : ::stat(settings_.outputPath.c_str(), &out) == 0;
        // A pipe is never a file of its own: only regular files can be the same.
        return ::fstat(input, &in) == 0 && outputExists && S_ISREG(in.st_mode) &&
               in.st_dev == out.st_dev && in.st_ino == out.st_ino;
    }

    // The output is, or will be, a regular file (not a device or a FIFO).
    bool IsFileOutput() const {
        struct stat info {};
        return ::stat(settings_.outputPath.c_str(), &info) != 0 || S_ISREG(info.st_mode);
    }

    // An existing output is replaced only where it could have been opened for writing: the
    // staged file would otherwise be renamed over a file protected against writing.
    static bool MayReplace(const std::filesystem::path& target) {
        return ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0 || errno == ENOENT;
    }

    // A file for the output beside `target`, the file the output's name leads to, with that
    // file's permissions when it exists.
    static platform::StagedFile StageOutput(const std::filesystem::path& target) {
        struct stat existing {};
        const bool exists = ::stat(target.c_str(), &existing) == 0;
        platform::StagedFile staged(target, 0666);
        if (staged.IsOpen() && exists && ::fchmod(staged.Get(), existing.st_mode & 07777) != 0) {
            const int error = errno;
            staged.Discard();
            errno = error;
        }
        return staged;
    }

    bool ConvertBlocks(int input) {
        // Two read buffers in turn: blocks passed through are written from one while the next
        // read fills the other.
        const std::unique_ptr<std::uint8_t[]> buffers[2] = {
            std::make_unique_for_overwrite<std::uint8_t[]>(BlocksPerRead * BlockSize),
            std::make_unique_for_overwrite<std::uint8_t[]>(BlocksPerRead * BlockSize)};
        // Whatever way this returns, no write from these buffers is still going on after.
        struct Drain {
            OverlappedWriter& writer;
            ~Drain() { writer.Finish(); }
        } drain{*writer_};
        int turn = 0;
        struct stat info {};
        // A stream (a pipe, a terminal) has no size to count whole blocks by: it is read until
        // it ends, and a trailing part shorter than a block is dropped there.
        const bool stream = ::fstat(input, &info) == 0 && !S_ISREG(info.st_mode);
        std::int64_t position = 0;
        std::int64_t converted = 0;
        for (;;) {
            const long long wanted = stream ? static_cast<long long>(BlocksPerRead)
                                            : WholeBlocksAhead(input, position, BlocksPerRead);
            if (wanted < 0)
                return Abort(Reason("cannot read input", settings_.inputPath, errno));
            if (wanted == 0)
                return true;
            const std::size_t bytesWanted = static_cast<std::size_t>(wanted) * BlockSize;
            const auto& buffer = buffers[turn];
            turn ^= 1;
            const long long got = platform::ReadFully(input, buffer.get(), bytesWanted);
            if (got < 0)
                return Abort(Reason("cannot read input", settings_.inputPath, errno));
            position += got;
            if (hooks_.advanced)
                hooks_.advanced(got - got % static_cast<long long>(BlockSize));
            const std::size_t blocks = static_cast<std::size_t>(got) / BlockSize;
            // The whole read at once, in long vector runs.
            TranslateBlocks(buffer.get(), blocks, settings_.mode);
            hider_.ApplyToBlocks(buffer.get(), blocks);
            bool stopped = false;
            std::size_t done = 0;
            while (done < blocks && !stopped) {
                ConvertBlock(converted, CallRecordBlock{std::span<std::uint8_t, BlockSize>(
                                            buffer.get() + done * BlockSize, BlockSize)});
                ++done;
                if (Out().Size() >= FlushThreshold && !Flush())
                    return false;
                Report(ProgressPercent(++converted, settings_.blockCount));
                stopped =
                    hooks_.running != nullptr && !hooks_.running->load(std::memory_order_acquire);
            }
            if (PassesBlocksThrough() && !Write({buffer.get(), done * BlockSize}))
                return false;
            if (stopped || static_cast<std::size_t>(got) < bytesWanted)
                return true; // stopped, or the file shrank while it was read
        }
    }

    // Plain lines with no separator: the output is the translated blocks themselves, written
    // straight from the read buffer. Rows (CSV, JSON Lines) are never shaped by the separator.
    [[nodiscard]] bool PassesBlocksThrough() const {
        return settings_.format == RecordFormat::Lines && separator_.empty() &&
               !settings_.formatted;
    }

    // Formats one block, translated already.
    void ConvertBlock(std::int64_t index, CallRecordBlock block) {
        if (settings_.format != RecordFormat::Lines) {
            for (std::size_t r = 0; r < RecordsPerBlock; ++r) {
                PassGate();
                if (settings_.format == RecordFormat::Csv) {
                    records_ +=
                        WriteCsvRecord(Out(), index + 1, static_cast<int>(r) + 1, block.Record(r))
                            ? 1
                            : 0;
                    continue;
                }
                if (const auto fields = FormattedFields(block.Record(r))) {
                    WriteJsonLine(Out(), index + 1, static_cast<int>(r) + 1, *fields);
                    ++records_;
                }
            }
            return;
        }
        if (!settings_.formatted || PassesBlocksThrough()) {
            records_ += static_cast<std::int64_t>(RecordsPerBlock);
        } else {
            // Formatted lines leave out the records marked "F", as the rows do.
            for (std::size_t r = 0; r < RecordsPerBlock; ++r)
                records_ += block.Record(r).bytes[0] != 'F' ? 1 : 0;
        }
        if (PassesBlocksThrough()) {
            for (std::size_t r = 0; r < RecordsPerBlock; ++r)
                PassGate();
            return;
        }
        if (separator_.empty())
            Out().Append(block.Header());
        for (std::size_t r = 0; r < RecordsPerBlock; ++r) {
            PassGate();
            if (settings_.formatted)
                WriteFormattedRecord(Out(), block.Record(r), separator_);
            else
                WritePlainRecord(Out(), block.Record(r), separator_);
        }
    }

    void PassGate() const {
        if (hooks_.pauseGate != nullptr)
            hooks_.pauseGate->Pass();
    }

    // Hands `bytes` to the writer; they must stay as they are until the next hand-over.
    bool Write(std::span<const std::uint8_t> bytes) {
        if (!writer_->Write(bytes))
            return Abort(Reason("cannot write output", settings_.outputPath, errno));
        return true;
    }

    // The buffer being filled goes to the writer; the other one, written by now, is filled next.
    bool Flush() {
        if (!Write(Out().View()))
            return false;
        current_ ^= 1;
        Out().Clear();
        return true;
    }

    ByteBuffer& Out() { return outputs_[current_]; }

    void Report(int percent) {
        if (percent == lastPercent_)
            return;
        lastPercent_ = percent;
        if (hooks_.progress)
            hooks_.progress(percent);
    }

    // Ends the run at this point with a failure.
    bool Abort(std::string reason) {
        result_ = {false, std::move(reason)};
        return false;
    }
    ConversionResult Fail(std::string reason) { return {false, std::move(reason)}; }

    const ConversionSettings& settings_;
    const ConversionHooks& hooks_;
    const Separator separator_;
    ByteBuffer outputs_[2];
    NumberHider hider_;
    int current_ = 0;
    OverlappedWriter* writer_ = nullptr;
    ConversionResult result_;
    int lastPercent_ = -1;
    std::int64_t records_ = 0;
};

} // namespace

int ProgressPercent(std::int64_t converted, std::int64_t blockCount) {
    if (converted <= 0)
        return 0;
    if (blockCount <= 0 || converted >= blockCount)
        return 100;
    // converted < blockCount here, so converted × 100 stays far inside 64 bits for any file.
    return static_cast<int>(converted * 100 / blockCount);
}

void SetTextOutput(ConversionSettings& settings, RecordFormat format, const std::string& separator,
                   bool formatted, const NumberPrivacy& privacy) {
    if (!IsTextMode(settings.mode))
        return;
    settings.format = format;
    settings.separator = separator;
    settings.formatted = formatted;
    settings.privacy = privacy;
}

ConversionResult RunConversion(const ConversionSettings& settings, const ConversionHooks& hooks) {
    return Run(settings, hooks).Execute();
}

} // namespace orvalo
