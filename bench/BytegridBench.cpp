// Measurements of the byte grid: opening, editing and saving large documents, paging, and
// painting a full screen. Run by bench/bytegrid.sh, which sets them side by side with cp.
//
//   bytegrid_bench open FILE         seconds from loading FILE to the first painted frame
//   bytegrid_bench load FILE         the same, and seconds of cp of FILE
//   bytegrid_bench edit FILE         10,000 overwrites, 1,000 insertions and deletions and a
//                                    Find over FILE: peak memory and temporary space
//   bytegrid_bench save FILE         seconds to save FILE with a few edits, of cp, and of cp
//                                    followed by sync of the copy
//   bytegrid_bench inplace FILE      seconds to save 100 scattered overwrites of FILE in place
//   bytegrid_bench paging FILE [AT]  milliseconds per PgDown at offset 0 and at AT
//   bytegrid_bench search FILE       seconds for Find of an absent 8-byte pattern, exact and
//                                    ignoring case, and of grep -c -F for it
//   bytegrid_bench worst FILE        seconds for Find of "aaaaaaab" (FILE: all "a")
//   bytegrid_bench checksum FILE     seconds for SHA-256 of the whole document, and of sha256sum
//   bytegrid_bench findall FILE TEXT seconds to find every match of TEXT (as "Найти все" does),
//                                    and of grep -c -F TEXT
//   bytegrid_bench page FILE PNG     draws the first printed page of FILE onto an A4-sized image
//   bytegrid_bench paint FILE [PNG]  milliseconds per full repaint of 1920 × 1080 at 64 bytes
//                                    per line; PNG: also save one frame (viewer colours)

#include "Bytevisor.h"
#include "Checksums.h"
#include "HexToCanvas.h"
#include "WorkingCopy.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

long PeakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double BestOf(int runs, const std::function<void()>& work) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        work();
        best = std::min(best, Seconds(Clock::now() - start));
    }
    return best;
}

// Seconds from loading FILE to the first painted frame, best of three, and of cp of FILE.
int Open(int argc, char** argv, const char* file, bool withCp) {
    QApplication app(argc, argv);
    TBytevisor grid;
    grid.resize(1280, 800);
    grid.show();
    QImage frame(grid.viewport()->size(), QImage::Format_RGB32);
    const double ours = BestOf(3, [&] {
        if (!grid.LoadFromFile(QString::fromLocal8Bit(file)))
            std::exit(1);
        QPainter painter(&frame);
        grid.Render(painter);
    });
    double cp = 0;
    if (withCp) {
        const std::string target = bytegrid::WorkingCopy::DefaultFolder() / "bytegrid-bench.cp";
        const std::string command = std::string("cp '") + file + "' '" + target + "'";
        cp = BestOf(3, [&] {
            if (std::system(command.c_str()) != 0)
                std::exit(1);
            ::unlink(target.c_str());
        });
    }
    std::printf("open %.6f cp %.3f\n", ours, cp);
    return 0;
}

// Peak memory and the working copy's size after 10,000 scattered overwrites, 1,000 insertions
// and deletions and a Find across the whole of FILE.
int Edit(int argc, char** argv, const char* file) {
    QApplication app(argc, argv);
    TBytevisor grid;
    if (!grid.LoadFromFile(QString::fromLocal8Bit(file)))
        return 1;
    grid.SetReadOnly(false);
    const std::int64_t size = grid.DataSize();
    std::uint64_t seed = 88172645463325252ULL;
    const auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    const auto start = Clock::now();
    for (int i = 0; i < 10000; ++i) {
        const auto at = static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(size));
        grid.ChangeByte(grid.ReadByte(at), static_cast<std::uint8_t>(next()), 0, at);
    }
    const std::uint8_t bytes[64] = {1, 2, 3};
    for (int i = 0; i < 1000; ++i) {
        const auto at = static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(size));
        if (i % 2 == 0) {
            grid.InsertBuffer(bytes, sizeof bytes, at);
        } else {
            grid.SetSelStart(at);
            grid.SetSelEnd(std::min(at + 4095, grid.DataSize() - 1));
            grid.DeleteSelection();
        }
    }
    const double edits = Seconds(Clock::now() - start);
    std::uint8_t pattern[] = {'Q', 'z', '7', '#', 'W', 'k', '9', '!'};
    const auto findStart = Clock::now();
    const std::int64_t found =
        grid.Find(pattern, sizeof pattern, 0, grid.DataSize() - 1, false, false);
    std::printf("edit %.3f find %.3f found %lld peak_kib %ld temp_bytes %lld\n", edits,
                Seconds(Clock::now() - findStart), static_cast<long long>(found), PeakKiB(),
                static_cast<long long>(std::filesystem::file_size(grid.WorkingFileName())));
    return 0;
}

