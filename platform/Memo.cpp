#include "platform/Memo.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <new>

namespace {

// The space a text view leaves around its text.
constexpr int kMargin = 4;
constexpr int kAutoScrollInterval = 50;

// Whole pages, and few moves for a short text.
constexpr std::size_t kSmallestBlock = std::size_t{1} << 20;

// A range of the view's text, turned into text only when it is asked for; it keeps the
// bytes alive after the view has moved on to another text.
class TextRange : public QMimeData {
public:
    TextRange(std::shared_ptr<const GrowingBytes> text, std::size_t begin, std::size_t end)
        : text_(std::move(text)), begin_(begin), end_(end)
    {
    }

    QStringList formats() const override { return {QStringLiteral("text/plain")}; }

    bool hasFormat(const QString& mimeType) const override
    {
        return mimeType == QLatin1String("text/plain");
    }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override
    {
        if (mimeType != QLatin1String("text/plain"))
            return {};
        const char* bytes = text_->Data() + begin_;
        const auto size = static_cast<qsizetype>(end_ - begin_);
        if (type.id() == QMetaType::QByteArray)
            return QByteArray(bytes, size);
        return QString::fromUtf8(bytes, size);
    }

private:
    std::shared_ptr<const GrowingBytes> text_;
    std::size_t begin_;
    std::size_t end_;
};

bool IsWordCharacter(QChar character)
{
    return character.isLetterOrNumber() || character == QLatin1Char('_');
}

} // namespace

GrowingBytes::~GrowingBytes()
{
    if (data_ != nullptr)
        munmap(data_, capacity_);
}

void GrowingBytes::Append(const char* bytes, std::size_t size)
{
    if (size > capacity_ - size_) {
        const std::size_t wanted = std::max(size_ + size, capacity_ * 2);
        const std::size_t capacity =
            (wanted + kSmallestBlock - 1) / kSmallestBlock * kSmallestBlock;
        void* block = data_ == nullptr ? mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                                              MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                                       : mremap(data_, capacity_, capacity, MREMAP_MAYMOVE);
        if (block == MAP_FAILED)
            throw std::bad_alloc();
        data_ = static_cast<char*>(block);
        capacity_ = capacity;
    }
    std::memcpy(data_ + size_, bytes, size);
    size_ += size;
}

TMemo::TMemo(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::IBeamCursor);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    UpdateMetrics();
}

void TMemo::SetFont(const QFont& font)
{
    // Text shaping is of no use to the source text, and drawing a part of a line
    // then gives the same glyphs in the same places as drawing the whole of it.
    QFont unshaped = font;
    unshaped.setStyleStrategy(QFont::PreferNoShaping);
    // Where the family is missing, a fixed-pitch one stands in for it.
    unshaped.setStyleHint(QFont::TypeWriter);
    setFont(unshaped);
}

void TMemo::Add(const std::string& line)
{
    const int number = static_cast<int>(lineStarts_.size());
    lineStarts_.push_back(text_->Size());
    text_->Append(line.data(), line.size());
    text_->Append("\r\n", 2);
    // No early exit: the compiler then looks at many bytes at once.
    unsigned char bits = 0;
    for (const char byte : line)
        bits |= static_cast<unsigned char>(byte);
    if ((bits & 0x80) != 0)
        wideLines_.push_back(number);
    widestLine_ = std::max(widestLine_, Columns(number));
    UpdateScrollBars();
    viewport()->update();
}

void TMemo::Clear()
{
    // The clipboard may still hold the old text; it keeps its own reference.
    text_ = std::make_shared<GrowingBytes>();
    lineStarts_.clear();
    wideLines_.clear();
    widestLine_ = 0;
    anchor_ = cursor_ = {};
    wantedColumn_ = 0;
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    UpdateScrollBars();
    viewport()->update();
}

void TMemo::SelectAll()
{
    anchor_ = {};
    cursor_ = {LineCount() - 1, 0};
    viewport()->update();
}

void TMemo::CopyToClipboard()
{
    if (anchor_ != cursor_)
        QApplication::clipboard()->setMimeData(SelectionData(), QClipboard::Clipboard);
}

QString TMemo::Text() const
{
    return QString::fromUtf8(text_->Data(), static_cast<qsizetype>(text_->Size()));
}

QRect TMemo::CursorRect(int line, int column) const
{
    const double x = kMargin + column * columnWidth_ - horizontalScrollBar()->value();
    const double y = kMargin + (line - verticalScrollBar()->value()) * lineHeight_;
    return QRect(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)), 1,
                 static_cast<int>(std::ceil(lineHeight_)));
}

