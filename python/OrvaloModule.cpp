// The Python extension `orvalo._orvalo`: call records read, decoded and checked by the
// call-record library itself, so that Python sees exactly what the converter writes. The
// Python package around it (orvalo/__init__.py) holds the documented functions.

#include "CallRecords.h"
#include "CheckJob.h"
#include "DataFiles.h"
#include "NumberPrivacy.h"
#include "RecordColumns.h"
#include "RecordRows.h"
#include "RecordTable.h"
#include "UniqueFd.h"

#include <Python.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <exception>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace py = pybind11;

namespace {

using namespace orvalo;

constexpr std::size_t BlocksPerRead = 256;

// The column names, in the order of the converter's CSV, then the offset and the problems.
const char* const FieldNames[FieldCount] = {"f1", "f2", "f3",  "f4",  "f5",  "f6",  "f7",
                                            "f8", "f9", "f10", "f11", "f12", "f13", "f14"};

// The EBCDIC table a call reads through, loaded from a folder once and kept by every reader
// that started with it: loading another never changes what a reader in hand decodes with.
struct Tables {
    std::shared_ptr<const TranslationTable> ebcdicToAscii;
};

// What every reading function is given.
struct ReadOptions {
    std::shared_ptr<const TranslationTable> ebcdic; // null: the records are ASCII
    bool skipped = false;
    NumberPrivacy privacy;
};

bool IsEbcdic(const std::string& inputType) {
    if (inputType == "ebcdic")
        return true;
    if (inputType == "ascii")
        return false;
    throw py::value_error("input_type takes \"ebcdic\" or \"ascii\", not \"" + inputType + "\"");
}

// The table for `inputType`: EBCDIC needs `tables`.
std::shared_ptr<const TranslationTable> TableFor(const std::string& inputType,
                                                 const std::optional<Tables>& tables) {
    if (!IsEbcdic(inputType))
        return nullptr;
    if (!tables || tables->ebcdicToAscii == nullptr)
        throw py::value_error("EBCDIC records need the translation tables");
    return tables->ebcdicToAscii;
}

// A path as Python shows it (its repr, bytes that are not UTF-8 as escapes), for messages.
std::string Shown(const std::string& path) {
    const py::object text = py::reinterpret_steal<py::object>(
        PyUnicode_DecodeFSDefaultAndSize(path.data(), static_cast<Py_ssize_t>(path.size())));
    if (!text)
        throw py::error_already_set();
    return py::repr(text).cast<std::string>();
}

// Runs `work` without the GIL. The GIL is taken back here, not in a destructor: a daemon thread
// that finds the interpreter ending is unwound from within that call, which a destructor (being
// noexcept) would turn into an abort of the whole program.
template <typename Work>
void WithoutGil(Work&& work) {
    std::exception_ptr failure;
    PyThreadState* const state = PyEval_SaveThread();
    try {
        work();
    } catch (...) {
        failure = std::current_exception();
    }
    PyEval_RestoreThread(state);
    if (failure)
        std::rethrow_exception(failure);
}

// Raises KeyboardInterrupt (or what a signal handler raised) when a signal came.
void CheckSignals() {
    if (PyErr_CheckSignals() != 0)
        throw py::error_already_set();
}

// Raises the OSError subclass Python has for `error` (FileNotFoundError, PermissionError…).
[[noreturn]] void RaiseOsError(int error, const std::string& path) {
    errno = error;
    PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
    throw py::error_already_set();
}

NumberPrivacy PrivacyFrom(const std::optional<long long>& maskNumbers,
                          const std::optional<std::string>& keyFile) {
    if (maskNumbers && keyFile)
        throw py::value_error("mask_numbers and pseudonymize exclude each other");
    if (maskNumbers) {
        if (*maskNumbers < 0)
            throw py::value_error("mask_numbers takes the number of digits to keep (0 or more)");
        return NumberPrivacy::Mask(static_cast<std::size_t>(*maskNumbers));
    }
    if (keyFile) {
        try {
            return NumberPrivacy::Tokenize(ReadKeyFile(*keyFile));
        } catch (const KeyFileError& error) {
            if (error.Error() == ENOENT || error.Error() == EACCES || error.Error() == EPERM)
                RaiseOsError(error.Error(), *keyFile);
            throw py::value_error(error.what());
        }
    }
    return {};
}

ReadOptions OptionsFrom(const std::string& inputType, const std::optional<Tables>& tables,
                        bool skipped, const std::optional<long long>& maskNumbers,
                        const std::optional<std::string>& keyFile) {
    return {TableFor(inputType, tables), skipped, PrivacyFrom(maskNumbers, keyFile)};
}

// Opens a regular file for reading, or raises what Python raises for it.
platform::UniqueFd OpenInput(const std::string& path) {
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.IsOpen())
        RaiseOsError(errno, path);
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0)
        RaiseOsError(errno, path);
    if (!S_ISREG(info.st_mode))
        throw py::value_error(Shown(path) + " is not a regular file");
    return fd;
}