// Seconds to save FILE with a few edits under a new name, and of cp of FILE.
int Save(int argc, char** argv, const char* file) {
    QApplication app(argc, argv);
    TBytevisor grid;
    grid.CreateBackup = false;
    if (!grid.LoadFromFile(QString::fromLocal8Bit(file)))
        return 1;
    const std::string target = std::string(file) + ".saved";
    const double ours = BestOf(3, [&] {
        for (std::int64_t at : {std::int64_t{10}, grid.DataSize() / 2, grid.DataSize() - 1})
            grid.ChangeByte(grid.ReadByte(at), static_cast<std::uint8_t>(~grid.ReadByte(at)), 0,
                            at);
        if (!grid.SaveToFile(std::filesystem::path(target)))
            std::exit(1);
        if (!grid.LoadFromFile(QString::fromLocal8Bit(file)))
            std::exit(1);
    });
    ::unlink(target.c_str());
    const std::string command = std::string("cp '") + file + "' '" + target + "'";
    const double cp = BestOf(3, [&] {
        if (std::system(command.c_str()) != 0)
            std::exit(1);
        ::unlink(target.c_str());
    });
    // A save is flushed to the disk before it takes the name; cp alone leaves its copy in the
    // page cache. The same durability: cp, then sync of the copy.
    const std::string flushed = command + " && sync '" + target + "'";
    const double cpSync = BestOf(3, [&] {
        if (std::system(flushed.c_str()) != 0)
            std::exit(1);
        ::unlink(target.c_str());
    });
    std::printf("save %.3f cp %.3f cp_sync %.3f\n", ours, cp, cpSync);
    return 0;
}

// Seconds to save 100 scattered overwrites into FILE in place, best of three.
int InPlace(int argc, char** argv, const char* file) {
    QApplication app(argc, argv);
    TBytevisor grid;
    grid.SaveChangesInPlace = true;
    if (!grid.LoadFromFile(QString::fromLocal8Bit(file)))
        return 1;
    grid.SetReadOnly(false);
    const std::int64_t size = grid.DataSize();
    std::uint64_t at = 12345;
    const double seconds = BestOf(3, [&] {
        for (int i = 0; i < 100; ++i) {
            at = (at * 6364136223846793005ULL + 1442695040888963407ULL);
            const auto offset = static_cast<std::int64_t>(at % static_cast<std::uint64_t>(size));
            grid.ChangeByte(grid.ReadByte(offset), static_cast<std::uint8_t>(i + 1), 0, offset);
        }
        if (!grid.SaveToFile(std::filesystem::path(file)) || grid.Modified())
            std::exit(1);
    });
    std::printf("inplace %.4f\n", seconds);
    return 0;
}

// Milliseconds per PgDown, with every frame painted, at offset 0 and at `far`.
int Paging(int argc, char** argv, const char* file, std::int64_t far) {
    QApplication app(argc, argv);
    TBytevisor grid;
    grid.resize(1280, 800);
    grid.show();
    if (!grid.LoadFromFile(QString::fromLocal8Bit(file)))
        return 1;
    QImage frame(grid.viewport()->size(), QImage::Format_RGB32);
    const auto pages = [&](std::int64_t from) {
        grid.SetSelStart(from);
        const auto start = Clock::now();
        constexpr int Pages = 200;
        for (int i = 0; i < Pages; ++i) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
            QApplication::sendEvent(&grid, &key);
            QPainter painter(&frame);
            grid.Render(painter);
        }
        return Seconds(Clock::now() - start) * 1000 / Pages;
    };
    const double near = pages(0);
    const double distant = pages(std::min(far, grid.DataSize() - 1));
    std::printf("page_down %.3f ms at 0, %.3f ms far\n", near, distant);
    return 0;
}

