#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QPoint>
#include <QString>
#include <QTextLayout>

#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QMimeData;

// Bytes appended at the end, which grow without being copied: the system moves the
// pages of the block to a larger place instead.
class GrowingBytes {
public:
    GrowingBytes() = default;
    ~GrowingBytes();
    GrowingBytes(const GrowingBytes&) = delete;
    GrowingBytes& operator=(const GrowingBytes&) = delete;

    void Append(const char* bytes, std::size_t size);
    const char* Data() const { return data_; }
    std::size_t Size() const { return size_; }
    bool Empty() const { return size_ == 0; }

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// A read-only view of text lines, each ended by CR LF. The text is held once, as the
// bytes it is made of (UTF-8); a copy, the X11 selection and a drag share those bytes
// and turn them into text only when a program asks for it. The font is taken to be
// fixed-pitch, so only the lines and columns in sight are drawn, however long the
// text is. The keyboard and the mouse select in it, and whatever leaves it has CR LF
// line ends, as the text has. A line beyond ASCII is laid out as a whole, so that its
// wide glyphs take their real width, and the cursor moves over whole characters. A
// screen reader reads the text by ranges through the view's accessible text.
class TMemo : public QAbstractScrollArea {
public:
    explicit TMemo(QWidget* parent);

    void SetFont(const QFont& font);
    void Add(const std::string& line);
    void Clear();
    void SelectAll();
    void CopyToClipboard();
    QString Text() const;

    // The text cursor's place before column (in UTF-16 units) of line, in the viewport's
    // coordinates.
    QRect CursorRect(int line, int column) const;

    // The text as a screen reader counts it, in UTF-16 units from its start, every line
    // break two of them.
    qsizetype Length() const;
    QString TextRange(qsizetype begin, qsizetype end) const;
    qsizetype CursorPosition() const { return Position(cursor_); }
    // The selection as positions; begin == end when nothing is selected.
    std::pair<qsizetype, qsizetype> Selection() const;
    void Select(qsizetype anchor, qsizetype cursor);
    // The line of position, from its first character to the start of the next line.
    std::pair<qsizetype, qsizetype> LineRange(qsizetype position) const;
    QRect PositionRect(qsizetype position) const;
    qsizetype PositionAt(QPoint viewportPoint) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    friend class MemoAccessible;

    struct Place {
        int line = 0;
        int column = 0;
        auto operator<=>(const Place&) const = default;
    };

    // Lines are counted as a text view counts them: the text's last CR LF is
    // followed by one more, empty line.
    int LineCount() const { return static_cast<int>(lineStarts_.size()) + 1; }
    std::size_t LineStart(int line) const;
    std::size_t LineBytes(int line) const;
    bool IsAscii(int line) const;
    int Columns(int line) const;
    QString LineText(int line) const;
    std::size_t Offset(Place place) const;

    // The UTF-16 units of the lines before line.
    qsizetype LinePosition(int line) const;
    qsizetype Position(Place place) const;
    Place PlaceOf(qsizetype position) const;
    const QTextLayout& Layout(int line) const;
    double XOf(Place place) const;
    double LineWidth(int line) const;
    int ColumnAt(int line, double x) const;
    int NextColumn(Place place) const;
    int PreviousColumn(Place place) const;

    Place PlaceAt(QPoint point) const;
    Place Clamped(Place place) const;
    Place WordStart(Place place) const;
    Place WordEnd(Place place) const;
    bool InSelection(Place place) const;
    int FullLinesInSight() const;

    void UpdateMetrics();
    void UpdateScrollBars();
    void MoveCursor(Place place, bool select);
    void EnsureVisible(Place place);
    void SelectionChanged();
    QMimeData* SelectionData() const;
    void RestartBlinking();
    void CursorMoved();
    void TextChanged();
    void AnnounceText();

    std::shared_ptr<GrowingBytes> text_ = std::make_shared<GrowingBytes>();
    std::vector<std::size_t> lineStarts_;
    // The lines that hold a character beyond ASCII, whose columns are not their bytes.
    std::vector<int> wideLines_;
    // For each of wideLines_, how many more UTF-16 units than bytes it and those before it
    // have (never more: a character of n bytes is at most n units).
    std::vector<qsizetype> wideUnitsShort_;
    int widestAsciiLine_ = 0;
    double widestWideLine_ = 0;
    // The layout of the last line beyond ASCII asked for.
    mutable int laidOutLine_ = -1;
    mutable std::unique_ptr<QTextLayout> layout_;

    Place anchor_;
    Place cursor_;
    // Up and Down keep to the place they started from across shorter lines.
    double wantedX_ = 0;

    double columnWidth_ = 1;
    double lineHeight_ = 1;
    double ascent_ = 0;

    bool pressedInSelection_ = false;
    QPoint pressPoint_;
    // A press soon after a double-click, where it was, selects the line.
    QPoint doubleClickPoint_;
    qint64 doubleClickTime_ = std::numeric_limits<qint64>::min() / 2;
    // The text the screen reader was last told of, until the view has been refilled.
    std::shared_ptr<const GrowingBytes> announcedText_;
    std::size_t announcedBytes_ = 0;
    bool announcing_ = false;
    QPoint lastMousePoint_;
    QBasicTimer autoScroll_;
    QBasicTimer blink_;
    bool cursorShown_ = false;
};