// A field as Python text: the bytes are code page 1251, as the CSV output takes them.
py::str Text(std::string_view bytes) {
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) > 0x7F) {
            const std::string utf8 = Utf8FromCp1251(bytes);
            return {utf8.data(), utf8.size()};
        }
    }
    return {bytes.data(), bytes.size()};
}

// Short fields repeat endlessly: each column's Python strings of up to 7 bytes are made once
// and shared, up to a number of different values past which a column is taken to be of
// numbers that rarely repeat.
class TextCache {
public:
    py::object Get(std::string_view bytes) {
        if (bytes.size() > 7 || full_)
            return Text(bytes);
        std::uint64_t key = bytes.size(); // ends in the top byte: texts of any length differ
        for (const char c : bytes)
            key = key << 8 | static_cast<unsigned char>(c);
        const auto [at, fresh] = cache_.try_emplace(key);
        if (fresh) {
            at->second = Text(bytes);
            full_ = cache_.size() >= MostValues;
        }
        return at->second;
    }

private:
    static constexpr std::size_t MostValues = std::size_t{1} << 16;
    std::unordered_map<std::uint64_t, py::object> cache_;
    bool full_ = false;
};

py::list Reasons(const std::vector<std::string>& reasons) {
    py::list list;
    for (const std::string& reason : reasons)
        list.append(py::str(reason));
    return list;
}

// A record decoded, with its problems' reasons.
struct DecodedRow {
    TableRow row;
    std::vector<std::string> reasons;
};

// Decodes the records of whole blocks into `rows`: every slot with `skipped`, else those the
// converter's CSV holds. `firstSlot` is the slot number of the first record given. Needs no
// Python, so it runs without the GIL.
void DecodeBlocks(const std::uint8_t* blocks, std::size_t count, std::int64_t firstSlot,
                  const ReadOptions& options, NumberHider& hider, std::vector<DecodedRow>& rows) {
    rows.clear();
    for (std::size_t b = 0; b < count; ++b) {
        for (std::size_t r = 0; r < RecordsPerBlock; ++r) {
            const std::span<const std::uint8_t, RecordSize> raw(
                blocks + b * BlockSize + BlockHeaderSize + r * RecordSize, RecordSize);
            const std::int64_t slot =
                firstSlot + static_cast<std::int64_t>(b * RecordsPerBlock + r);
            DecodedRow decoded;
            decoded.row = DecodeRow(slot, raw, options.ebcdic.get(), &hider, &decoded.reasons);
            if (decoded.row.leftOut && !options.skipped)
                continue;
            rows.push_back(std::move(decoded));
        }
    }
}

// Reads the whole blocks of a file from block `first`, up to `most` of them (-1: all), a read
// at a time: `work(blocks, count, firstBlock)` on each without the GIL, then `take()` with it,
// and a signal raises. A read is a few milliseconds of work, so Ctrl+C is felt at once.
template <typename Work, typename Take>
void ReadRuns(const std::string& path, std::int64_t first, std::int64_t most, Work&& work,
              Take&& take) {
    const platform::UniqueFd fd = OpenInput(path);
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(BlocksPerRead * BlockSize);
    for (std::int64_t block = first; most < 0 || block < first + most;) {
        std::size_t wanted = BlocksPerRead;
        if (most >= 0)
            wanted = static_cast<std::size_t>(
                std::min<std::int64_t>(static_cast<std::int64_t>(wanted), first + most - block));
        long long got = 0;
        int error = 0;
        WithoutGil([&] {
            got = platform::ReadFullyAt(fd.Get(), buffer.get(), wanted * BlockSize,
                                        block * static_cast<std::int64_t>(BlockSize));
            error = errno;
            if (got >= 0)
                work(buffer.get(), static_cast<std::size_t>(got) / BlockSize, block);
        });
        if (got < 0)
            RaiseOsError(error, path);
        take();
        CheckSignals();
        const std::size_t whole = static_cast<std::size_t>(got) / BlockSize;
        block += static_cast<std::int64_t>(whole);
        if (whole < wanted)
            break;
    }
}

