// Generate code through the real main window on the offscreen platform: the time
// from the click to the confirmation message, and the program's peak memory.
//
// window_bench [size...]   (square one-bit pictures; 4096 and 8192 by default)

#include "platform/Forms.h"
#include "shell/fMainform.h"
#include "tests/support/BmpWriter.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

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

constexpr Target kTargets[] = {{4096, 0.5, 0}, {8192, 2.0, 600}};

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
    }
    return met ? 0 : 1;
}
