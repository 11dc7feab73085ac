// The window against the converter on the same picture and font: the window's load and
// translation through its own handlers (offscreen, the text box filled and laid out with word
// wrap on) beside `scriblon-cli` as its own process, the two alternating in every iteration. The
// ratio of their CPU times, both measured in this run, is printed as counters and a line.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <spawn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "BenchPhoto.h"
#include "Forms.h"
#include "ufScriblon.h"

extern char** environ;

namespace {

struct TCost {
    double Cpu = 0;  // user and system seconds
    double Wall = 0;
};

double Seconds(const timeval& T)
{
    return static_cast<double>(T.tv_sec) + static_cast<double>(T.tv_usec) / 1e6;
}

double CpuSeconds()
{
    rusage U{};
    getrusage(RUSAGE_SELF, &U);
    return Seconds(U.ru_utime) + Seconds(U.ru_stime);
}

const QTemporaryDir& Folder()
{
    static QTemporaryDir Dir;
    return Dir;
}

// The photograph of the complaint that started this benchmark: 6000 x 4000.
const QString& BigPhoto()
{
    static const QString Name = [] {
        const QString Path = Folder().filePath(QStringLiteral("photo-6000x4000.jpg"));
        WritePhoto(Path, 6000, 4000);
        return Path;
    }();
    return Name;
}

QString SamplePicture()
{
    return QStringLiteral(SCRIBLON_SOURCE_DIR "/samples/scriblon.bmp");
}

// The converter on Picture with the font, text to /dev/null, glyph strips cached in the run's
// own folder (warm after its first run, as for a user).
TCost RunConverter(const QString& Picture, int Pixels)
{
    const QByteArray File = Picture.toLocal8Bit();
    const QByteArray Size = QByteArray::number(Pixels);
    const QByteArray Cache = "XDG_CACHE_HOME=" + Folder().path().toLocal8Bit();
    std::vector<char*> Env;
    for (char** E = environ; *E != nullptr; ++E)
        if (std::strncmp(*E, "XDG_CACHE_HOME=", 15) != 0)
            Env.push_back(*E);
    Env.push_back(const_cast<char*>(Cache.constData()));
    Env.push_back(nullptr);
    char* Args[] = {const_cast<char*>(SCRIBLON_CLI_PATH), const_cast<char*>("--font"),
                    const_cast<char*>("Liberation Mono"), const_cast<char*>("--size"),
                    const_cast<char*>(Size.constData()), const_cast<char*>("-o"),
                    const_cast<char*>("/dev/null"), const_cast<char*>(File.constData()), nullptr};
    const auto Start = std::chrono::steady_clock::now();
    pid_t Child = 0;
    if (posix_spawn(&Child, Args[0], nullptr, nullptr, Args, Env.data()) != 0)
        std::abort();
    int Status = 0;
    rusage U{};
    if (wait4(Child, &Status, 0, &U) != Child || !WIFEXITED(Status) || WEXITSTATUS(Status) != 0)
        std::abort();
    return {Seconds(U.ru_utime) + Seconds(U.ru_stime),
            std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count()};
}

std::unique_ptr<TfScriblon> Form;

// The window, shown, with the text box's font set as the font button sets it; it goes before
// the application does.
TfScriblon& Window(int Points)
{
    if (!Form) {
        qAddPostRoutine([] { Form.reset(); });
        TfScriblon::SetIniFileNameOverride(Folder().filePath(QStringLiteral("scriblon.ini")));
        Form = std::make_unique<TfScriblon>(nullptr);
        Form->SetBounds(0, 0, 1280, 800);
        Form->Show();
    }
    TFont Font;
    Font.Assign(Form->mText->Font());
    Font.SetName(QStringLiteral("Liberation Mono"));
    Font.SetSize(Points);
    Form->mText->SetFont(&Font);
    Form->BuildGlyphStrip();
    QCoreApplication::processEvents();
    return *Form;
}

// Open the picture, translate, and let the text box lay the text out and paint it.
TCost RunWindow(TfScriblon& Form, const QString& Picture)
{
    const double Cpu = CpuSeconds();
    const auto Start = std::chrono::steady_clock::now();
    Form.LoadPicture(Picture);
    Form.aImageConvertExecute(nullptr);
    Form.mText->Editor()->viewport()->repaint();
    Form.Widget()->repaint();
    QCoreApplication::processEvents();
    return {CpuSeconds() - Cpu, std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count()};
}

void WindowVersusConverter(benchmark::State& State, const QString& Picture, int Points, const char* Name)
{
    TfScriblon& Form = Window(Points);
    const int Pixels = -Form.mText->Font()->Height();
    RunConverter(Picture, Pixels); // the strip cache warmed, as for a user
    TCost Window{1e9, 1e9}, Converter{1e9, 1e9};
    for (auto _ : State) {
        const TCost W = RunWindow(Form, Picture);
        const TCost C = RunConverter(Picture, Pixels);
        Window = {std::min(Window.Cpu, W.Cpu), std::min(Window.Wall, W.Wall)};
        Converter = {std::min(Converter.Cpu, C.Cpu), std::min(Converter.Wall, C.Wall)};
    }
    State.counters["window_cpu_ms"] = Window.Cpu * 1e3;
    State.counters["converter_cpu_ms"] = Converter.Cpu * 1e3;
    State.counters["ratio_cpu"] = Window.Cpu / Converter.Cpu;
    State.counters["ratio_wall"] = Window.Wall / Converter.Wall;
    std::fprintf(stderr,
                 "%s, Liberation Mono %d pt (%d px), %d lines: window %.0f ms CPU (%.0f ms wall), "
                 "converter %.0f ms CPU (%.0f ms wall), window / converter = %.2f CPU, %.2f wall "
                 "(goal at most 1.50)\n",
                 Name, Points, Pixels, Form.mText->Lines()->Count(), Window.Cpu * 1e3, Window.Wall * 1e3,
                 Converter.Cpu * 1e3, Converter.Wall * 1e3, Window.Cpu / Converter.Cpu,
                 Window.Wall / Converter.Wall);
}

void BM_WindowVersusConverterPhoto6(benchmark::State& State)
{
    WindowVersusConverter(State, BigPhoto(), 6, "Photo 6000 x 4000");
}
void BM_WindowVersusConverterPhoto8(benchmark::State& State)
{
    WindowVersusConverter(State, BigPhoto(), 8, "Photo 6000 x 4000");
}
void BM_WindowVersusConverterSample(benchmark::State& State)
{
    WindowVersusConverter(State, SamplePicture(), 8, "Sample picture");
}
BENCHMARK(BM_WindowVersusConverterPhoto6)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_WindowVersusConverterPhoto8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_WindowVersusConverterSample)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