std::size_t TMemo::LineStart(int line) const
{
    const auto index = static_cast<std::size_t>(line);
    return index < lineStarts_.size() ? lineStarts_[index] : text_->Size();
}

std::size_t TMemo::LineBytes(int line) const
{
    if (static_cast<std::size_t>(line) >= lineStarts_.size())
        return 0;
    // Every stored line ends with CR LF.
    return LineStart(line + 1) - LineStart(line) - 2;
}

bool TMemo::IsAscii(int line) const
{
    return !std::binary_search(wideLines_.begin(), wideLines_.end(), line);
}

int TMemo::Columns(int line) const
{
    if (IsAscii(line))
        return static_cast<int>(LineBytes(line));
    return static_cast<int>(LineText(line).size());
}

QString TMemo::LineText(int line) const
{
    const char* bytes = text_->Data() + LineStart(line);
    const auto size = static_cast<qsizetype>(LineBytes(line));
    return IsAscii(line) ? QString::fromLatin1(bytes, size) : QString::fromUtf8(bytes, size);
}

std::size_t TMemo::Offset(Place place) const
{
    std::size_t bytes = static_cast<std::size_t>(place.column);
    if (!IsAscii(place.line))
        bytes = static_cast<std::size_t>(
            QStringView(LineText(place.line)).left(place.column).toUtf8().size());
    return LineStart(place.line) + bytes;
}

TMemo::Place TMemo::Clamped(Place place) const
{
    place.line = std::clamp(place.line, 0, LineCount() - 1);
    place.column = std::clamp(place.column, 0, Columns(place.line));
    return place;
}

TMemo::Place TMemo::PlaceAt(QPoint point) const
{
    const double line =
        std::floor((point.y() - kMargin) / lineHeight_) + verticalScrollBar()->value();
    const double column =
        std::round((point.x() + horizontalScrollBar()->value() - kMargin) / columnWidth_);
    const double lastLine = LineCount() - 1;
    Place place;
    place.line = static_cast<int>(std::clamp(line, 0.0, lastLine));
    place.column = static_cast<int>(std::clamp(column, 0.0, double(Columns(place.line))));
    return place;
}

TMemo::Place TMemo::WordStart(Place place) const
{
    const QString text = LineText(place.line);
    int column = place.column;
    while (column > 0 && !IsWordCharacter(text[column - 1]))
        --column;
    while (column > 0 && IsWordCharacter(text[column - 1]))
        --column;
    return {place.line, column};
}

TMemo::Place TMemo::WordEnd(Place place) const
{
    const QString text = LineText(place.line);
    int column = place.column;
    while (column < text.size() && !IsWordCharacter(text[column]))
        ++column;
    while (column < text.size() && IsWordCharacter(text[column]))
        ++column;
    return {place.line, column};
}

bool TMemo::InSelection(Place place) const
{
    return std::min(anchor_, cursor_) <= place && place < std::max(anchor_, cursor_);
}

int TMemo::FullLinesInSight() const
{
    return std::max(1, static_cast<int>((viewport()->height() - kMargin) / lineHeight_));
}

void TMemo::UpdateMetrics()
{
    const QFontMetricsF metrics(font());
    columnWidth_ = std::max(1.0, metrics.horizontalAdvance(QLatin1Char('0')));
    lineHeight_ = std::max(1.0, metrics.height());
    ascent_ = metrics.ascent();
    UpdateScrollBars();
    viewport()->update();
}

void TMemo::UpdateScrollBars()
{
    const int inSight = FullLinesInSight();
    QScrollBar* vertical = verticalScrollBar();
    vertical->setRange(0, std::max(0, LineCount() - inSight));
    vertical->setPageStep(inSight);
    vertical->setSingleStep(1);

    // Room for the text cursor after the widest line's last character.
    const double width = 2 * kMargin + widestLine_ * columnWidth_ + 1;
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setRange(0, std::max(0, static_cast<int>(std::ceil(width)) - viewport()->width()));
    horizontal->setPageStep(viewport()->width());
    horizontal->setSingleStep(20);
}

