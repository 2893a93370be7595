#include "platform/Memo.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

#include <string>
#include <vector>

namespace {

struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    int times = 1;
};

} // namespace

Q_DECLARE_METATYPE(std::vector<std::string>)
Q_DECLARE_METATYPE(std::vector<Key>)

class MemoTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QApplication::clipboard()->setText(QStringLiteral("before")); }

    // Columns are characters, not bytes, and a selected line break is copied as CR LF.
    void keyboardSelectionIsCopied_data()
    {
        QTest::addColumn<std::vector<std::string>>("lines");
        QTest::addColumn<std::vector<Key>>("keys");
        QTest::addColumn<QString>("copied");
        const Key top{Qt::Key_Home, Qt::ControlModifier};
        const Key end{Qt::Key_End, Qt::ControlModifier};
        QTest::newRow("characters after one beyond ASCII")
            << std::vector<std::string>{"// image Gr\xC3\xBCn.bmp", "0x01"}
            << std::vector<Key>{top, {Qt::Key_Right, {}, 11}, {Qt::Key_Right, Qt::ShiftModifier, 6}}
            << QStringLiteral("\u00FCn.bmp");
        QTest::newRow("over a line break")
            << std::vector<std::string>{"ab", "cd"}
            << std::vector<Key>{top, {Qt::Key_End}, {Qt::Key_Right, Qt::ShiftModifier, 2}}
            << QStringLiteral("\r\nc");
        QTest::newRow("up from the end")
            << std::vector<std::string>{"ab", "cd"}
            << std::vector<Key>{end, {Qt::Key_Up, Qt::ShiftModifier}} << QStringLiteral("cd\r\n");
        QTest::newRow("down keeps its column across a shorter line")
            << std::vector<std::string>{"abcdef", "x", "ghijkl"}
            << std::vector<Key>{top, {Qt::Key_Right, {}, 4}, {Qt::Key_Down, Qt::ShiftModifier, 2}}
            << QStringLiteral("ef\r\nx\r\nghij");
        QTest::newRow("a word to the left")
            << std::vector<std::string>{"#define IMAGE_WIDTH 3"}
            << std::vector<Key>{top,
                                {Qt::Key_End},
                                {Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier, 2}}
            << QStringLiteral("IMAGE_WIDTH 3");
        QTest::newRow("nothing selected copies nothing")
            << std::vector<std::string>{"ab"} << std::vector<Key>{end} << QStringLiteral("before");
    }

    void keyboardSelectionIsCopied()
    {
        QFETCH(std::vector<std::string>, lines);
        QFETCH(std::vector<Key>, keys);
        QFETCH(QString, copied);
        TMemo view(nullptr);
        for (const std::string& line : lines)
            view.Add(line);
        for (const Key& key : keys)
            for (int time = 0; time < key.times; ++time)
                QTest::keyClick(&view, key.key, key.modifiers);
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), copied);
    }

    void doubleClickSelectsAWord()
    {
        TMemo view(nullptr);
        view.Add("static prog_uchar image[] = {");
        const QPoint insideWord = view.CursorRect(0, 10).center();
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, insideWord);
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("prog_uchar"));
    }

    // The clipboard shares the view's bytes: a new text in the view leaves it as it was.
    void clipboardKeepsItsTextWhenTheViewIsRefilled()
    {
        TMemo view(nullptr);
        view.Add("first");
        view.SelectAll();
        view.CopyToClipboard();
        view.Clear();
        view.Add("second");
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("first\r\n"));
        QCOMPARE(view.Text(), QStringLiteral("second\r\n"));
    }

    // Only the columns in sight are drawn: scrolled far along a long line, the one mark
    // in it shows where its column is.
    void scrolledColumnsAreDrawnInTheirPlace()
    {
        TMemo view(nullptr);
        view.resize(300, 200);
        std::string line(5000, ' ');
        line[4321] = '#';
        view.Add(line);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.horizontalScrollBar()->setValue(view.CursorRect(0, 4300).left() +
                                             view.horizontalScrollBar()->value());
        const QRect mark = view.CursorRect(0, 4321).united(view.CursorRect(0, 4322));
        QVERIFY(view.viewport()->rect().contains(mark));

        const QImage image = view.viewport()->grab().toImage();
        const QRgb background = view.viewport()->palette().color(QPalette::Base).rgb();
        int inMark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != background) {
                    QVERIFY2(x >= mark.left() - 1 && x <= mark.right() + 1,
                             qPrintable(QStringLiteral("drawn at %1, %2").arg(x).arg(y)));
                    ++inMark;
                }
        QVERIFY2(inMark > 0, "the mark is not drawn");
    }
};

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    MemoTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MemoTest.moc"
