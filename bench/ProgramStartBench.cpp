// Starting the built program over a ten-year journal (about 20,000 events),
// from launching it to its first painted frame, measured from outside the
// process: a private X server (Xvfb, black root, no window manager) and a
// private session bus; the clock starts as the program is launched and stops
// when the X server's screen shows the program's main window drawn. The
// program is not told it is watched: the watch asks the X server for the
// top-level windows of the program's process (_NET_WM_PID), and reads the
// screen's pixels (the root window's image) along the window's middle column
// and middle row every millisecond. The frame is drawn once those pixels hold
// more than a few colours (toolbar, calendar grid, bars, texts); a mapped
// window that Qt has not painted yet shows the black root through it.
// One start before the five measured ones fills the file caches; the figure
// is the median of the five. Aim: <= 300 ms.
//
// CORVINTA_START_PICTURES=<folder> keeps each measured frame as a PNG.
// CORVINTA_START_PROFILER="<command and arguments>" starts the program under
// that command (e.g. "valgrind --tool=callgrind"), to see where a start's
// time goes; any program window on the private screen then counts.

#include "TenYearJournal.h"

#include "core/ApplicationFolders.h"
#include "platform/foundation/Log.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int screenWidth = 1600;
constexpr int screenHeight = 1000;

// A helper process started for the run, with the first line it printed.
struct Helper {
    QProcess process;
    QString firstLine;
    bool start(const QString& program, const QStringList& arguments,
               const QProcessEnvironment& environment) {
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(program, arguments);
        if (!process.waitForStarted(10000)) {
            return false;
        }
        while (!process.canReadLine()) {
            if (!process.waitForReadyRead(10000)) {
                return false;
            }
        }
        firstLine = QString::fromLocal8Bit(process.readLine()).trimmed();
        return !firstLine.isEmpty();
    }
    ~Helper() {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(5000)) {
                process.kill();
                process.waitForFinished();
            }
        }
    }
};

std::optional<unsigned long> windowPid(Display* display, Window window, Atom pidAtom) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) != Success ||
        !data) {
        return std::nullopt;
    }
    std::optional<unsigned long> pid;
    if (type == XA_CARDINAL && format == 32 && count == 1) {
        pid = *reinterpret_cast<unsigned long*>(data);
    }
    XFree(data);
    return pid;
}

struct Area {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The largest viewable top-level window of the process (of any process for
// a negative pid), as it lies on the screen (clipped to it).
std::optional<Area> mainWindowOf(Display* display, Atom pidAtom, qint64 pid) {
    Window root = DefaultRootWindow(display);
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, root, &rootReturn, &parent, &children, &count)) {
        return std::nullopt;
    }
    std::optional<Area> best;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[i], &attributes) ||
            attributes.map_state != IsViewable || attributes.width < 200 ||
            attributes.height < 200) {
            continue;
        }
        if (pid >= 0 &&
            windowPid(display, children[i], pidAtom) != static_cast<unsigned long>(pid)) {
            continue;
        }
        Area area{std::max(0, attributes.x), std::max(0, attributes.y), 0, 0};
        area.width = std::min(attributes.x + attributes.width, screenWidth) - area.x;
        area.height = std::min(attributes.y + attributes.height, screenHeight) - area.y;
        if (area.width > 0 && area.height > 0 &&
            (!best || area.width * area.height > best->width * best->height)) {
            best = area;
        }
    }
    if (children) {
        XFree(children);
    }
    return best;
}