void TMemo::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.setFont(font());
    const QPalette& colours = palette();
    const int left = horizontalScrollBar()->value();
    const int first = verticalScrollBar()->value();
    const int last = std::min(
        LineCount() - 1, first + static_cast<int>(std::ceil(viewport()->height() / lineHeight_)));
    const int firstColumn = std::max(0, static_cast<int>((left - kMargin) / columnWidth_));
    const int columnsInSight = static_cast<int>(viewport()->width() / columnWidth_) + 2;
    const Place from = std::min(anchor_, cursor_);
    const Place to = std::max(anchor_, cursor_);

    for (int line = first; line <= last; ++line) {
        const double top = kMargin + (line - first) * lineHeight_;
        const int columns = Columns(line);
        const int begin = std::min(firstColumn, columns);
        const int end = std::min(columns, firstColumn + columnsInSight);
        auto xOf = [&](int column) { return kMargin + column * columnWidth_ - left; };
        auto segment = [&](int segmentBegin, int segmentEnd) {
            if (IsAscii(line))
                return QString::fromLatin1(text_->Data() + LineStart(line) + segmentBegin,
                                           segmentEnd - segmentBegin);
            return LineText(line).mid(segmentBegin, segmentEnd - segmentBegin);
        };
        painter.setPen(colours.color(QPalette::Text));
        painter.drawText(QPointF(xOf(begin), top + ascent_), segment(begin, end));

        if (from == to || line < from.line || line > to.line)
            continue;
        const int selectedBegin = std::clamp(line == from.line ? from.column : 0, begin, end);
        const int selectedEnd = std::clamp(line == to.line ? to.column : columns, begin, end);
        // A selected line break shows as a selected space after the line.
        const bool breakSelected = line < to.line && columns < firstColumn + columnsInSight;
        const double highlightEnd = xOf(selectedEnd) + (breakSelected ? columnWidth_ : 0);
        const QRectF highlight(xOf(selectedBegin), top, highlightEnd - xOf(selectedBegin),
                               lineHeight_);
        if (highlight.width() <= 0)
            continue;
        painter.fillRect(highlight, colours.brush(QPalette::Highlight));
        painter.setPen(colours.color(QPalette::HighlightedText));
        painter.drawText(QPointF(xOf(selectedBegin), top + ascent_),
                         segment(selectedBegin, selectedEnd));
    }

    if (cursorShown_ && hasFocus()) {
        const QRect cursor = CursorRect(cursor_.line, cursor_.column);
        painter.fillRect(cursor, colours.color(QPalette::Text));
    }
}

void TMemo::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void TMemo::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        UpdateMetrics();
}

void TMemo::scrollContentsBy(int, int)
{
    viewport()->update();
}

void TMemo::MoveCursor(Place place, bool select)
{
    cursor_ = Clamped(place);
    if (!select)
        anchor_ = cursor_;
    EnsureVisible(cursor_);
    RestartBlinking();
    viewport()->update();
}

void TMemo::EnsureVisible(Place place)
{
    QScrollBar* vertical = verticalScrollBar();
    const int inSight = FullLinesInSight();
    if (place.line < vertical->value())
        vertical->setValue(place.line);
    else if (place.line >= vertical->value() + inSight)
        vertical->setValue(place.line - inSight + 1);

    QScrollBar* horizontal = horizontalScrollBar();
    const int x = static_cast<int>(kMargin + place.column * columnWidth_);
    const int width = viewport()->width();
    if (x - kMargin < horizontal->value())
        horizontal->setValue(x - kMargin);
    else if (x + kMargin >= horizontal->value() + width)
        horizontal->setValue(x + kMargin - width + 1);
}

void TMemo::SelectionChanged()
{
    QClipboard* clipboard = QApplication::clipboard();
    if (anchor_ != cursor_ && clipboard->supportsSelection())
        clipboard->setMimeData(SelectionData(), QClipboard::Selection);
}

QMimeData* TMemo::SelectionData() const
{
    return new TextRange(text_, Offset(std::min(anchor_, cursor_)),
                         Offset(std::max(anchor_, cursor_)));
}

void TMemo::RestartBlinking()
{
    cursorShown_ = true;
    const int flashTime = QApplication::cursorFlashTime();
    if (hasFocus() && flashTime > 0)
        blink_.start(flashTime / 2, this);
    else
        blink_.stop();
}