// Find of `pattern` over the whole document, best of three.
double TimeFind(TBytevisor& grid, const std::string& pattern, bool ignoreCase,
                std::int64_t& found) {
    return BestOf(3, [&] {
        std::vector<std::uint8_t> bytes(pattern.begin(), pattern.end());
        found = grid.Find(bytes.data(), static_cast<std::int64_t>(bytes.size()), 0,
                          grid.DataSize() - 1, ignoreCase, false);
    });
}

int Search(int argc, char** argv, const char* file, bool worst) {
    QApplication app(argc, argv);
    TBytevisor grid;
    grid.CreateEmptyFile(QStringLiteral("Untitled"));
    if (!grid.LoadFromFile(QString::fromLocal8Bit(file)))
        return 1;
    std::int64_t found = 0;
    if (worst) {
        const double seconds = TimeFind(grid, "aaaaaaab", false, found);
        std::printf("worst %.3f found %lld\n", seconds, static_cast<long long>(found));
        return 0;
    }
    const std::string absent = "Qz7#Wk9!";
    const double exact = TimeFind(grid, absent, false, found);
    const double folded = TimeFind(grid, absent, true, found);
    const std::string command = "LC_ALL=C grep -c -F '" + absent + "' '" + file + "' > /dev/null";
    const double grep =
        BestOf(3, [&] { [[maybe_unused]] const int status = std::system(command.c_str()); });
    std::printf("search %.3f ignorecase %.3f grep %.3f found %lld\n", exact, folded, grep,
                static_cast<long long>(found));
    return 0;
}

int Page(int argc, char** argv, const char* file, const char* png) {
    QApplication app(argc, argv);
    TBytevisor grid;
    grid.CreateEmptyFile(QStringLiteral("Untitled"));
    if (!grid.LoadFromFile(QString::fromLocal8Bit(file)))
        return 1;
    THexToCanvas renderer;
    renderer.SetBytevisor(&grid);
    renderer.AssignFromEditor();
    QImage page(827, 1169, QImage::Format_RGB32); // A4 at 100 dots per inch
    page.setDotsPerMeterX(3937);
    page.setDotsPerMeterY(3937);
    page.fill(Qt::white);
    renderer.AreaLeft = 60;
    renderer.AreaTop = 60;
    renderer.AreaRight = page.width() - 60;
    renderer.AreaBottom = page.height() - 60;
    QPainter painter(&page);
    const std::int64_t next = renderer.DrawPage(
        painter, 0, grid.DataSize() - 1, QStringLiteral("Bytevis: ") + QString::fromLocal8Bit(file),
        QStringLiteral("Страница 1"));
    painter.end();
    std::printf("page next %lld\n", static_cast<long long>(next));
    return page.save(QString::fromLocal8Bit(png)) ? 0 : 1;
}