// The records of the runs of ReadRuns decoded without the GIL, `take(rows)` for each run.
template <typename Take>
void ReadRows(const std::string& path, std::int64_t first, std::int64_t most,
              const ReadOptions& options, NumberHider& hider, Take&& take) {
    std::vector<DecodedRow> rows;
    ReadRuns(
        path, first, most,
        [&](const std::uint8_t* blocks, std::size_t count, std::int64_t block) {
            DecodeBlocks(blocks, count, block * static_cast<std::int64_t>(RecordsPerBlock), options,
                         hider, rows);
        },
        [&] { take(rows); });
}

py::dict RecordDict(const TableRow& row, const std::vector<std::string>& reasons,
                    TextCache& cache) {
    py::dict record;
    record["block"] = row.Block();
    record["record"] = row.Record();
    record["offset"] = row.Offset();
    for (std::size_t f = 0; f < FieldCount; ++f)
        record[FieldNames[f]] = cache.Get(row.fields[f]);
    record["problems"] = Reasons(reasons);
    return record;
}

// `orvalo.read`: records one at a time, a read of blocks held at once.
class RecordReader {
public:
    RecordReader(std::string path, ReadOptions options)
        : path_(std::move(path))
        , options_(std::move(options))
        , hider_(std::make_unique<NumberHider>(options_.privacy))
        , buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(BlocksPerRead * BlockSize))
        , fd_(OpenInput(path_)) {}

    py::dict Next() {
        for (;;) {
            while (slot_ < slots_) {
                const std::size_t at = static_cast<std::size_t>(slot_++);
                const std::size_t b = at / RecordsPerBlock;
                const std::size_t r = at % RecordsPerBlock;
                const std::span<const std::uint8_t, RecordSize> raw(
                    buffer_.get() + b * BlockSize + BlockHeaderSize + r * RecordSize, RecordSize);
                std::vector<std::string> reasons;
                const TableRow row =
                    DecodeRow(firstBlock_ * static_cast<std::int64_t>(RecordsPerBlock) +
                                  static_cast<std::int64_t>(at),
                              raw, options_.ebcdic.get(), hider_.get(), &reasons);
                if (row.leftOut && !options_.skipped)
                    continue;
                return RecordDict(row, reasons, cache_);
            }
            if (ended_)
                throw py::stop_iteration();
            firstBlock_ = nextBlock_;
            long long got = 0;
            int error = 0;
            WithoutGil([&] {
                got = platform::ReadFully(fd_.Get(), buffer_.get(), BlocksPerRead * BlockSize);
                error = errno;
            });
            if (got < 0)
                RaiseOsError(error, path_);
            const std::size_t whole = static_cast<std::size_t>(got) / BlockSize;
            ended_ = whole < BlocksPerRead;
            nextBlock_ += static_cast<std::int64_t>(whole);
            slot_ = 0;
            slots_ = static_cast<std::int64_t>(whole * RecordsPerBlock);
        }
    }

private:
    std::string path_;
    ReadOptions options_;
    std::unique_ptr<NumberHider> hider_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    platform::UniqueFd fd_;
    TextCache cache_;
    std::int64_t firstBlock_ = 0;
    std::int64_t nextBlock_ = 0;
    std::int64_t slot_ = 0;
    std::int64_t slots_ = 0;
    bool ended_ = false;
};

// A column of Python objects, owned here until it becomes a NumPy object array.
class ObjectColumn {
public:
    ObjectColumn() = default;
    ObjectColumn(const ObjectColumn&) = delete;
    ObjectColumn& operator=(const ObjectColumn&) = delete;
    ~ObjectColumn() {
        for (PyObject* object : objects_)
            Py_DECREF(object);
    }

