// Measurements of the byte grid: loading, editing at the front of a large document, and
// painting a full screen. Run by bench/bytegrid.sh, which sets them side by side with cp.
//
//   bytegrid_bench load FILE         seconds to load FILE into a working copy, and of cp
//   bytegrid_bench edit FILE         insert and delete at offset 0; peak memory
//   bytegrid_bench search FILE       seconds for Find of an absent 8-byte pattern, exact and
//                                    ignoring case, and of grep -c -F for it
//   bytegrid_bench worst FILE        seconds for Find of "aaaaaaab" (FILE: all "a")
//   bytegrid_bench page FILE PNG     draws the first printed page of FILE onto an A4-sized image
//   bytegrid_bench paint FILE [PNG]  milliseconds per full repaint of 1920 × 1080 at 64 bytes
//                                    per line; PNG: also save one frame (viewer colours)

#include "Bytevisor.h"
#include "HexToCanvas.h"
#include "WorkingCopy.h"

#include <QApplication>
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

int Load(const char* file) {
    bytegrid::WorkingCopy copy;
    const std::string cpTarget = copy.FileName() + ".cp";
    const double ours = BestOf(3, [&] {
        const int fd = ::open(file, O_RDONLY);
        copy.LoadFrom(fd);
        ::close(fd);
        copy.Close();
    });
    const std::string command = std::string("cp '") + file + "' '" + cpTarget + "'";
    const double cp = BestOf(3, [&] {
        if (std::system(command.c_str()) != 0)
            std::exit(1);
        ::unlink(cpTarget.c_str());
    });
    std::printf("load %.3f cp %.3f\n", ours, cp);
    return 0;
}

int Edit(const char* file) {
    bytegrid::WorkingCopy copy;
    const int fd = ::open(file, O_RDONLY);
    copy.LoadFrom(fd);
    ::close(fd);
    const long before = PeakKiB();
    const std::int64_t size = copy.Size();
    const std::uint8_t bytes[16] = {};
    const auto start = Clock::now();
    // Insert 16 bytes at the front, then delete them again.
    copy.SetSize(size + 16);
    copy.MoveBlock(0, 16, size);
    copy.Write(0, bytes);
    copy.MoveBlock(16, 0, size);
    copy.SetSize(size);
    std::printf("edit %.3f peak_kib %ld before_kib %ld\n", Seconds(Clock::now() - start), PeakKiB(),
                before);
    return 0;
}

// Find of `pattern` over the whole document, best of three.
double TimeFind(TBytevisor& grid, const std::string& pattern, bool ignoreCase,
                std::int32_t& found) {
    return BestOf(3, [&] {
        std::vector<std::uint8_t> bytes(pattern.begin(), pattern.end());
        found = grid.Find(bytes.data(), static_cast<std::int32_t>(bytes.size()), 0,
                          grid.DataSize() - 1, ignoreCase, false);
    });
}

int Search(int argc, char** argv, const char* file, bool worst) {
    QApplication app(argc, argv);
    TBytevisor grid;
    grid.CreateEmptyFile(QStringLiteral("Untitled"));
    if (!grid.LoadFromFile(QString::fromLocal8Bit(file)))
        return 1;
    std::int32_t found = 0;
    if (worst) {
        const double seconds = TimeFind(grid, "aaaaaaab", false, found);
        std::printf("worst %.3f found %d\n", seconds, found);
        return 0;
    }
    const std::string absent = "Qz7#Wk9!";
    const double exact = TimeFind(grid, absent, false, found);
    const double folded = TimeFind(grid, absent, true, found);
    const std::string command = "LC_ALL=C grep -c -F '" + absent + "' '" + file + "' > /dev/null";
    const double grep =
        BestOf(3, [&] { [[maybe_unused]] const int status = std::system(command.c_str()); });
    std::printf("search %.3f ignorecase %.3f grep %.3f found %d\n", exact, folded, grep, found);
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
    const std::int32_t next = renderer.DrawPage(
        painter, 0, grid.DataSize() - 1, QStringLiteral("Bytevis: ") + QString::fromLocal8Bit(file),
        QStringLiteral("Страница 1"));
    painter.end();
    std::printf("page next %d\n", next);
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

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: bytegrid_bench load|edit|search|worst|paint FILE [PNG]\n", stderr);
        return 2;
    }
    const std::string mode = argv[1];
    if (mode == "load")
        return Load(argv[2]);
    if (mode == "edit")
        return Edit(argv[2]);
    if (mode == "search" || mode == "worst")
        return Search(argc, argv, argv[2], mode == "worst");
    if (mode == "page" && argc > 3)
        return Page(argc, argv, argv[2], argv[3]);
    if (mode == "paint")
        return Paint(argc, argv, argv[2], argc > 3 ? argv[3] : nullptr);
    return 2;
}
