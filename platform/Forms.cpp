#include "platform/Forms.h"

#include "base/Exception.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <QtConcurrent/QtConcurrentRun>

#include <cassert>
#include <exception>

TApplication* Application = nullptr;

namespace {

constexpr int kPreviewPaneSize = 160;
const QString kPreviewName = QStringLiteral("Preview");
const QString kPreviewSizeDescription = QStringLiteral("Size of the picture");

// A form is a window to a screen reader, which then says its title as it gets the focus.
QAccessibleInterface* AccessibleForm(const QString&, QObject* object)
{
    if (auto* form = dynamic_cast<TForm*>(object))
        return new QAccessibleWidget(form, QAccessible::Window);
    return nullptr;
}

std::string MessageOf(const std::exception& failure)
{
    if (const auto* exception = dynamic_cast<const Exception*>(&failure))
        return exception->Message();
    return failure.what();
}

// A message that ends in a letter, a digit or anything else above "." gets a
// full stop; one that ends in ".", "!" or ")" is shown as it is.
std::string WithFullStop(std::string message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        message += '.';
    return message;
}

void ShowMessageBox(QWidget* owner, QMessageBox::Icon icon, const QString& text)
{
    QMessageBox box(icon, Application->Title(), text, QMessageBox::Ok, owner);
    // Messages carry file names, which must not be read as markup.
    box.setTextFormat(Qt::PlainText);
    // As a Windows message box does, Ctrl+C copies the caption, the text and the
    // button, so that a message naming a file can be passed on as it is.
    auto* copy = new QShortcut(QKeySequence::Copy, &box);
    QObject::connect(copy, &QShortcut::activated, &box, [&box] {
        const QString rule = QStringLiteral("---------------------------\r\n");
        QString button = box.button(QMessageBox::Ok)->text();
        button.remove(QLatin1Char('&'));
        QApplication::clipboard()->setText(rule + box.windowTitle() + QStringLiteral("\r\n") +
                                           rule + box.text() + QStringLiteral("\r\n") + rule +
                                           button + QStringLiteral("\r\n") + rule);
    });
    box.exec();
}

// Runs an action once its window is exposed: mapped and, under a window manager,
// placed by it.
class WhenExposed : public QObject {
public:
    WhenExposed(QWindow* window, std::function<void()> action)
        : QObject(window), action_(std::move(action))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            // After the exposure has been handled, as any other event would be.
            QTimer::singleShot(0, watched, std::move(action_));
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> action_;
};

} // namespace

TForm::~TForm()
{
    StopWork();
}

void TForm::RunInBackground(std::function<void(const std::atomic<bool>& stop)> work,
                            std::function<void()> then)
{
    StopWork();
    busy_ = true;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    auto stop = std::make_shared<std::atomic<bool>>(false);
    stop_ = stop;
    auto* watcher = new QFutureWatcher<std::exception_ptr>(this);
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, watcher, stop, then = std::move(then)] {
                const std::exception_ptr failure = watcher->result();
                watcher->deleteLater();
                if (stop->load())
                    return;
                stop_.reset();
                EndBusy();
                try {
                    if (failure)
                        std::rethrow_exception(failure);
                    then();
                } catch (const std::exception& exception) {
                    Application->HandleException(this, exception);
                }
            });
    watcher->setFuture(QtConcurrent::run([work = std::move(work), stop]() -> std::exception_ptr {
        try {
            work(*stop);
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }));
}

void TForm::EndBusy()
{
    busy_ = false;
    QGuiApplication::restoreOverrideCursor();
}

void TForm::StopWork()
{
    if (stop_ != nullptr)
        stop_->store(true);
    stop_.reset();
    if (busy_)
        EndBusy();
}

void TForm::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // The program waits for the threads of its work as it ends.
    StopWork();
    if (Application != nullptr && Application->MainForm() == this)
        QCoreApplication::quit();
}

TBusyCursor::TBusyCursor()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

TBusyCursor::~TBusyCursor()
{
    End();
}

