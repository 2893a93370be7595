#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QPoint>
#include <QString>

#include <cstddef>
#include <memory>
#include <string>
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
// line ends, as the text has.
class TMemo : public QAbstractScrollArea {
public:
    explicit TMemo(QWidget* parent);

    void SetFont(const QFont& font);
    void Add(const std::string& line);
    void Clear();
    void SelectAll();
    void CopyToClipboard();
    QString Text() const;

    // The text cursor's place before column of line, in the viewport's coordinates.
    QRect CursorRect(int line, int column) const;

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

    std::shared_ptr<GrowingBytes> text_ = std::make_shared<GrowingBytes>();
    std::vector<std::size_t> lineStarts_;
    // The lines that hold a character beyond ASCII, whose columns are not their bytes.
    std::vector<int> wideLines_;
    int widestLine_ = 0;

    Place anchor_;
    Place cursor_;
    // Up and Down keep to the column they started from across shorter lines.
    int wantedColumn_ = 0;

    double columnWidth_ = 1;
    double lineHeight_ = 1;
    double ascent_ = 0;

    bool pressedInSelection_ = false;
    QPoint pressPoint_;
    QPoint lastMousePoint_;
    QBasicTimer autoScroll_;
    QBasicTimer blink_;
    bool cursorShown_ = false;
};