    void Reserve(std::size_t count) { objects_.reserve(count); }
    void Add(py::object object) { objects_.push_back(object.release().ptr()); }

    // The objects as an array; the column is empty after.
    py::array Take() {
        py::array array(py::dtype("O"), static_cast<py::ssize_t>(objects_.size()));
        auto** slots = static_cast<PyObject**>(array.mutable_data());
        for (std::size_t i = 0; i < objects_.size(); ++i) {
            Py_XDECREF(slots[i]); // None, or nothing, as NumPy made it
            slots[i] = objects_[i];
        }
        objects_.clear();
        return array;
    }

private:
    std::vector<PyObject*> objects_;
};

// The columns of a frame, filled a record at a time.
class Columns {
public:
    explicit Columns(std::size_t expected) {
        for (std::vector<std::int64_t>* numbers : {&blocks_, &records_, &offsets_})
            numbers->reserve(expected);
        for (ObjectColumn& field : fields_)
            field.Reserve(expected);
        problems_.Reserve(expected);
    }

    void Add(const TableRow& row, const std::vector<std::string>& reasons) {
        blocks_.push_back(row.Block());
        records_.push_back(row.Record());
        offsets_.push_back(row.Offset());
        for (std::size_t f = 0; f < FieldCount; ++f)
            fields_[f].Add(caches_[f].Get(row.fields[f]));
        problems_.Add(Reasons(reasons));
    }

    py::dict Take() {
        py::dict columns;
        const auto numbers = [](const std::vector<std::int64_t>& values) {
            return py::array_t<std::int64_t>(static_cast<py::ssize_t>(values.size()),
                                             values.data());
        };
        columns["block"] = numbers(blocks_);
        columns["record"] = numbers(records_);
        columns["offset"] = numbers(offsets_);
        for (std::size_t f = 0; f < FieldCount; ++f)
            columns[FieldNames[f]] = fields_[f].Take();
        columns["problems"] = problems_.Take();
        return columns;
    }

private:
    std::vector<std::int64_t> blocks_, records_, offsets_;
    std::array<ObjectColumn, FieldCount> fields_;
    ObjectColumn problems_;
    std::array<TextCache, FieldCount> caches_;
};

Tables LoadTables(const std::vector<std::string>& folders) {
    std::vector<std::filesystem::path> paths(folders.begin(), folders.end());
    const std::filesystem::path folder = FindDataFolder(paths, EbcdicToAsciiFileName);
    // The search answers the current folder when none holds them: that is no answer here.
    std::error_code error;
    if (!std::filesystem::is_regular_file(
            folder.empty() ? std::filesystem::path(EbcdicToAsciiFileName)
                           : folder / EbcdicToAsciiFileName,
            error) ||
        std::find(paths.begin(), paths.end(), folder) == paths.end()) {
        std::string names;
        for (const std::string& given : folders)
            names += (names.empty() ? "" : ", ") + Shown(given.empty() ? "." : given);
        throw py::value_error(std::string("translation table: no ") + EbcdicToAsciiFileName +
                              " in " + names);
    }
    try {
        return {std::make_shared<const TranslationTable>(
            ReadTranslationTable(folder, EbcdicToAsciiFileName))};
    } catch (const FileError& error) {
        throw py::value_error(std::string("translation table: ") + error.what());
    }
}

py::dict ReadColumns(const std::string& path, const std::string& inputType,
                     std::optional<Tables> tables, bool skipped,
                     std::optional<long long> maskNumbers, std::optional<std::string> keyFile,
                     std::int64_t firstBlock, std::int64_t blockCount) {
    const ReadOptions options = OptionsFrom(inputType, tables, skipped, maskNumbers, keyFile);
    if (firstBlock < 0)
        throw py::value_error("first_block cannot be negative");
    NumberHider hider(options.privacy);
    struct stat info {};
    std::int64_t blocks = ::stat(path.c_str(), &info) == 0
                              ? info.st_size / static_cast<std::int64_t>(BlockSize) - firstBlock
                              : 0;
    if (blockCount >= 0)
        blocks = std::min(blocks, blockCount);
    Columns columns(static_cast<std::size_t>(std::max<std::int64_t>(blocks, 0)) * RecordsPerBlock);
    ReadRows(path, firstBlock, blockCount, options, hider,
             [&](const std::vector<DecodedRow>& rows) {
                 for (const DecodedRow& decoded : rows)
                     columns.Add(decoded.row, decoded.reasons);
             });
    return columns.Take();
}