void TBusyCursor::End()
{
    if (showing_)
        QGuiApplication::restoreOverrideCursor();
    showing_ = false;
}

TApplication::TApplication(char* programPath) : argv_{programPath, nullptr}
{
    assert(Application == nullptr);
    Application = this;
}

TApplication::~TApplication()
{
    // The forms go first, while the Qt application they live in still exists;
    // the Qt application then hands the clipboard to a clipboard manager.
    forms_.clear();
    application_.reset();
    Application = nullptr;
}

void TApplication::Initialize()
{
    application_ = std::make_unique<QApplication>(argc_, argv_);
    QAccessible::installFactory(AccessibleForm);
    // The installed program, its desktop entry and its icon share one name, by which
    // the desktop finds the entry and the icon theme the icon.
    QGuiApplication::setDesktopFileName(Title());
    QApplication::setWindowIcon(QIcon::fromTheme(Title()));
}

void TApplication::RunFirst(const QWidget* sender, std::function<void()> action)
{
    auto handled = [this, sender, action = std::move(action)] {
        try {
            action();
        } catch (const std::exception& failure) {
            HandleException(sender, failure);
        }
    };
    const QWidget* window = sender->window();
    // The window system's window, made now if it is not shown yet.
    window->winId();
    QWindow* handle = window->windowHandle();
    if (handle->isExposed())
        QTimer::singleShot(0, handle, std::move(handled));
    else
        new WhenExposed(handle, std::move(handled));
}

void TApplication::Run()
{
    if (TForm* form = MainForm())
        form->show();
    QApplication::exec();
}

QString TApplication::Title() const
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

void TApplication::HandleException(const QWidget* sender, const std::exception& failure)
{
    ShowMessageBox(sender->window(), QMessageBox::Critical,
                   QString::fromLocal8Bit(WithFullStop(MessageOf(failure))));
}

TImage::TImage(QWidget* parent) : QWidget(parent)
{
    picture_.OnChange = [this] { update(); };
}

void TImage::paintEvent(QPaintEvent*)
{
    if (const TGraphic* graphic = picture_.Graphic()) {
        QPainter painter(this);
        painter.drawImage(0, 0, graphic->PreviewImage(width(), height()));
    }
}

TBevel::TBevel(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

TButton::TButton(QWidget* parent, const QString& caption) : QPushButton(caption, parent)
{
    connect(this, &QPushButton::clicked, this, [this] {
        if (const auto* form = dynamic_cast<const TForm*>(window());
            form != nullptr && form->Busy())
            return;
        try {
            if (OnClick)
                OnClick();
        } catch (const std::exception& failure) {
            Application->HandleException(this, failure);
        }
    });
}

void TButton::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QPushButton::keyPressEvent(event);
        return;
    }
    // A key held down presses the button once.
    if (!event->isAutoRepeat())
        click();
}

