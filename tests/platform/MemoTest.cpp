#include "platform/Memo.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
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

    // A copy never splits a character: a surrogate pair, a letter and its combining
    // marks and an emoji sequence each move and select as one.
    void wholeCharactersAreSelected_data()
    {
        QTest::addColumn<std::string>("line");
        QTest::addColumn<std::vector<Key>>("keys");
        QTest::addColumn<QByteArray>("copied");
        const Key top{Qt::Key_Home, Qt::ControlModifier};
        QTest::newRow("a surrogate pair")
            << std::string("a\xF0\x9F\x98\x80"
                           "b")
            << std::vector<Key>{top, {Qt::Key_Right, Qt::ShiftModifier, 2}}
            << QByteArray("a\xF0\x9F\x98\x80");
        QTest::newRow("a surrogate pair from the end")
            << std::string("a\xF0\x9F\x98\x80"
                           "b")
            << std::vector<Key>{{Qt::Key_End}, {Qt::Key_Left, Qt::ShiftModifier, 2}}
            << QByteArray("\xF0\x9F\x98\x80"
                          "b");
        QTest::newRow("combining marks")
            << std::string("ae\xCC\x81\xCC\xA3x")
            << std::vector<Key>{top, {Qt::Key_Right}, {Qt::Key_Right, Qt::ShiftModifier}}
            << QByteArray("e\xCC\x81\xCC\xA3");
        QTest::newRow("an emoji sequence joined by ZWJ")
            << std::string("x\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBBy")
            << std::vector<Key>{top, {Qt::Key_Right}, {Qt::Key_Right, Qt::ShiftModifier}}
            << QByteArray("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB");
        QTest::newRow("a flag") << std::string("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAAz")
                                << std::vector<Key>{top, {Qt::Key_Right, Qt::ShiftModifier}}
                                << QByteArray("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA");
    }

    void wholeCharactersAreSelected()
    {
        QFETCH(std::string, line);
        QFETCH(std::vector<Key>, keys);
        QFETCH(QByteArray, copied);
        TMemo view(nullptr);
        view.Add(line);
        for (const Key& key : keys)
            for (int time = 0; time < key.times; ++time)
                QTest::keyClick(&view, key.key, key.modifiers);
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->mimeData()->data(QStringLiteral("text/plain")), copied);
    }

    // Wide glyphs take the width they are drawn with: the cursor after them stands
    // where the next character's ink starts, and a click there lands after them.
    void wideGlyphsTakeTheirDrawnWidth()
    {
        TMemo view(nullptr);
        view.resize(300, 100);
        view.Add("\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80|");
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QImage image = view.viewport()->grab().toImage();
        const QRgb background = view.viewport()->palette().color(QPalette::Base).rgb();
        const QRect bar = view.CursorRect(0, 6);
        int rightmostInk = -1;
        for (int y = bar.top(); y <= bar.bottom(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != background)
                    rightmostInk = std::max(rightmostInk, x);
        // The "|" is drawn within its own column, right after the three emoji.
        QVERIFY2(rightmostInk >= bar.left() && rightmostInk < view.CursorRect(0, 7).left() + 1,
                 qPrintable(QStringLiteral("ink ends at %1, the bar's place is %2 to %3")
                                .arg(rightmostInk)
                                .arg(bar.left())
                                .arg(view.CursorRect(0, 7).left())));

        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, bar.topLeft() + QPoint(1, 2));
        QTest::keyClick(&view, Qt::Key_End, Qt::ShiftModifier);
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("|"));
    }

    // A third press right after a double-click selects the line with its line break;
    // Shift+click stretches the selection to where it clicks.
    void clicksSelectAsInATextView()
    {
        TMemo view(nullptr);
        view.resize(300, 100);
        view.Add("#define IMAGE_HEIGHT 8");
        view.Add("#define IMAGE_WIDTH 3");
        const QPoint inWord = view.CursorRect(1, 10).center();
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, inWord);
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, inWord);
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, inWord);
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("#define IMAGE_WIDTH 3\r\n"));

        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.CursorRect(0, 8).center());
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier,
                          view.CursorRect(1, 8).center());
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("IMAGE_HEIGHT 8\r\n#define "));
    }

    // The selection stays drawn once another control has the focus.
    void selectionShowsWithoutTheFocus()
    {
        QWidget window;
        auto* view = new TMemo(&window);
        view->setGeometry(0, 0, 200, 80);
        auto* other = new QLineEdit(&window);
        other->setGeometry(0, 90, 100, 20);
        view->Add("0x01, 0xFF, 0x80");
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        view->setFocus();
        view->SelectAll();
        other->setFocus();
        QVERIFY(!view->hasFocus());
        const QImage image = view->viewport()->grab().toImage();
        const QRgb highlight = view->palette().color(QPalette::Highlight).rgb();
        QCOMPARE(image.pixel(view->CursorRect(0, 2).center()), highlight);
    }

    // A screen reader reads the view's text by ranges, lines and characters, with the
    // caret and the selection where the keys put them.
    void screenReaderReadsTheText()
    {
        TMemo view(nullptr);
        view.setAccessibleName(QStringLiteral("Source code"));
        view.Add("// LCD data for image \xF0\x9F\x98\x80.bmp");
        view.Add("#define IMAGE_HEIGHT 8");
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&view);
        QVERIFY(accessible != nullptr);
        QCOMPARE(accessible->role(), QAccessible::EditableText);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Source code"));
        QVERIFY(accessible->state().readOnly && accessible->state().multiLine);
        QAccessibleTextInterface* text = accessible->textInterface();
        QVERIFY(text != nullptr);
        const QString whole = QStringLiteral("// LCD data for image \U0001F600.bmp\r\n"
                                             "#define IMAGE_HEIGHT 8\r\n");
        QCOMPARE(text->characterCount(), whole.size());
        QCOMPARE(text->text(0, text->characterCount()), whole);
        const int second = whole.indexOf(QLatin1Char('#'));
        QCOMPARE(text->text(second + 8, second + 20), QStringLiteral("IMAGE_HEIGHT"));
        // From inside the emoji's pair, the range starts with the whole emoji.
        const int emoji = whole.indexOf(QStringLiteral("\U0001F600"));
        QCOMPARE(text->text(emoji + 1, emoji + 6), QStringLiteral("\U0001F600.bmp"));

        int begin = 0;
        int end = 0;
        QCOMPARE(text->textAtOffset(second + 3, QAccessible::LineBoundary, &begin, &end),
                 QStringLiteral("#define IMAGE_HEIGHT 8\r\n"));
        QCOMPARE(begin, second);
        QCOMPARE(text->textBeforeOffset(second + 3, QAccessible::LineBoundary, &begin, &end),
                 whole.left(second));
        // The end of the text is on the empty line after its last line break.
        QCOMPARE(text->textAtOffset(whole.size(), QAccessible::LineBoundary, &begin, &end),
                 QString());
        QCOMPARE(begin, whole.size());
        QCOMPARE(text->textBeforeOffset(whole.size(), QAccessible::LineBoundary, &begin, &end),
                 whole.mid(second));
        QCOMPARE(text->textAtOffset(whole.indexOf(QStringLiteral(".bmp")) - 1,
                                    QAccessible::CharBoundary, &begin, &end),
                 QStringLiteral("\U0001F600"));
        QCOMPARE(text->textAtOffset(second + 10, QAccessible::WordBoundary, &begin, &end),
                 QStringLiteral("IMAGE_HEIGHT"));

        QTest::keyClick(&view, Qt::Key_Down);
        QTest::keyClick(&view, Qt::Key_End);
        QCOMPARE(text->cursorPosition(), whole.size() - 2);
        QTest::keyClick(&view, Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(text->selectionCount(), 1);
        text->selection(0, &begin, &end);
        QCOMPARE(text->text(begin, end), QStringLiteral("8"));
        text->setSelection(0, second, second + 7);
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("#define"));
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