// A vector handed to NumPy as an array without a copy: the array owns it from then on.
template <typename Values>
py::array Owned(Values&& values, py::dtype dtype) {
    using Held = std::decay_t<Values>;
    auto* held = new Held(std::move(values));
    const py::capsule owner(held, [](void* pointer) { delete static_cast<Held*>(pointer); });
    return py::array(dtype, {static_cast<py::ssize_t>(held->size())}, {}, held->data(), owner);
}

// Category texts made between two looks for signals.
constexpr std::size_t TextsPerRun = std::size_t{1} << 16;

// A text with each NUL byte shown as "␀" (U+2400): pandas cuts texts at a NUL where it joins
// categories (as Dask does) or turns them into str, which would merge different texts.
std::string WithNulShown(std::string text) {
    static constexpr std::string_view Shown = "\u2400";
    for (std::size_t at = text.find('\0'); at != std::string::npos;
         at = text.find('\0', at + Shown.size()))
        text.replace(at, 1, Shown);
    return text;
}

// A column of categories as (codes, texts): the codes in the narrowest integer pandas gives
// codes of that many categories, the texts an array of Python strings, each distinct text one.
py::tuple Categories(CategoryColumn& column) {
    const std::size_t count = column.Count();
    py::array array = column.CodeBytes() == 1
                          ? Owned(std::move(column.Codes8()), py::dtype::of<std::int8_t>())
                      : column.CodeBytes() == 2
                          ? Owned(std::move(column.Codes16()), py::dtype::of<std::int16_t>())
                          : Owned(std::move(column.Codes32()), py::dtype::of<std::int32_t>());
    py::array texts(py::dtype("O"), static_cast<py::ssize_t>(count));
    auto** slots = static_cast<PyObject**>(texts.mutable_data());
    std::string converted;
    for (std::size_t i = 0; i < count; ++i) {
        // Millions of texts take seconds: other threads run and signals are felt between runs.
        if (i % TextsPerRun == TextsPerRun - 1) {
            WithoutGil([] {});
            CheckSignals();
        }
        std::optional<std::string_view> text = column.CategoryAsIs(i);
        if (!text || text->find('\0') != std::string_view::npos) {
            converted = WithNulShown(text ? std::string(*text) : column.Category(i));
            text = converted;
        }
        PyObject* made = PyUnicode_DecodeUTF8(text->data(), static_cast<Py_ssize_t>(text->size()),
                                              "surrogateescape");
        if (made == nullptr)
            throw py::error_already_set();
        Py_XDECREF(slots[i]); // None, as NumPy made it
        slots[i] = made;
    }
    column.Release();
    return py::make_tuple(array, texts);
}

