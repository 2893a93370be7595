// Generate code through the real main window on the offscreen platform: the time
// from the click to the confirmation message, the program's peak memory, and the
// time the source view takes to scroll by one page down and across and draw it. Then
// the open dialog's preview of a big colour picture: the longest time the
// interface thread is held while the pane gets it ready. Last, the window closed while
// that picture loads: the time from the close until no thread of the load is left,
// which is all the program waits for as it ends.
//
// window_bench [size...]   (square one-bit pictures; 4096 and 8192 by default)

#include "platform/Forms.h"
#include "shell/fMainform.h"
#include "tests/support/BmpWriter.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

struct Target {
    int size;
    double seconds;
    double megabytes;
};

constexpr Target kTargets[] = {{4096, 0.5, 0}, {8192, 0.2, 150}};

// One frame at 60 frames a second.
constexpr double kPageScrollTarget = 0.016;
constexpr int kPagesScrolled = 40;

constexpr int kPreviewSide = 8192;
constexpr double kPreviewHoldTarget = 0.05;
constexpr double kPreviewGiveUp = 20;

constexpr double kCloseTarget = 0.5;
// Long enough for the load to be under way.
constexpr int kLoadingBeforeClose = 100;

std::string WritePicture(const QTemporaryDir& dir, int size)
{
    std::mt19937 random(42);
    OneBitBmp bmp;
    bmp.rows.assign(static_cast<std::size_t>(size),
                    std::string(static_cast<std::size_t>(size), '.'));
    for (std::string& row : bmp.rows)
        for (char& pixel : row)
            if (random() & 1)
                pixel = '#';
    const std::string path =
        QFile::encodeName(dir.filePath(QStringLiteral("picture-%1.bmp").arg(size))).toStdString();
    bmp.Write(path);
    return path;
}

// A 32-bit BMP of side x side pixels in a grey ramp: 256 MB for the default side.
std::string WriteColourPicture(const QTemporaryDir& dir, int side)
{
    const std::uint32_t rowBytes = static_cast<std::uint32_t>(side) * 4;
    const std::uint32_t offset = 14 + 40;
    const std::uint32_t pixelBytes = rowBytes * static_cast<std::uint32_t>(side);
    std::string header;
    auto u16 = [&](std::uint32_t v) {
        header += static_cast<char>(v & 0xFF);
        header += static_cast<char>((v >> 8) & 0xFF);
    };
    auto u32 = [&](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    header += "BM";
    u32(offset + pixelBytes);
    u32(0);
    u32(offset);
    u32(40);
    u32(static_cast<std::uint32_t>(side));
    u32(static_cast<std::uint32_t>(side));
    u16(1);
    u16(32);
    u32(0);
    u32(pixelBytes);
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    const std::string path =
        QFile::encodeName(dir.filePath(QStringLiteral("colour-%1.bmp").arg(side))).toStdString();
    std::ofstream file(path, std::ios::binary);
    file << header;
    std::string row(rowBytes, '\0');
    for (std::uint32_t x = 0; x < rowBytes; ++x)
        row[x] = static_cast<char>(x / 16);
    for (int y = 0; y < side; ++y)
        file << row;
    return path;
}

// VmHWM, the resident peak since the last reset, in MB.
double PeakMegabytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Runs command and answers each modal window it opens with answer.
void Answering(const std::function<void()>& command, const std::function<void(QWidget*)>& answer)
{
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget())
            answer(modal);
    });
    timer.start();
    command();
}

void Load(TForm1& form, const std::string& path)
{
    Answering([&] { form.Button2->click(); },
              [&](QWidget* modal) {
                  if (auto* name = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
                      name->setText(QString::fromStdString(path));
                      static_cast<QDialog*>(modal)->accept();
                  }
              });
    // The picture is read off the interface thread; the window is busy until it is in place.
    while (form.Busy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Notes the time of the first paint of a message box.
class BoxPainted : public QObject {
public:
    explicit BoxPainted(const QElapsedTimer& clock) : clock_(clock)
    {
        qApp->installEventFilter(this);
    }

    double seconds = -1;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (seconds < 0 && event->type() == QEvent::Paint && qobject_cast<QMessageBox*>(object))
            seconds = static_cast<double>(clock_.nsecsElapsed()) / 1e9;
        return false;
    }

private:
    const QElapsedTimer& clock_;
};

// Seconds from the click on Generate code until the confirmation has been painted.
double Generate(TForm1& form, QString& message)
{
    QElapsedTimer clock;
    BoxPainted painted(clock);
    Answering(
        [&] {
            clock.start();
            form.Button1->click();
        },
        [&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (box != nullptr && painted.seconds >= 0) {
                message = box->text();
                box->button(QMessageBox::Ok)->click();
            }
        });
    return painted.seconds;
}

struct ScrollRun {
    double median;
    double longest;
};

// Pages the view along bar as a click on the bar's track does, and draws it each
// time as the screen would get it.
ScrollRun ScrollByPages(TMemo& view, QScrollBar* bar)
{
    std::vector<double> seconds;
    for (int page = 0; page < kPagesScrolled; ++page) {
        QElapsedTimer clock;
        clock.start();
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        view.viewport()->repaint();
        seconds.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e9);
    }
    std::sort(seconds.begin(), seconds.end());
    return {seconds[seconds.size() / 2], seconds.back()};
}

