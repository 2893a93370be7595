#include "base/Exception.h"
#include "platform/Forms.h"
#include "shell/fMainform.h"
#include "tests/support/BmpWriter.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

const QString kData = QStringLiteral(LCDPAGE_TEST_DATA "/window/");
const QString kConfirmation = QStringLiteral("Source code has been copied to the clipboard");
const QString kMonochrome = QStringLiteral("Only monochrome images can be processed.");

// The cursor that shows over the program's windows: the arrow unless one is set.
Qt::CursorShape CursorShape()
{
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor == nullptr ? Qt::ArrowCursor : cursor->shape();
}

struct ShownBox {
    QMessageBox::Icon icon;
    QString title;
    QString text;
    Qt::TextFormat format;
    qsizetype buttons;
    QWidget* owner;
    Qt::CursorShape cursor;
};

// Answers the modal windows a command opens, in order: the file dialog with a
// file or a cancel, a message box with OK (noting what it showed).
class Modals {
public:
    void Open(const QString& path)
    {
        answers_.push_back([path](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY2(dialog != nullptr, "expected the open dialog");
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY2(name != nullptr, "the dialog has no file name field");
            name->setText(path);
            static_cast<QDialog*>(dialog)->accept();
        });
    }

    void Cancel()
    {
        answers_.push_back([](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY2(dialog != nullptr, "expected the open dialog");
            dialog->reject();
        });
    }

    void Ok()
    {
        answers_.push_back([this](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY2(box != nullptr, "expected a message box");
            boxes.push_back({box->icon(), box->windowTitle(), box->text(), box->textFormat(),
                             box->buttons().size(), box->parentWidget(), CursorShape()});
            box->button(QMessageBox::Ok)->click();
        });
    }

    void Answer(std::function<void(QWidget*)> answer) { answers_.push_back(std::move(answer)); }

    // Runs the command, and unless told otherwise waits until no form is busy with
    // work the command started; a modal window nobody expected is closed and fails
    // the test.
    void Run(const std::function<void()>& command, bool untilIdle = true)
    {
        QTimer timer;
        timer.setInterval(5);
        bool unexpected = false;
        bool answering = false;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr || answering)
                return;
            if (answers_.empty()) {
                unexpected = true;
                modal->close();
                return;
            }
            auto answer = std::move(answers_.front());
            answers_.pop_front();
            answering = true;
            answer(modal);
            answering = false;
            if (QApplication::activeModalWidget() == modal) {
                unexpected = true;
                modal->close();
            }
        });
        timer.start();
        command();
        if (untilIdle)
            QTRY_VERIFY_WITH_TIMEOUT(NoFormBusy(), 20000);
        timer.stop();
        QVERIFY2(!unexpected, "a modal window was left open or opened unexpectedly");
        QVERIFY2(answers_.empty(), "a modal window the test expected did not open");
    }

    std::vector<ShownBox> boxes;

private:
    static bool NoFormBusy()
    {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (const auto* form = dynamic_cast<const TForm*>(window); form && form->Busy())
                return false;
        return true;
    }

    std::deque<std::function<void(QWidget*)>> answers_;
};

QString ReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll());
}

// A one-bit black and white picture.
void WritePicture(const QString& path, int width, int height,
                  const std::function<bool(int x, int y)>& isBlack)
{
    OneBitBmp bmp;
    for (int y = 0; y < height; ++y) {
        std::string row(static_cast<std::size_t>(width), '.');
        for (int x = 0; x < width; ++x)
            if (isBlack(x, y))
                row[static_cast<std::size_t>(x)] = '#';
        bmp.rows.push_back(row);
    }
    bmp.Write(QFile::encodeName(path).toStdString());
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }

    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

QModelIndex FindRow(const QListView* list, const QString& text)
{
    const QAbstractItemModel* model = list->model();
    for (int row = 0; row < model->rowCount(list->rootIndex()); ++row) {
        const QModelIndex index = model->index(row, 0, list->rootIndex());
        if (index.data().toString() == text)
            return index;
    }
    return {};
}

bool IsBlank(const QImage& image, QRgb background)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background)
                return false;
    return true;
}

} // namespace

class MainformTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TForm1> form_;
    QTemporaryDir dir_;

    void Load(const QString& path, Modals& modals)
    {
        modals.Open(path);
        modals.Run([&] { form_->Button2->click(); });
    }

    void Generate(Modals& modals)
    {
        modals.Ok();
        modals.Run([&] { form_->Button1->click(); });
    }

    // The view's lines as it holds them; a text that ends with a line break ends with
    // an empty line.
    QStringList ViewLines() const
    {
        return form_->SourceCode->Text().split(QStringLiteral("\r\n"));
    }

    QRgb Background() const { return form_->palette().color(QPalette::Window).rgb(); }