// `read_typed`: the chosen columns of the records of whole blocks from block `firstBlock`, up
// to `blockCount` (-1: all), built in C++ without the GIL, a read at a time, signals looked for
// between reads.
py::dict ReadTyped(const std::string& path, const std::string& inputType,
                   std::optional<Tables> tables, bool skipped, std::optional<long long> maskNumbers,
                   std::optional<std::string> keyFile, std::int64_t firstBlock,
                   std::int64_t blockCount, const std::vector<std::string>& columns,
                   std::optional<int> year) {
    const ReadOptions options = OptionsFrom(inputType, tables, skipped, maskNumbers, keyFile);
    if (firstBlock < 0)
        throw py::value_error("first_block cannot be negative");
    ColumnChoice choice;
    const auto& names = TypedColumnNames();
    for (const std::string& name : columns) {
        const auto at = std::find(names.begin(), names.end(), name);
        if (at == names.end())
            throw py::value_error("no column \"" + name + "\"");
        choice.wanted.set(static_cast<std::size_t>(at - names.begin()));
    }
    if (!year && (choice.Wants(TypedColumn::Date) || choice.Wants(TypedColumn::Start)))
        throw py::value_error("the columns date and start need year=: the fields carry none");
    choice.year = year;
    choice.skipped = skipped;
    choice.ebcdic = options.ebcdic.get();
    choice.privacy = options.privacy;
    RecordColumnsBuilder builder(choice);
    // Room for every slot the file holds, so that no column is copied as it grows; only a hint.
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
        std::int64_t blocks = std::max<std::int64_t>(0, status.st_size / BlockSize - firstBlock);
        if (blockCount >= 0)
            blocks = std::min(blocks, blockCount);
        builder.Reserve(static_cast<std::size_t>(blocks) * RecordsPerBlock);
    }
    ReadRuns(
        path, firstBlock, blockCount,
        [&](const std::uint8_t* blocks, std::size_t count, std::int64_t block) {
            builder.AddBlocks(blocks, count, block * static_cast<std::int64_t>(RecordsPerBlock));
        },
        [] {});
    WithoutGil([&] {
        for (CategoryColumn& column : builder.fields)
            column.Seal();
        builder.problems.Seal();
    });
    py::dict result;
    const auto integers = [&](TypedColumn column, auto& values) {
        using T = typename std::decay_t<decltype(values)>::value_type;
        if (choice.Wants(column))
            result[py::str(std::string(names[static_cast<std::size_t>(column)]))] =
                Owned(std::move(values), py::dtype::of<T>());
    };
    integers(TypedColumn::Block, builder.blocks);
    integers(TypedColumn::Record, builder.records);
    integers(TypedColumn::Offset, builder.offsets);
    for (std::size_t f = 0; f < FieldCount; ++f) {
        if (choice.wanted.test(static_cast<std::size_t>(TypedColumn::FirstField) + f))
            result[FieldNames[f]] = Categories(builder.fields[f]);
    }
    if (choice.Wants(TypedColumn::Problems))
        result["problems"] = Categories(builder.problems);
    if (choice.Wants(TypedColumn::Damaged))
        result["damaged"] = Owned(std::move(builder.damaged), py::dtype("bool"));
    const auto nanoseconds = [&](TypedColumn column, ColumnVector<std::int64_t>& values,
                                 const char* dtype) {
        if (choice.Wants(column))
            result[py::str(std::string(names[static_cast<std::size_t>(column)]))] =
                Owned(std::move(values), py::dtype(dtype));
    };
    nanoseconds(TypedColumn::F6Time, builder.f6Time, "timedelta64[ns]");
    nanoseconds(TypedColumn::F7Time, builder.f7Time, "timedelta64[ns]");
    nanoseconds(TypedColumn::Date, builder.dates, "datetime64[ns]");
    nanoseconds(TypedColumn::Start, builder.starts, "datetime64[ns]");
    result["rows"] = builder.Rows();
    return result;
}

py::list DecodeBytes(py::bytes data, const std::string& inputType, std::optional<Tables> tables,
                     bool skipped, std::optional<long long> maskNumbers,
                     std::optional<std::string> keyFile) {
    const ReadOptions options = OptionsFrom(inputType, tables, skipped, maskNumbers, keyFile);
    const std::string_view bytes = data;
    if (bytes.size() % BlockSize != 0)
        throw py::value_error("decode_blocks takes whole blocks of 2048 bytes; " +
                              std::to_string(bytes.size()) + " bytes are " +
                              std::to_string(bytes.size() / BlockSize) + " blocks and " +
                              std::to_string(bytes.size() % BlockSize) + " bytes");
    NumberHider hider(options.privacy);
    TextCache cache;
    py::list records;
    std::vector<DecodedRow> rows;
    const auto* blocks = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t count = bytes.size() / BlockSize;
    for (std::size_t first = 0; first < count; first += BlocksPerRead) {
        // `data` holds the bytes, which nothing can change.
        WithoutGil([&] {
            DecodeBlocks(blocks + first * BlockSize, std::min(BlocksPerRead, count - first),
                         static_cast<std::int64_t>(first * RecordsPerBlock), options, hider, rows);
        });
        for (const DecodedRow& decoded : rows)
            records.append(RecordDict(decoded.row, decoded.reasons, cache));
        CheckSignals();
    }
    return records;
}