int Paint(int argc, char** argv, const char* file, const char* png) {
    QApplication app(argc, argv);
    TBytevisor grid;
    grid.resize(1920, 1080);
    grid.CreateEmptyFile(QStringLiteral("Untitled"));
    grid.show();
    // The viewer's colours.
    grid.Colors().SetBackground(bytegrid::clNavy);
    grid.Colors().SetOddColumn(bytegrid::clSilver);
    grid.Colors().SetEvenColumn(bytegrid::clAqua);
    grid.Colors().SetOffset(bytegrid::clSilver);
    if (!grid.LoadFromFile(QString::fromLocal8Bit(file)))
        return 1;
    grid.SetBytesPerLine(64);
    grid.ChangeByte(grid.ReadByte(70), static_cast<std::uint8_t>(~grid.ReadByte(70)), 1, 70);
    grid.SetSelStart(200);
    grid.SetSelEnd(260);
    QImage image(grid.viewport()->size(), QImage::Format_RGB32);
    {
        QPainter warm(&image);
        grid.Render(warm); // the first frame fills the read window and the glyph cache
    }
    constexpr int Frames = 50;
    const auto start = Clock::now();
    for (int i = 0; i < Frames; ++i) {
        QPainter painter(&image);
        grid.Render(painter);
    }
    const double ms = Seconds(Clock::now() - start) * 1000 / Frames;
    std::printf("paint %.2f ms (%dx%d, %d rows)\n", ms, image.width(), image.height(),
                grid.VisibleRowCount());
    if (png != nullptr)
        image.save(QString::fromLocal8Bit(png));
    return 0;
}

int Checksum(int argc, char** argv, const char* file) {
    QApplication app(argc, argv);
    TBytevisor grid;
    if (!grid.LoadFromFile(QString::fromLocal8Bit(file)))
        return 1;
    bytegrid::ChecksumValues values;
    const double ours = BestOf(3, [&] {
        values = bytegrid::ChecksumsOf(
            [&](std::int64_t position, std::span<std::uint8_t> out) {
                grid.ReadBytes(position, out);
            },
            0, grid.DataSize(),
            bytegrid::ChecksumChoice().set(
                static_cast<std::size_t>(bytegrid::ChecksumKind::Sha256)));
    });
    const std::string command = std::string("sha256sum '") + file + "' > /dev/null";
    const double tool =
        BestOf(3, [&] { [[maybe_unused]] const int status = std::system(command.c_str()); });
    std::printf("sha256 %.3f sha256sum %.3f %s\n", ours, tool, values[3].c_str());
    return 0;
}

int FindAll(int argc, char** argv, const char* file, const std::string& text) {
    QApplication app(argc, argv);
    TBytevisor grid;
    if (!grid.LoadFromFile(QString::fromLocal8Bit(file)))
        return 1;
    std::vector<std::optional<std::uint8_t>> pattern(text.begin(), text.end());
    std::int64_t hits = 0;
    const double ours = BestOf(3, [&] {
        hits = 0;
        grid.FindEach(pattern, 0, grid.DataSize() - 1, false, false, [&](std::int64_t) {
            ++hits;
            return true;
        });
    });
    // Through a pipe: grep stops at the first match when its output is /dev/null itself.
    const std::string command =
        "LC_ALL=C grep -c -F '" + text + "' '" + file + "' | cat > /dev/null";
    const double grep =
        BestOf(3, [&] { [[maybe_unused]] const int status = std::system(command.c_str()); });
    std::printf("findall %.3f grep %.3f hits %lld\n", ours, grep, static_cast<long long>(hits));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: bytegrid_bench "
                   "open|load|edit|save|inplace|paging|search|worst|checksum|findall|page|paint "
                   "FILE ...\n",
                   stderr);
        return 2;
    }
    const std::string mode = argv[1];
    if (mode == "open" || mode == "load")
        return Open(argc, argv, argv[2], mode == "load");
    if (mode == "edit")
        return Edit(argc, argv, argv[2]);
    if (mode == "save")
        return Save(argc, argv, argv[2]);
    if (mode == "inplace")
        return InPlace(argc, argv, argv[2]);
    if (mode == "paging")
        return Paging(argc, argv, argv[2], argc > 3 ? std::atoll(argv[3]) : std::int64_t{15} << 30);
    if (mode == "search" || mode == "worst")
        return Search(argc, argv, argv[2], mode == "worst");
    if (mode == "checksum")
        return Checksum(argc, argv, argv[2]);
    if (mode == "findall" && argc > 3)
        return FindAll(argc, argv, argv[2], argv[3]);
    if (mode == "page" && argc > 3)
        return Page(argc, argv, argv[2], argv[3]);
    if (mode == "paint")
        return Paint(argc, argv, argv[2], argc > 3 ? argv[3] : nullptr);
    return 2;
}