// The number of colours on the screen along the area's middle column and
// middle row.
int coloursAcross(Display* display, const Area& area) {
    Window root = DefaultRootWindow(display);
    QSet<unsigned long> colours;
    const auto collect = [&](int x, int y, int width, int height) {
        XImage* image =
            XGetImage(display, root, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
        if (!image) {
            return;
        }
        for (int row = 0; row < height; ++row) {
            for (int column = 0; column < width; ++column) {
                colours.insert(XGetPixel(image, column, row) & 0xFFFFFF);
            }
        }
        XDestroyImage(image);
    };
    collect(area.x + area.width / 2, area.y, 1, area.height);
    collect(area.x, area.y + area.height / 2, area.width, 1);
    return int(colours.size());
}

void keepPicture(Display* display, const Area& area, int run) {
    const QString folder = qEnvironmentVariable("CORVINTA_START_PICTURES");
    if (folder.isEmpty()) {
        return;
    }
    XImage* image = XGetImage(display, DefaultRootWindow(display), area.x, area.y,
                              unsigned(area.width), unsigned(area.height), AllPlanes, ZPixmap);
    if (!image) {
        return;
    }
    QImage picture(area.width, area.height, QImage::Format_RGB32);
    for (int y = 0; y < area.height; ++y) {
        for (int x = 0; x < area.width; ++x) {
            picture.setPixel(x, y, uint(XGetPixel(image, x, y) & 0xFFFFFF));
        }
    }
    XDestroyImage(image);
    QDir().mkpath(folder);
    picture.save(QDir(folder).filePath(QStringLiteral("start-%1.png").arg(run)));
}

// More colours than the black root and a window's plain background.
constexpr int drawnColours = 8;

struct Start {
    double milliseconds = 0;
    QString failure;
};

Start startOnce(const QProcessEnvironment& environment, Display* display, Atom pidAtom, int run) {
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setStandardOutputFile(QProcess::nullDevice());
    program.setStandardErrorFile(QProcess::nullDevice());
    Start result;
    QStringList command =
        qEnvironmentVariable("CORVINTA_START_PROFILER").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const bool profiled = !command.isEmpty();
    command.append(QStringLiteral(CORVINTA2_PROGRAM));
    const Clock::time_point launched = Clock::now();
    program.start(command.takeFirst(), command);
    if (!program.waitForStarted(10000)) {
        result.failure = QStringLiteral("the program did not start");
        return result;
    }
    const qint64 pid = profiled ? -1 : program.processId();
    const Clock::time_point deadline = launched + std::chrono::seconds(profiled ? 600 : 30);
    while (true) {
        if (Clock::now() > deadline) {
            result.failure = QStringLiteral("no drawn main window within 30 s");
            break;
        }
        if (program.state() == QProcess::NotRunning) {
            result.failure = QStringLiteral("the program ended before its window was drawn");
            break;
        }
        if (const std::optional<Area> area = mainWindowOf(display, pidAtom, pid)) {
            if (coloursAcross(display, *area) > drawnColours) {
                result.milliseconds =
                    std::chrono::duration<double, std::milli>(Clock::now() - launched).count();
                keepPicture(display, *area, run);
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    program.terminate();
    if (!program.waitForFinished(profiled ? 120000 : 10000)) {
        program.kill();
        program.waitForFinished();
    }
    return result;
}

void BM_ProgramStartToFirstPaintedFrame(benchmark::State& state) {
    QTemporaryDir root;
    const QString home = root.path();
    for (const char* folder : {"config", "data", "cache", "run"}) {
        QDir(home).mkpath(QString::fromLatin1(folder));
    }
    QFile::setPermissions(root.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), root.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("run")));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Berlin"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    for (const char* name : {"WAYLAND_DISPLAY", "SESSION_MANAGER", "DESKTOP_STARTUP_ID",
                             "XDG_ACTIVATION_TOKEN", "DBUS_SESSION_BUS_ADDRESS"}) {
        environment.remove(QString::fromLatin1(name));
    }

    // The journal, where the program looks for it.
    qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("data")).toLocal8Bit());
    const std::optional<QString> storeFolder = ApplicationFolders::applicationSupportPath();
    const int events = storeFolder ? tenyearjournal::writeJournal(*storeFolder) : 0;
    CloudKitStore::resetSharedForTesting();
    if (events == 0) {
        state.SkipWithError("the journal could not be written");
        return;
    }

    Helper xserver;
    if (!xserver.start(
            QStringLiteral("Xvfb"),
            {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
             QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(screenWidth).arg(screenHeight),
             QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-br")},
            environment)) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    const QString displayName = QLatin1Char(':') + xserver.firstLine;
    environment.insert(QStringLiteral("DISPLAY"), displayName);
    Helper bus;
    if (!bus.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"),
                    QStringLiteral("--address=unix:path=") + root.filePath(QStringLiteral("bus")),
                    QStringLiteral("--print-address=1")},
                   environment)) {
        state.SkipWithError("the session bus did not start");
        return;
    }
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.firstLine);

    Display* display = XOpenDisplay(displayName.toLocal8Bit().constData());
    if (!display) {
        state.SkipWithError("the X server cannot be reached");
        return;
    }
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);

    // The file caches filled, as for any start but the very first one.
    const Start warm = startOnce(environment, display, pidAtom, 0);
    if (!warm.failure.isEmpty()) {
        state.SkipWithError(warm.failure.toStdString().c_str());
        XCloseDisplay(display);
        return;
    }
    std::vector<double> starts;
    for (auto _ : state) {
        const Start start = startOnce(environment, display, pidAtom, int(starts.size()) + 1);
        if (!start.failure.isEmpty()) {
            state.SkipWithError(start.failure.toStdString().c_str());
            break;
        }
        starts.push_back(start.milliseconds);
        state.SetIterationTime(start.milliseconds / 1000);
    }
    XCloseDisplay(display);
    if (starts.empty()) {
        return;
    }
    std::sort(starts.begin(), starts.end());
    state.counters["events"] = events;
    state.counters["warm_up_ms"] = warm.milliseconds;
    state.counters["median_ms"] = starts[starts.size() / 2];
    state.counters["fastest_ms"] = starts.front();
    state.counters["slowest_ms"] = starts.back();
    state.counters["aim_ms"] = 300;
    double load = 0;
    if (FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &load) != 1) {
            load = 0;
        }
        std::fclose(file);
    }
    state.counters["load_1min"] = load;
}
BENCHMARK(BM_ProgramStartToFirstPaintedFrame)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    // The benchmark's own store lines go to standard error; standard output
    // holds the figures alone.
    logoutput::setWriter(
        [](std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); });
    QTemporaryDir home;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        qputenv(name, home.path().toLocal8Bit());
    }
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