private slots:
    void init()
    {
        form_ = std::make_unique<TForm1>();
        QApplication::clipboard()->setText(QStringLiteral("before"));
    }

    void cleanup() { form_.reset(); }

    void startsEmptyWithGenerateDisabled()
    {
        QCOMPARE(form_->windowTitle(), QStringLiteral("Bitmap to graphic LCD source code"));
        QCOMPARE(form_->minimumSize(), QSize(602, 365));
        QCOMPARE(form_->maximumSize(), QSize(602, 365));
        QVERIFY(!form_->Button1->isEnabled());
        QVERIFY(form_->Image1->Picture().Graphic() == nullptr);
        QVERIFY(form_->SourceCode->Text().isEmpty());
        QVERIFY(form_->OpenPictureDialog->FileName().empty());

        Modals modals;
        modals.Cancel();
        modals.Run([&] { form_->Button2->click(); });
        QVERIFY2(!form_->Button1->isEnabled(), "cancelling enabled Generate code");
    }

    void dialogOffersPictureKinds()
    {
        const TOpenPictureDialog* dialog = form_->OpenPictureDialog;
        QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
        QCOMPARE(
            dialog->nameFilters(),
            QStringList(
                {QStringLiteral("All (*.bmp *.ico *.emf *.wmf *.png *.jpg *.jpeg "
                                "*.pbm *.pgm *.ppm *.pnm *.xbm *.gif)"),
                 QStringLiteral("Bitmaps (*.bmp)"), QStringLiteral("Icons (*.ico)"),
                 QStringLiteral("Enhanced Metafiles (*.emf)"), QStringLiteral("Metafiles (*.wmf)"),
                 QStringLiteral("PNG Images (*.png)"), QStringLiteral("JPEG Images (*.jpg *.jpeg)"),
                 QStringLiteral("PBM, PGM and PPM Images (*.pbm *.pgm *.ppm *.pnm)"),
                 QStringLiteral("X Bitmaps (*.xbm)"), QStringLiteral("GIF Images (*.gif)")}));
    }

    // A screen reader names every control of the window and of the open dialog that
    // the keyboard reaches, and the dialog's preview.
    void everyControlIsNamed()
    {
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        Modals modals;
        QStringList unnamed;
        auto collect = [&unnamed](QWidget* window) {
            for (QWidget* widget : window->findChildren<QWidget*>())
                if (widget->isVisible() && widget->focusPolicy() != Qt::NoFocus &&
                    QAccessible::queryAccessibleInterface(widget)
                        ->text(QAccessible::Name)
                        .isEmpty())
                    unnamed << QString::fromLatin1(widget->metaObject()->className()) +
                                   QLatin1Char(' ') + widget->objectName();
        };
        collect(form_.get());
        QString preview;
        modals.Answer([&](QWidget* modal) {
            collect(modal);
            preview = QAccessible::queryAccessibleInterface(
                          modal->findChild<QLabel*>(QStringLiteral("previewImage")))
                          ->text(QAccessible::Name);
            static_cast<QDialog*>(modal)->reject();
        });
        modals.Run([&] { form_->Button2->click(); });
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
        QCOMPARE(preview, QStringLiteral("Preview"));
    }

    void previewPaneShowsLoadablePicturesOnly()
    {
        TOpenPictureDialog* dialog = form_->OpenPictureDialog;
        auto* size = dialog->findChild<QLabel*>(QStringLiteral("previewSize"));
        auto* image = dialog->findChild<QLabel*>(QStringLiteral("previewImage"));
        QVERIFY(size != nullptr && image != nullptr);

        emit dialog->currentChanged(kData + QStringLiteral("pal1.bmp"));
        QTRY_COMPARE(size->text(), QStringLiteral("127 x 64"));
        QVERIFY(!image->pixmap().isNull());

        const QString damaged = dir_.filePath(QStringLiteral("damaged.bmp"));
        QFile file(damaged);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("BM");
        file.close();
        emit dialog->currentChanged(damaged);
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QVERIFY(size->text().isEmpty());
        QVERIFY(image->pixmap().isNull());
        QVERIFY2(QApplication::activeModalWidget() == nullptr, "a preview failure opened a window");
    }

    // Files highlighted one after the other, faster than they are decoded: the pane
    // ends with the last one and never goes back to an earlier one.
    void previewPaneShowsLastFileHighlighted()
    {
        TOpenPictureDialog* dialog = form_->OpenPictureDialog;
        auto* size = dialog->findChild<QLabel*>(QStringLiteral("previewSize"));
        QVERIFY(size != nullptr);
        for (const char* name : {"pal1.bmp", "rgb24.bmp", "wide.bmp", "logo.bmp"})
            emit dialog->currentChanged(kData + QLatin1String(name));
        QVERIFY(size->text().isEmpty());
        QThreadPool::globalInstance()->waitForDone();
        QTRY_COMPARE(size->text(), QStringLiteral("3 x 8"));
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(size->text(), QStringLiteral("3 x 8"));
    }

    // However the dialog is accepted, nothing of it stays on screen: a completer's
    // list left open would take the next click.
    void acceptedDialogLeavesNoWindow_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Return while the completer's list shows") << QStringLiteral("completer");
        QTest::newRow("Return at once on a pasted name") << QStringLiteral("paste");
        QTest::newRow("Open button after typing the name") << QStringLiteral("button");
        QTest::newRow("double-click on the file") << QStringLiteral("double-click");
    }

    void acceptedDialogLeavesNoWindow()
    {
        QFETCH(QString, how);
        const QString path = kData + QStringLiteral("logo.bmp");
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));

        Modals modals;
        modals.Answer([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY2(dialog != nullptr, "expected the open dialog");
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(name != nullptr);
            if (how == QLatin1String("double-click")) {
                dialog->setDirectory(kData);
                auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
                QVERIFY(list != nullptr);
                QModelIndex file;
                QTRY_VERIFY((file = FindRow(list, QStringLiteral("logo.bmp"))).isValid());
                const QPoint centre = list->visualRect(file).center();
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
                QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre);
                return;
            }
            name->setFocus();
            if (how == QLatin1String("paste")) {
                QApplication::clipboard()->setText(path);
                QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
                QTest::keyClick(name, Qt::Key_Return);
                return;
            }
            // Typed key by key, as a person types, with the events of the folders read
            // meanwhile handled in between.
            QTest::keyClicks(name, path, Qt::NoModifier, 5);
            if (how == QLatin1String("completer")) {
                QTRY_VERIFY(name->completer()->popup()->isVisible());
                QTest::keyClick(name->completer()->popup(), Qt::Key_Return);
            } else {
                auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
                QVERIFY(buttons != nullptr);
                QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
            }
        });
        modals.Run([&] { form_->Button2->click(); });

        QCOMPARE(form_->OpenPictureDialog->FileName(), QFile::encodeName(path).toStdString());
        QVERIFY(form_->Button1->isEnabled());
        QStringList visible;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && window != form_.get())
                visible << QString::fromLatin1(window->metaObject()->className());
        QVERIFY2(visible.isEmpty(), qPrintable(visible.join(QLatin1Char(' '))));
    }

    void tabOrderIsGenerateSourceLoad()
    {
        form_->show();
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        // Generate code is disabled at start, so the source view has the focus and
        // Tab goes round the view and Load image only.
        QCOMPARE(QApplication::focusWidget(), form_->SourceCode);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form_->Button2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form_->SourceCode);

        // Once Generate code is enabled, it comes first.
        form_->Button1->setEnabled(true);
        form_->Button2->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form_->Button1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form_->SourceCode);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form_->Button2);
    }

    void generateFillsViewAndClipboard()
    {
        Modals modals;
        Load(kData + QStringLiteral("pal1.bmp"), modals);
        QVERIFY(form_->Button1->isEnabled());

        const QString expected = ReadFile(kData + QStringLiteral("pal1.txt"));
        QVERIFY(expected.endsWith(QLatin1String("} ;\r\n")));
        for (int run = 0; run < 2; ++run) {
            Generate(modals);
            QCOMPARE(ViewLines(), expected.split(QStringLiteral("\r\n")));
            QCOMPARE(QApplication::clipboard()->text(), expected);
        }
        QCOMPARE(modals.boxes.size(), std::size_t{2});
        for (const ShownBox& box : modals.boxes) {
            QCOMPARE(box.icon, QMessageBox::Information);
            QCOMPARE(box.text, kConfirmation);
            QCOMPARE(box.buttons, 1);
            QCOMPARE(box.owner, form_.get());
        }
    }

    // Every way of copying out of the view gives CR LF line ends, as Generate
    // code's copy does.
    void handCopiesEndLinesWithCrLf_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("lines"); // copied from the top; 0 for all of them
        QTest::newRow("Ctrl+A, Ctrl+C") << QStringLiteral("select all") << 0;
        QTest::newRow("Shift+Down twice, Ctrl+C") << QStringLiteral("shift down") << 2;
        QTest::newRow("mouse drag over two lines, Ctrl+C") << QStringLiteral("drag") << 2;
        QTest::newRow("Ctrl+A, Copy in the context menu") << QStringLiteral("menu") << 0;
    }

    void handCopiesEndLinesWithCrLf()
    {
        QFETCH(QString, how);
        QFETCH(int, lines);
        Modals modals;
        Load(kData + QStringLiteral("pal1.bmp"), modals);
        Generate(modals);
        form_->show();
        form_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        QApplication::clipboard()->setText(QStringLiteral("before"));

        TMemo* view = form_->SourceCode;
        view->setFocus();
        if (how == QLatin1String("select all") || how == QLatin1String("menu")) {
            QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        } else if (how == QLatin1String("shift down")) {
            QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
            QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
            QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
        } else {
            const QPoint from = view->CursorRect(0, 0).center();
            const QPoint to = view->CursorRect(2, 0).center();
            // A press inside the selection Generate code left would drag it away.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, to);
            QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
            QMouseEvent drag(QEvent::MouseMove, to, view->viewport()->mapToGlobal(to), Qt::NoButton,
                             Qt::LeftButton, {});
            QApplication::sendEvent(view->viewport(), &drag);
            QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to);
        }
        if (how == QLatin1String("menu")) {
            const QPoint inside = view->viewport()->rect().center();
            QContextMenuEvent click(QContextMenuEvent::Mouse, inside,
                                    view->viewport()->mapToGlobal(inside));
            QApplication::sendEvent(view->viewport(), &click);
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY2(menu != nullptr, "no context menu");
            QAction* copy = nullptr;
            for (QAction* action : menu->actions())
                if (action->text().startsWith(QLatin1String("&Copy")))
                    copy = action;
            QVERIFY2(copy != nullptr && copy->isEnabled(), "no Copy in the context menu");
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(copy).center());
        } else {
            QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        }

        QString expected = ReadFile(kData + QStringLiteral("pal1.txt"));
        if (lines > 0) {
            qsizetype end = 0;
            for (int line = 0; line < lines; ++line)
                end = expected.indexOf(QLatin1String("\r\n"), end) + 2;
            expected.truncate(end);
        }
        QCOMPARE(QApplication::clipboard()->text(), expected);
    }

    void cancelKeepsPictureAndName()
    {
        Modals modals;
        Load(kData + QStringLiteral("pal1.bmp"), modals);
        const TGraphic* loaded = form_->Image1->Picture().Graphic();
        const std::string name = form_->OpenPictureDialog->FileName();

        modals.Cancel();
        modals.Run([&] { form_->Button2->click(); });
        QCOMPARE(form_->Image1->Picture().Graphic(), loaded);
        QCOMPARE(form_->OpenPictureDialog->FileName(), name);
        Generate(modals);
        QCOMPARE(ViewLines().front(), QStringLiteral("// LCD data for image pal1.bmp"));
    }

    void failedLoadKeepsPictureAndItsName_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("content");

        QFile pal1(kData + QStringLiteral("pal1.bmp"));
        QVERIFY(pal1.open(QIODevice::ReadOnly));
        const QByteArray bmp = pal1.readAll();
        QTest::newRow("truncated bitmap") << QStringLiteral("cut.bmp") << bmp.left(100);
        QTest::newRow("unknown extension") << QStringLiteral("pal1.png") << bmp;
        QTest::newRow("empty icon") << QStringLiteral("empty.ico") << QByteArray();
    }

    void failedLoadKeepsPictureAndItsName()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, content);
        const QString path = dir_.filePath(fileName);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();

        Modals modals;
        Load(kData + QStringLiteral("pal1.bmp"), modals);
        const TGraphic* loaded = form_->Image1->Picture().Graphic();
        modals.Open(path);
        modals.Ok();
        modals.Run([&] { form_->Button2->click(); });

        QCOMPARE(modals.boxes.size(), std::size_t{1});
        const ShownBox& error = modals.boxes.front();
        QCOMPARE(error.icon, QMessageBox::Critical);
        QCOMPARE(error.title, QStringLiteral("shell_window_test"));
        QCOMPARE(error.owner, form_.get());
        QVERIFY2(error.text.startsWith(path + QStringLiteral(": ")), qPrintable(error.text));
        QCOMPARE(form_->Image1->Picture().Graphic(), loaded);
        QCOMPARE(form_->OpenPictureDialog->FileName(), QFile::encodeName(path).toStdString());
        QVERIFY(form_->Button1->isEnabled());

        // The text names the file its picture came from, not the one that failed.
        Generate(modals);
        QCOMPARE(ViewLines().front(), QStringLiteral("// LCD data for image pal1.bmp"));
    }

    // A load runs off the interface thread: the window shows the busy cursor and
    // refuses both commands, by click or by key, until the picture is in place or
    // refused, which ends as it always did.
    void loadRunsInBackgroundAndRefusesCommands_data()
    {
        QTest::addColumn<bool>("loads");
        QTest::newRow("a picture") << true;
        QTest::newRow("a damaged picture") << false;
    }

    void loadRunsInBackgroundAndRefusesCommands()
    {
        QFETCH(bool, loads);
        QString path = kData + QStringLiteral("logo.bmp");
        if (!loads) {
            path = dir_.filePath(QStringLiteral("cut.bmp"));
            QFile cut(path);
            QVERIFY(cut.open(QIODevice::WriteOnly));
            cut.write(QByteArray("BM", 2));
        }
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        Modals modals;
        Load(kData + QStringLiteral("pal1.bmp"), modals);
        const TGraphic* previous = form_->Image1->Picture().Graphic();

        // Back at once, with the picture still to come: the interface thread did not read it.
        form_->LoadPicture(QFile::encodeName(path).toStdString());
        QVERIFY(form_->Busy());
        QCOMPARE(CursorShape(), Qt::WaitCursor);
        modals.Run(
            [&] {
                form_->Button2->click();
                form_->Button1->click();
                QTest::keyClick(form_->Button1, Qt::Key_Return);
                QTest::keyClick(form_->Button2, Qt::Key_Space);
            },
            false);
        QVERIFY(form_->SourceCode->Text().isEmpty());
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
        QCOMPARE(form_->Image1->Picture().Graphic(), previous);
        QCOMPARE(CursorShape(), Qt::WaitCursor);

        // The interface thread handles events meanwhile, and the end of the load with them.
        if (!loads)
            modals.Ok();
        modals.Run([] {});
        QVERIFY(!form_->Busy());
        QCOMPARE(CursorShape(), Qt::ArrowCursor);
        if (loads) {
            QVERIFY(modals.boxes.empty());
            QVERIFY(form_->Image1->Picture().Graphic() != previous);
        } else {
            QCOMPARE(modals.boxes.size(), std::size_t{1});
            QCOMPARE(modals.boxes.front().icon, QMessageBox::Critical);
            QCOMPARE(modals.boxes.front().owner, form_.get());
            QCOMPARE(modals.boxes.front().cursor, Qt::ArrowCursor);
            QVERIFY(modals.boxes.front().text.startsWith(path + QStringLiteral(": ")));
            QCOMPARE(form_->Image1->Picture().Graphic(), previous);
        }
        Generate(modals);
        QCOMPARE(ViewLines().front(), QStringLiteral("// LCD data for image ") +
                                          QLatin1String(loads ? "logo.bmp" : "pal1.bmp"));
    }

    // A picture loaded while another is still loading replaces it: only the last one
    // comes into place, and a refusal of the one replaced is never shown.
    void loadReplacesTheLoadUnderWay_data()
    {
        QTest::addColumn<bool>("firstLoads");
        QTest::newRow("a picture replaced") << true;
        QTest::newRow("a damaged picture replaced") << false;
    }

    void loadReplacesTheLoadUnderWay()
    {
        QFETCH(bool, firstLoads);
        QString first = kData + QStringLiteral("pal1.bmp");
        if (!firstLoads) {
            first = dir_.filePath(QStringLiteral("cut.bmp"));
            QFile cut(first);
            QVERIFY(cut.open(QIODevice::WriteOnly));
            cut.write(QByteArray("BM", 2));
        }
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        Modals modals;
        modals.Run([&] {
            form_->LoadPicture(QFile::encodeName(first).toStdString());
            form_->LoadPicture(QFile::encodeName(kData + QStringLiteral("logo.bmp")).toStdString());
        });
        QCOMPARE(CursorShape(), Qt::ArrowCursor);
        Generate(modals);
        QCOMPARE(ViewLines().front(), QStringLiteral("// LCD data for image logo.bmp"));
    }

    // Closed while it loads, the window stops the load: nothing of it is left to wait for.
    void closingStopsTheLoad()
    {
        const QString large = dir_.filePath(QStringLiteral("large.bmp"));
        WritePicture(large, 4096, 4096, [](int x, int y) { return (x ^ y) & 1; });
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        form_->LoadPicture(QFile::encodeName(large).toStdString());
        form_->close();
        QVERIFY(!form_->Busy());
        QCOMPARE(CursorShape(), Qt::ArrowCursor);
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QVERIFY(form_->Image1->Picture().Graphic() == nullptr);
    }

    // Generate code works on the interface thread: the busy cursor shows until the
    // text is on the clipboard, and the box that follows has the arrow.
    void generateShowsBusyCursorWhileItWorks_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QMessageBox::Icon>("icon");
        QTest::newRow("one-bit picture") << QStringLiteral("pal1.bmp") << QMessageBox::Information;
        QTest::newRow("colour picture refused")
            << QStringLiteral("rgb24.bmp") << QMessageBox::Critical;
    }

    void generateShowsBusyCursorWhileItWorks()
    {
        QFETCH(QString, file);
        QFETCH(QMessageBox::Icon, icon);
        Modals modals;
        Load(kData + file, modals);
        std::vector<Qt::CursorShape> whileCopying;
        const QMetaObject::Connection copied =
            QObject::connect(QApplication::clipboard(), &QClipboard::dataChanged,
                             [&] { whileCopying.push_back(CursorShape()); });
        Generate(modals);
        QObject::disconnect(copied);
        QCOMPARE(modals.boxes.back().icon, icon);
        QCOMPARE(modals.boxes.back().cursor, Qt::ArrowCursor);
        QCOMPARE(CursorShape(), Qt::ArrowCursor);
        QCOMPARE(whileCopying.empty(), icon == QMessageBox::Critical);
        for (const Qt::CursorShape shape : whileCopying)
            QCOMPARE(shape, Qt::WaitCursor);
    }

    void returnOrEnterPressesTheFocusedButton_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("generate"); // on Generate code, else on Load image
        QTest::newRow("Return on Load image")
            << int(Qt::Key_Return) << Qt::KeyboardModifiers() << false;
        QTest::newRow("keypad Enter on Load image")
            << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << false;
        QTest::newRow("Return on Generate code")
            << int(Qt::Key_Return) << Qt::KeyboardModifiers() << true;
        QTest::newRow("keypad Enter on Generate code")
            << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << true;
        QTest::newRow("Space on Generate code, as before")
            << int(Qt::Key_Space) << Qt::KeyboardModifiers() << true;
    }

    void returnOrEnterPressesTheFocusedButton()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, generate);
        Modals modals;
        // Without the dialog, which must not be the last active window before the key.
        modals.Run([&] {
            form_->LoadPicture(QFile::encodeName(kData + QStringLiteral("pal1.bmp")).toStdString());
        });
        form_->show();
        form_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        TButton* button = generate ? form_->Button1 : form_->Button2;
        button->setFocus();
        QCOMPARE(QApplication::focusWidget(), button);

        if (generate)
            modals.Ok();
        else
            modals.Cancel();
        modals.Run([&] {
            QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
        });
        if (generate) {
            QCOMPARE(modals.boxes.back().text, kConfirmation);
            QCOMPARE(QApplication::clipboard()->text(),
                     ReadFile(kData + QStringLiteral("pal1.txt")));
        }
    }

    // Bytes of a file name that are no UTF-8 character are written as '?', as control
    // characters are, in the view and on the clipboard alike.
    void fileNameIsWrittenInUtf8_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("written");
        QTest::newRow("Latin-1 byte") << QByteArray("caf\xe9.bmp") << QStringLiteral("caf?.bmp");
        QTest::newRow("control character")
            << QByteArray("two\nlines.bmp") << QStringLiteral("two?lines.bmp");
        QTest::newRow("UTF-8") << QByteArray("caf\xc3\xa9.bmp") << QStringLiteral("caf\u00e9.bmp");
    }

    void fileNameIsWrittenInUtf8()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, written);
        const std::string path =
            QFile::encodeName(dir_.path()).toStdString() + "/" + name.toStdString();
        QFile pal1(kData + QStringLiteral("pal1.bmp"));
        QVERIFY(pal1.open(QIODevice::ReadOnly));
        const QByteArray bytes = pal1.readAll();
        std::FILE* file = std::fopen(path.c_str(), "wb");
        QVERIFY(file != nullptr);
        QCOMPARE(std::fwrite(bytes.constData(), 1, bytes.size(), file), std::size_t(bytes.size()));
        QCOMPARE(std::fclose(file), 0);

        Modals modals;
        modals.Run([&] { form_->LoadPicture(path); });
        Generate(modals);
        const QString line = QStringLiteral("// LCD data for image ") + written;
        QCOMPARE(ViewLines().front(), line);
        QVERIFY2(QApplication::clipboard()->text().startsWith(line + QStringLiteral("\r\n")),
                 qPrintable(QApplication::clipboard()->text().left(80)));
    }

    // A picture named at start is loaded only once the window is on screen where the
    // window manager put it: a box that its failure opened before then would be
    // placed for a window that has no place yet.
    void startActionWaitsForTheWindowOnScreen()
    {
        bool ran = false;
        bool exposed = false;
        Application->RunFirst(form_.get(), [&] {
            ran = true;
            exposed = form_->windowHandle()->isExposed();
        });
        QCoreApplication::processEvents();
        QVERIFY2(!ran, "ran before the window was shown");
        form_->show();
        QTRY_VERIFY(ran);
        QVERIFY(exposed);
    }

    void colourBitmapIsShownButRefused()
    {
        Modals modals;
        Load(kData + QStringLiteral("pal1.bmp"), modals);
        Generate(modals);
        const QString previous = QApplication::clipboard()->text();

        Load(kData + QStringLiteral("rgb24.bmp"), modals);
        QVERIFY2(!IsBlank(form_->Image1->grab().toImage(), Background()), "no preview");
        modals.Ok();
        modals.Run([&] { form_->Button1->click(); });

        QCOMPARE(modals.boxes.back().icon, QMessageBox::Critical);
        QCOMPARE(modals.boxes.back().text, kMonochrome);
        QVERIFY(form_->SourceCode->Text().isEmpty());
        QCOMPARE(QApplication::clipboard()->text(), previous);
        QVERIFY(form_->Button1->isEnabled());

        // The window goes on working after the failure.
        Load(kData + QStringLiteral("pal1.bmp"), modals);
        Generate(modals);
        QCOMPARE(modals.boxes.back().text, kConfirmation);
        QCOMPARE(QApplication::clipboard()->text(), previous);
    }

    // The same 10 x 16 picture in each file: a border on the left and the bottom, and a
    // diagonal from the top-left corner.
    void oneBitPngOrPbmConvertsAsABitmapDoes_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("PNG, grey") << QStringLiteral("png/onebit-grey.png");
        QTest::newRow("PNG, palette") << QStringLiteral("png/onebit-palette.png");
        QTest::newRow("PNG, interlaced") << QStringLiteral("png/onebit-interlaced.png");
        QTest::newRow("PBM, plain") << QStringLiteral("pnm/frame-plain.pbm");
        QTest::newRow("PBM, raw") << QStringLiteral("pnm/frame-raw.pbm");
    }

    void oneBitPngOrPbmConvertsAsABitmapDoes()
    {
        QFETCH(QString, file);
        Modals modals;
        Load(QStringLiteral(LCDPAGE_TEST_DATA "/") + file, modals);
        const QImage preview = form_->Image1->grab().toImage();
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 10; ++x)
                QCOMPARE(preview.pixel(x, y) == qRgb(0, 0, 0), x == 0 || y == 15 || x == y);

        Generate(modals);
        const QString name = file.mid(file.indexOf(QLatin1Char('/')) + 1);
        const QString expected = QStringLiteral("// LCD data for image ") + name +
                                 QStringLiteral("\r\n"
                                                "#include <avr/pgmspace.h>\r\n"
                                                "#define IMAGE_HEIGHT 16\r\n"
                                                "#define IMAGE_WIDTH 10\r\n"
                                                "static prog_uchar image[] = {\r\n"
                                                "0xFF, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, "
                                                "0x00, 0x00,\r\n"
                                                "0xFF, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, "
                                                "0x81, 0x82\r\n"
                                                "} ;\r\n");
        QCOMPARE(ViewLines(), expected.split(QStringLiteral("\r\n")));
        QCOMPARE(QApplication::clipboard()->text(), expected);
        QCOMPARE(modals.boxes.back().text, kConfirmation);
    }

    // Pictures of more than one bit in the new kinds: the preview shows their colours,
    // Generate code refuses them as it refuses a colour bitmap.
    void newKindsOfMoreBitsAreShownButRefused_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("PNG, 8-bit colour")
            << QStringLiteral("png/suite/basn2c08.png") << QPoint(0, 0) << QColor(255, 255, 255);
        QTest::newRow("PNG, 2-bit grey")
            << QStringLiteral("png/suite/basn0g02.png") << QPoint(8, 0) << QColor(170, 170, 170);
        QTest::newRow("JPEG") << QStringLiteral("jpeg/colour.jpg") << QPoint(4, 4)
                              << QColor(200, 30, 40);
        QTest::newRow("PGM") << QStringLiteral("pnm/ramp-plain.pgm") << QPoint(1, 0)
                             << QColor(85, 85, 85);
        QTest::newRow("PPM") << QStringLiteral("pnm/colour-raw.ppm") << QPoint(0, 1)
                             << QColor(0, 0, 255);
    }

    void newKindsOfMoreBitsAreShownButRefused()
    {
        QFETCH(QString, file);
        QFETCH(QPoint, at);
        QFETCH(QColor, colour);
        Modals modals;
        Load(QStringLiteral(LCDPAGE_TEST_DATA "/") + file, modals);
        const QColor shown = form_->Image1->grab().toImage().pixelColor(at);
        // JPEG is lossy: within a few steps of the colour it was made of.
        QVERIFY2(std::abs(shown.red() - colour.red()) <= 3 &&
                     std::abs(shown.green() - colour.green()) <= 3 &&
                     std::abs(shown.blue() - colour.blue()) <= 3,
                 qPrintable(shown.name()));

        Generate(modals);
        QCOMPARE(modals.boxes.back().icon, QMessageBox::Critical);
        QCOMPARE(modals.boxes.back().text, kMonochrome);
        QVERIFY(form_->SourceCode->Text().isEmpty());
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
        QVERIFY(form_->Button1->isEnabled());
    }

    void heightNotMultipleOf8IsRefused()
    {
        const QString path = dir_.filePath(QStringLiteral("tall.bmp"));
        WritePicture(path, 16, 12, [](int x, int) { return x == 0; });
        Modals modals;
        Load(path, modals);
        Generate(modals);
        QCOMPARE(modals.boxes.back().icon, QMessageBox::Critical);
        QCOMPARE(modals.boxes.back().text, QStringLiteral("Image height must be a multiple of 8."));
        QVERIFY(form_->SourceCode->Text().isEmpty());
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
    }

    void iconOrMetafileBlanksPreviewAndIsRefusedTwice_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::newRow("icon") << QStringLiteral("icon.ico");
        QTest::newRow("enhanced metafile") << QStringLiteral("drawing.emf");
        QTest::newRow("metafile") << QStringLiteral("drawing.wmf");
    }

    void iconOrMetafileBlanksPreviewAndIsRefusedTwice()
    {
        QFETCH(QString, fileName);
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        PaintCounter preview(form_->Image1);
        Modals modals;
        Load(kData + fileName, modals);
        QTRY_VERIFY2(preview.paints > 0, "the preview did not repaint after loading");
        QVERIFY2(!IsBlank(form_->Image1->grab().toImage(), Background()), "no preview");
        preview.paints = 0;
        Generate(modals);
        QTRY_VERIFY2(preview.paints > 0, "the preview did not repaint when blanked");
        QVERIFY2(IsBlank(form_->Image1->grab().toImage(), Background()), "preview not blanked");
        Generate(modals);
        QCOMPARE(modals.boxes.size(), std::size_t{2});
        for (const ShownBox& box : modals.boxes) {
            QCOMPARE(box.icon, QMessageBox::Critical);
            QCOMPARE(box.text, kMonochrome);
        }
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
    }

    void largePictureIsCutOffInPreviewOnly()
    {
        const int width = 200;
        const int height = 120;
        auto isBlack = [](int x, int y) { return (x * 7 + y * 3) % 5 == 0; };
        const QString path = dir_.filePath(QStringLiteral("large.bmp"));
        WritePicture(path, width, height, isBlack);
        Modals modals;
        Load(path, modals);

        const QImage preview = form_->Image1->grab().toImage();
        QCOMPARE(preview.size(), QSize(105, 105));
        for (int y = 0; y < preview.height(); ++y)
            for (int x = 0; x < preview.width(); ++x)
                QCOMPARE(preview.pixel(x, y) == qRgb(0, 0, 0), isBlack(x, y));

        Generate(modals);
        const QStringList lines = ViewLines();
        QCOMPARE(lines.size(), 5 + height / 8 + 1 + 1);
        QCOMPARE(lines[2], QStringLiteral("#define IMAGE_HEIGHT 120"));
        QCOMPARE(lines[3], QStringLiteral("#define IMAGE_WIDTH 200"));
        QCOMPARE(lines[5].size(), width * 6 - 2 + 1);

        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        QVERIFY2(form_->SourceCode->horizontalScrollBar()->maximum() > 0,
                 "long lines wrap instead of scrolling sideways");
    }

    void closingMainWindowEndsMessageLoop()
    {
        Application->CreateForm(Form1);
        form_->show();
        bool ended = true;
        QTimer::singleShot(0, Form1, [] { Form1->close(); });
        QTimer fallback;
        fallback.setSingleShot(true);
        QObject::connect(&fallback, &QTimer::timeout, [&] {
            ended = false;
            QApplication::exit();
        });
        fallback.start(10000);
        Application->Run();
        QVERIFY2(ended, "the message loop went on after the main window closed");
    }

    void errorBoxAddsFullStop_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QString>("shown");

        QTest::newRow("letter") << QByteArray("Image height must be a multiple of 8 rows")
                                << QStringLiteral("Image height must be a multiple of 8 rows.");
        QTest::newRow("digit") << QByteArray("multiple of 8") << QStringLiteral("multiple of 8.");
        QTest::newRow("slash, just above full stop")
            << QByteArray("see /") << QStringLiteral("see /.");
        QTest::newRow("closing quote beyond ASCII")
            << QByteArray("called \xE2\x80\x98x\xE2\x80\x99")
            << QStringLiteral("called \u2018x\u2019.");
        QTest::newRow("full stop") << QByteArray("Done.") << QStringLiteral("Done.");
        QTest::newRow("exclamation mark") << QByteArray("Done!") << QStringLiteral("Done!");
        QTest::newRow("closing parenthesis")
            << QByteArray("Failed (twice)") << QStringLiteral("Failed (twice)");
        QTest::newRow("hyphen, just below full stop")
            << QByteArray("dash -") << QStringLiteral("dash -");
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("markup shown as typed")
            << QByteArray("/tmp/<b>x</b>.bmp: not a BMP file")
            << QStringLiteral("/tmp/<b>x</b>.bmp: not a BMP file.");
    }

    void errorBoxAddsFullStop()
    {
        QFETCH(QByteArray, message);
        QFETCH(QString, shown);
        TButton button(form_.get(), QStringLiteral("Fail"));
        button.OnClick = [&] { throw Exception(message.toStdString()); };

        Modals modals;
        modals.Ok();
        modals.Run([&] { button.click(); });
        QCOMPARE(modals.boxes.front().icon, QMessageBox::Critical);
        QCOMPARE(modals.boxes.front().title, QStringLiteral("shell_window_test"));
        QCOMPARE(modals.boxes.front().text, shown);
        QCOMPARE(modals.boxes.front().format, Qt::PlainText);
        QCOMPARE(modals.boxes.front().owner, form_.get());
        QCOMPARE(modals.boxes.front().buttons, 1);
    }

    void messageBoxCopiesItsText()
    {
        TButton button(form_.get(), QStringLiteral("Fail"));
        button.OnClick = [] { throw Exception("Image height must be a multiple of 8"); };
        Modals modals;
        modals.Answer([](QWidget* modal) {
            QVERIFY(QTest::qWaitForWindowActive(modal));
            QTest::keyClick(modal, Qt::Key_C, Qt::ControlModifier);
            qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Ok)->click();
        });
        modals.Run([&] { button.click(); });
        const QString rule = QStringLiteral("---------------------------\r\n");
        QCOMPARE(QApplication::clipboard()->text(),
                 rule + QStringLiteral("shell_window_test\r\n") + rule +
                     QStringLiteral("Image height must be a multiple of 8.\r\n") + rule +
                     QStringLiteral("OK\r\n") + rule);
    }

    void standardExceptionReachesErrorBox()
    {
        TButton button(form_.get(), QStringLiteral("Fail"));
        button.OnClick = [] { throw std::bad_alloc(); };
        Modals modals;
        modals.Ok();
        modals.Run([&] { button.click(); });
        QCOMPARE(modals.boxes.front().icon, QMessageBox::Critical);
        QCOMPARE(modals.boxes.front().text, QStringLiteral("std::bad_alloc."));
    }
};

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(argv[0]);
    application.Initialize();
    MainformTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MainformTest.moc"