struct PreviewRun {
    double shownAfter;
    double longestHold;
    QString size;
};

// Highlights path in the dialog's list, as the user moving onto it does, and turns
// the event loop until the pane shows the picture's size, noting the longest time
// between two turns.
PreviewRun HighlightInDialog(TOpenPictureDialog& dialog, const std::string& path)
{
    auto* size = dialog.findChild<QLabel*>(QStringLiteral("previewSize"));
    QElapsedTimer clock;
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(1);
    double last = 0;
    double longest = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double now = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        longest = std::max(longest, now - last);
        last = now;
        // A picture the pane cannot show leaves it empty: the run ends there.
        if (!size->text().isEmpty() || now > kPreviewGiveUp)
            loop.quit();
    });
    clock.start();
    tick.start();
    emit dialog.currentChanged(QString::fromStdString(path));
    loop.exec();
    return {static_cast<double>(clock.nsecsElapsed()) / 1e9, longest, size->text()};
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(argv[0]);
    application.Initialize();
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {4096, 8192};

    QTemporaryDir dir;
    bool met = true;
    for (int size : sizes) {
        const std::string path = WritePicture(dir, size);
        TForm1 form;
        form.show();
        ResetPeak();
        Load(form, path);
        QString message;
        const double seconds = Generate(form, message);
        const double peak = PeakMegabytes();
        const std::size_t text = static_cast<std::size_t>(form.SourceCode->Text().size());
        std::printf("%d x %d: %.3f s from the click to \"%s\", %zu characters, peak %.0f MB", size,
                    size, seconds, qPrintable(message), text, peak);
        for (const Target& target : kTargets)
            if (target.size == size) {
                const bool ok = seconds <= target.seconds &&
                                (target.megabytes == 0 || peak <= target.megabytes);
                std::printf(" (target %.1f s%s: %s)", target.seconds,
                            target.megabytes == 0
                                ? ""
                                : qPrintable(QStringLiteral(", %1 MB").arg(target.megabytes)),
                            ok ? "met" : "MISSED");
                met = met && ok;
            }
        std::printf("\n");

        form.SourceCode->verticalScrollBar()->setValue(0);
        form.SourceCode->horizontalScrollBar()->setValue(0);
        for (const bool down : {true, false}) {
            QScrollBar* bar = down ? form.SourceCode->verticalScrollBar()
                                   : form.SourceCode->horizontalScrollBar();
            const ScrollRun run = ScrollByPages(*form.SourceCode, bar);
            const bool ok = run.longest <= kPageScrollTarget;
            std::printf("%d x %d: one page %s: median %.4f s, longest %.4f s of %d (target %.3f "
                        "s: %s)\n",
                        size, size, down ? "down" : "across", run.median, run.longest,
                        kPagesScrolled, kPageScrollTarget, ok ? "met" : "MISSED");
            met = met && ok;
        }
    }

    {
        const std::string path = WriteColourPicture(dir, kPreviewSide);
        TForm1 form;
        const PreviewRun run = HighlightInDialog(*form.OpenPictureDialog, path);
        const bool ok = !run.size.isEmpty() && run.longestHold <= kPreviewHoldTarget;
        std::printf("preview of a %d x %d 32-bit picture: \"%s\" shown after %.3f s, interface "
                    "thread held at most %.3f s (target %.3f s: %s)\n",
                    kPreviewSide, kPreviewSide, qPrintable(run.size), run.shownAfter,
                    run.longestHold, kPreviewHoldTarget, ok ? "met" : "MISSED");
        met = met && ok;

        QElapsedTimer clock;
        clock.start();
        form.LoadPicture(path);
        while (form.Busy())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double whole = static_cast<double>(clock.nsecsElapsed()) / 1e9;

        form.LoadPicture(path);
        QEventLoop underWay;
        QTimer::singleShot(kLoadingBeforeClose, &underWay, &QEventLoop::quit);
        underWay.exec();
        const bool loading = form.Busy();
        clock.start();
        form.close();
        QThreadPool::globalInstance()->waitForDone();
        const double closed = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        const bool closedInTime = loading && closed <= kCloseTarget;
        std::printf("closed while loading the %d x %d 32-bit picture (%.3f s to load whole): "
                    "%s, ended %.3f s after the close (target %.1f s: %s)\n",
                    kPreviewSide, kPreviewSide, whole, loading ? "loading" : "NOT LOADING", closed,
                    kCloseTarget, closedInTime ? "met" : "MISSED");
        met = met && closedInTime;
    }
    return met ? 0 : 1;
}