std::string CheckJson(const std::vector<std::string>& paths, const std::string& inputType,
                      std::optional<Tables> tables, bool duplicates,
                      std::optional<long long> maskNumbers, std::optional<std::string> keyFile) {
    CheckJob job;
    job.report = ReportFormat::Json;
    job.inputs = paths;
    job.inputType = IsEbcdic(inputType) ? AlcatelEbcdic : AlcatelAscii;
    job.repeats = duplicates;
    job.privacy = PrivacyFrom(maskNumbers, keyFile);
    const std::shared_ptr<const TranslationTable> table = TableFor(inputType, tables);
    if (paths.empty())
        throw py::value_error("check needs at least one file");
    for (const std::string& path : paths)
        (void)OpenInput(path); // what cannot be read is raised, not reported
    std::ostringstream out;
    std::ostringstream err;
    // The check runs on a thread of its own while this one, without the GIL, looks for signals
    // every 50 ms: Ctrl+C stops the check and raises.
    std::atomic<bool> stop{false};
    CheckControl control;
    control.ebcdicTable = table.get();
    control.dashIsStandardInput = false; // here a path is always a path
    control.stop = &stop;
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::thread check([&] {
        try {
            (void)RunCheckJob(job, out, err, control);
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    for (;;) {
        bool ended = false;
        WithoutGil([&] {
            ended = finished.wait_for(std::chrono::milliseconds(50)) == std::future_status::ready;
        });
        if (ended)
            break;
        if (PyErr_CheckSignals() != 0) {
            stop = true;
            WithoutGil([&] { check.join(); });
            throw py::error_already_set();
        }
    }
    check.join();
    finished.get();
    if (!err.str().empty())
        throw py::value_error(err.str().substr(0, err.str().find_last_not_of('\n') + 1));
    return out.str();
}

} // namespace

PYBIND11_MODULE(_orvalo, module) {
    module.doc() = "Call records decoded and checked by the converter's own library.";
    module.attr("BLOCK_SIZE") = BlockSize;
    module.attr("RECORD_SIZE") = RecordSize;
    module.attr("RECORDS_PER_BLOCK") = RecordsPerBlock;
    py::class_<Tables>(module, "Tables");
    module.def("load_tables", &LoadTables, py::arg("folders"),
               "The translation tables of the first of the folders that holds them.");
    py::class_<RecordReader>(module, "RecordReader")
        .def(py::init([](std::string path, const std::string& inputType,
                         std::optional<Tables> tables, bool skipped,
                         std::optional<long long> maskNumbers, std::optional<std::string> keyFile) {
                 return RecordReader(std::move(path),
                                     OptionsFrom(inputType, tables, skipped, maskNumbers, keyFile));
             }),
             py::arg("path"), py::arg("input_type"), py::arg("tables"), py::arg("skipped"),
             py::arg("mask_numbers"), py::arg("pseudonymize"))
        .def("__iter__", [](RecordReader& reader) -> RecordReader& { return reader; })
        .def("__next__", &RecordReader::Next);
    module.def("read_columns", &ReadColumns, py::arg("path"), py::arg("input_type"),
               py::arg("tables"), py::arg("skipped"), py::arg("mask_numbers"),
               py::arg("pseudonymize"), py::arg("first_block") = 0, py::arg("block_count") = -1);
    module.def("read_typed", &ReadTyped, py::arg("path"), py::arg("input_type"), py::arg("tables"),
               py::arg("skipped"), py::arg("mask_numbers"), py::arg("pseudonymize"),
               py::arg("first_block"), py::arg("block_count"), py::arg("columns"), py::arg("year"));
    module.attr("TYPED_COLUMNS") = [] {
        py::list names;
        for (const std::string_view name : TypedColumnNames())
            names.append(py::str(std::string(name)));
        return names;
    }();
    module.def("decode_blocks", &DecodeBytes, py::arg("data"), py::arg("input_type"),
               py::arg("tables"), py::arg("skipped"), py::arg("mask_numbers"),
               py::arg("pseudonymize"));
    module.def("check_json", &CheckJson, py::arg("paths"), py::arg("input_type"), py::arg("tables"),
               py::arg("duplicates"), py::arg("mask_numbers"), py::arg("pseudonymize"));
}