void TMemo::keyPressEvent(QKeyEvent* event)
{
    if (event == QKeySequence::SelectAll) {
        SelectAll();
        SelectionChanged();
        return;
    }
    if (event == QKeySequence::Copy) {
        CopyToClipboard();
        return;
    }

    const Place at = cursor_;
    const int lines = LineCount();
    const int page = FullLinesInSight();
    auto vertically = [&](int line) {
        line = std::clamp(line, 0, lines - 1);
        return Place{line, std::min(wantedColumn_, Columns(line))};
    };
    auto previous = [&] {
        if (at.column > 0)
            return Place{at.line, at.column - 1};
        return at.line > 0 ? Place{at.line - 1, Columns(at.line - 1)} : at;
    };
    auto next = [&] {
        if (at.column < Columns(at.line))
            return Place{at.line, at.column + 1};
        return at.line + 1 < lines ? Place{at.line + 1, 0} : at;
    };
    auto previousWord = [&] {
        const Place start = WordStart(at);
        return start != at || at.line == 0 ? start : Place{at.line - 1, Columns(at.line - 1)};
    };
    auto nextWord = [&] {
        const Place end = WordEnd(at);
        return end != at || at.line + 1 == lines ? end : Place{at.line + 1, 0};
    };

    struct Move {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
        bool keepsColumn;
        std::function<Place()> target;
    };
    const Move moves[] = {
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, false, previous},
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, false, next},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, false, previousWord},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, false, nextWord},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, true,
         [&] { return vertically(at.line - 1); }},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, true,
         [&] { return vertically(at.line + 1); }},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, true,
         [&] { return vertically(at.line - page); }},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, true,
         [&] { return vertically(at.line + page); }},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, false,
         [&] {
             return Place{at.line, 0};
         }},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, false,
         [&] {
             return Place{at.line, Columns(at.line)};
         }},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, false,
         [] { return Place{}; }},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, false,
         [&] {
             return Place{lines - 1, Columns(lines - 1)};
         }},
    };
    for (const Move& move : moves) {
        const bool select = event->matches(move.select);
        if (!select && !event->matches(move.move))
            continue;
        MoveCursor(move.target(), select);
        if (!move.keepsColumn)
            wantedColumn_ = cursor_.column;
        if (select)
            SelectionChanged();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void TMemo::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const Place place = PlaceAt(event->position().toPoint());
    pressPoint_ = lastMousePoint_ = event->position().toPoint();
    // A press inside the selection may start dragging it away; the selection only
    // goes once the button comes up without a drag.
    pressedInSelection_ =
        !(event->modifiers() & Qt::ShiftModifier) && anchor_ != cursor_ && InSelection(place);
    if (pressedInSelection_)
        return;
    MoveCursor(place, event->modifiers() & Qt::ShiftModifier);
    wantedColumn_ = cursor_.column;
}

void TMemo::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    lastMousePoint_ = event->position().toPoint();
    if (pressedInSelection_) {
        if ((lastMousePoint_ - pressPoint_).manhattanLength() < QApplication::startDragDistance())
            return;
        pressedInSelection_ = false;
        auto* drag = new QDrag(this);
        drag->setMimeData(SelectionData());
        drag->exec(Qt::CopyAction);
        return;
    }
    MoveCursor(PlaceAt(lastMousePoint_), true);
    wantedColumn_ = cursor_.column;
    if (viewport()->rect().contains(lastMousePoint_))
        autoScroll_.stop();
    else if (!autoScroll_.isActive())
        autoScroll_.start(kAutoScrollInterval, this);
}

void TMemo::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    autoScroll_.stop();
    if (pressedInSelection_) {
        pressedInSelection_ = false;
        MoveCursor(PlaceAt(event->position().toPoint()), false);
        wantedColumn_ = cursor_.column;
        return;
    }
    SelectionChanged();
}

void TMemo::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const Place place = PlaceAt(event->position().toPoint());
    const QString text = LineText(place.line);
    Place start = place;
    Place end = place;
    while (start.column > 0 && IsWordCharacter(text[start.column - 1]))
        --start.column;
    while (end.column < text.size() && IsWordCharacter(text[end.column]))
        ++end.column;
    anchor_ = start;
    cursor_ = end;
    wantedColumn_ = end.column;
    pressedInSelection_ = false;
    viewport()->update();
    SelectionChanged();
}

void TMemo::contextMenuEvent(QContextMenuEvent* event)
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copy = menu->addAction(tr("&Copy") + QLatin1Char('\t') +
                                        QKeySequence(QKeySequence::Copy).toString(),
                                    this, &TMemo::CopyToClipboard);
    copy->setEnabled(anchor_ != cursor_);
    menu->addSeparator();
    QAction* all = menu->addAction(tr("Select All") + QLatin1Char('\t') +
                                       QKeySequence(QKeySequence::SelectAll).toString(),
                                   this, [this] {
                                       SelectAll();
                                       SelectionChanged();
                                   });
    all->setEnabled(!text_->Empty());
    menu->popup(event->globalPos());
}

void TMemo::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    RestartBlinking();
    viewport()->update();
}

void TMemo::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    blink_.stop();
    viewport()->update();
}

void TMemo::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == blink_.timerId()) {
        cursorShown_ = !cursorShown_;
        viewport()->update(CursorRect(cursor_.line, cursor_.column));
    } else if (event->timerId() == autoScroll_.timerId()) {
        MoveCursor(PlaceAt(lastMousePoint_), true);
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}