TOpenPictureDialog::TOpenPictureDialog(QWidget* parent)
    : QFileDialog(parent), previewImage_(new QLabel(this)), previewSize_(new QLabel(this))
{
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::ExistingFile);
    setAcceptMode(QFileDialog::AcceptOpen);
    setNameFilters({QStringLiteral("All (*.bmp *.ico *.emf *.wmf *.png *.jpg *.jpeg *.pbm *.pgm "
                                   "*.ppm *.pnm *.xbm *.gif)"),
                    QStringLiteral("Bitmaps (*.bmp)"), QStringLiteral("Icons (*.ico)"),
                    QStringLiteral("Enhanced Metafiles (*.emf)"),
                    QStringLiteral("Metafiles (*.wmf)"), QStringLiteral("PNG Images (*.png)"),
                    QStringLiteral("JPEG Images (*.jpg *.jpeg)"),
                    QStringLiteral("PBM, PGM and PPM Images (*.pbm *.pgm *.ppm *.pnm)"),
                    QStringLiteral("X Bitmaps (*.xbm)"), QStringLiteral("GIF Images (*.gif)")});

    previewImage_->setFixedSize(kPreviewPaneSize, kPreviewPaneSize);
    previewImage_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    previewImage_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    previewSize_->setAlignment(Qt::AlignHCenter);
    auto* pane = new QVBoxLayout;
    pane->addWidget(previewSize_);
    pane->addWidget(previewImage_);
    pane->addStretch();
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addLayout(pane, 0, grid->columnCount(), grid->rowCount(), 1);

    previewImage_->setObjectName(QStringLiteral("previewImage"));
    previewSize_->setObjectName(QStringLiteral("previewSize"));

    // A file picked in the list and a name typed into the field both count.
    connect(this, &QFileDialog::currentChanged, this, &TOpenPictureDialog::ShowPreview);
    connect(&previewDecoding_, &QFutureWatcher<Preview>::finished, this,
            &TOpenPictureDialog::PreviewDecoded);
    // The dialog's own fields are named by their labels; the pane's are not labelled.
    previewImage_->setAccessibleName(kPreviewName);
    previewSize_->setAccessibleDescription(kPreviewSizeDescription);

    name_ = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (name_ != nullptr) {
        connect(name_, &QLineEdit::textChanged, this, [this] {
            const QStringList files = selectedFiles();
            ShowPreview(files.isEmpty() ? QString() : files.front());
        });
        completer_ = name_->completer();
        name_->setCompleter(nullptr);
    }
}

bool TOpenPictureDialog::Execute()
{
    // The list still selects the file chosen last time; a whole name then typed or
    // pasted into the field would be added to that selection, and the old file
    // would come back as the choice.
    for (auto* view : findChildren<QAbstractItemView*>())
        view->clearSelection();
    // The completer's list of names is a window of its own: left open, or opened by
    // a folder listed after the dialog closed, it would take the next click.
    // Detached from the field while the dialog is closed (see done()), it closes and
    // stays so.
    if (name_ != nullptr)
        name_->setCompleter(completer_);
    const int result = exec();
    if (result != QDialog::Accepted || selectedFiles().isEmpty())
        return false;
    fileName_ = QFile::encodeName(selectedFiles().front()).toStdString();
    return true;
}

void TOpenPictureDialog::done(int result)
{
    // Before the dialog hides: no moment in which the list is on screen without it.
    if (name_ != nullptr)
        name_->setCompleter(nullptr);
    QFileDialog::done(result);
}

TOpenPictureDialog::Preview TOpenPictureDialog::DecodePreview(const QString& path)
{
    Preview preview{path, {}, {}};
    if (!QFileInfo(path).isFile())
        return preview;
    TPicture picture;
    // A file that cannot be loaded has no preview; the error only counts once
    // the user accepts the file.
    try {
        picture.LoadFromFile(QFile::encodeName(path).toStdString());
    } catch (const std::exception&) {
        return preview;
    }
    const TGraphic* graphic = picture.Graphic();
    preview.size = QStringLiteral("%1 x %2").arg(graphic->Width()).arg(graphic->Height());
    preview.image = graphic->PreviewImage(kPreviewPaneSize - 2, kPreviewPaneSize - 2);
    return preview;
}

void TOpenPictureDialog::ShowPreview(const QString& path)
{
    if (path == previewPath_)
        return;
    previewPath_ = path;
    previewImage_->clear();
    previewSize_->clear();
    if (!previewDecoding_.isRunning())
        previewDecoding_.setFuture(QtConcurrent::run(&TOpenPictureDialog::DecodePreview, path));
}

void TOpenPictureDialog::PreviewDecoded()
{
    const Preview preview = previewDecoding_.result();
    if (preview.path != previewPath_) {
        previewDecoding_.setFuture(
            QtConcurrent::run(&TOpenPictureDialog::DecodePreview, previewPath_));
        return;
    }
    previewSize_->setText(preview.size);
    previewImage_->setPixmap(QPixmap::fromImage(preview.image));
}

void ShowInformation(QWidget* owner, const QString& text)
{
    ShowMessageBox(owner->window(), QMessageBox::Information, text);
}
