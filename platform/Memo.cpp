#include "platform/Memo.h"

#include <QAccessible>
#include <QAccessibleWidget>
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
#include <QTextBoundaryFinder>
#include <QTextLine>
#include <QTimer>

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <new>

namespace {

// The space a text view leaves around its text.
constexpr int kMargin = 4;
constexpr int kAutoScrollInterval = 50;
constexpr qint64 kNoDoubleClick = std::numeric_limits<qint64>::min() / 2;
// A larger text is announced to a screen reader as changed, without its words.
constexpr std::size_t kLargestAnnouncedText = std::size_t{4} << 20;

// Whole pages, and few moves for a short text.
constexpr std::size_t kSmallestBlock = std::size_t{1} << 20;

// A range of the view's text, turned into text only when it is asked for; it keeps the
// bytes alive after the view has moved on to another text.
class SharedText : public QMimeData {
public:
    SharedText(std::shared_ptr<const GrowingBytes> text, std::size_t begin, std::size_t end)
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

// What a screen reader reads of the view: a read-only multi-line text, read by ranges,
// so that the whole text is never made into one string for it.
class MemoAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit MemoAccessible(TMemo* memo) : QAccessibleWidget(memo, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.multiLine = true;
        state.selectableText = true;
        state.focusable = true;
        return state;
    }

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        const auto [begin, end] = Memo()->Selection();
        const bool exists = selectionIndex == 0 && begin != end;
        *startOffset = exists ? static_cast<int>(begin) : 0;
        *endOffset = exists ? static_cast<int>(end) : 0;
    }

    int selectionCount() const override
    {
        const auto [begin, end] = Memo()->Selection();
        return begin != end ? 1 : 0;
    }

    void addSelection(int startOffset, int endOffset) override
    {
        Memo()->Select(startOffset, endOffset);
    }

    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            Memo()->Select(Memo()->CursorPosition(), Memo()->CursorPosition());
    }

    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex == 0)
            Memo()->Select(startOffset, endOffset);
    }

    int cursorPosition() const override { return static_cast<int>(Memo()->CursorPosition()); }

    void setCursorPosition(int position) override { Memo()->Select(position, position); }

    QString text(int startOffset, int endOffset) const override
    {
        if (endOffset < 0)
            endOffset = characterCount();
        return Memo()->TextRange(startOffset, endOffset);
    }

    QString text(QAccessible::Text type) const override { return QAccessibleWidget::text(type); }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override
    {
        const qsizetype length = Memo()->Length();
        if (offset == -2)
            offset = cursorPosition();
        if (boundaryType == QAccessible::NoBoundary || length == 0) {
            *startOffset = 0;
            *endOffset = static_cast<int>(length);
            return Memo()->TextRange(0, length);
        }
        const qsizetype at = std::clamp<qsizetype>(offset, 0, length);
        // At the very end: the empty line after the last line break.
        const auto [lineBegin, lineEnd] = Memo()->LineRange(at);
        qsizetype begin = lineBegin;
        qsizetype end = lineEnd;
        if (boundaryType != QAccessible::LineBoundary &&
            boundaryType != QAccessible::ParagraphBoundary && lineBegin < lineEnd) {
            // The line holds every character, word and sentence a text view finds there.
            const QString line = Memo()->TextRange(lineBegin, lineEnd);
            const auto kind =
                boundaryType == QAccessible::CharBoundary   ? QTextBoundaryFinder::Grapheme
                : boundaryType == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                            : QTextBoundaryFinder::Sentence;
            QTextBoundaryFinder finder(kind, line);
            finder.setPosition(std::min(at - lineBegin, line.size() - 1));
            const qsizetype from =
                finder.isAtBoundary() ? finder.position() : finder.toPreviousBoundary();
            finder.setPosition(from);
            const qsizetype to = finder.toNextBoundary();
            begin = lineBegin + std::max<qsizetype>(from, 0);
            end = to < 0 ? lineEnd : lineBegin + to;
        }
        *startOffset = static_cast<int>(begin);
        *endOffset = static_cast<int>(end);
        return Memo()->TextRange(begin, end);
    }

    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                             int* startOffset, int* endOffset) const override
    {
        int begin = 0;
        int end = 0;
        textAtOffset(offset, boundaryType, &begin, &end);
        if (begin == 0 || boundaryType == QAccessible::NoBoundary) {
            *startOffset = *endOffset = 0;
            return {};
        }
        return textAtOffset(begin - 1, boundaryType, startOffset, endOffset);
    }

    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                            int* startOffset, int* endOffset) const override
    {
        int begin = 0;
        int end = 0;
        textAtOffset(offset, boundaryType, &begin, &end);
        if (end >= characterCount() || boundaryType == QAccessible::NoBoundary) {
            *startOffset = *endOffset = characterCount();
            return {};
        }
        return textAtOffset(end, boundaryType, startOffset, endOffset);
    }

    int characterCount() const override { return static_cast<int>(Memo()->Length()); }

    QRect characterRect(int offset) const override
    {
        const QRect rect = Memo()->PositionRect(offset);
        return {Memo()->viewport()->mapToGlobal(rect.topLeft()), rect.size()};
    }

    int offsetAtPoint(const QPoint& point) const override
    {
        const QPoint inView = Memo()->viewport()->mapFromGlobal(point);
        if (!Memo()->viewport()->rect().contains(inView))
            return -1;
        return static_cast<int>(Memo()->PositionAt(inView));
    }

    void scrollToSubstring(int startIndex, int endIndex) override
    {
        Memo()->EnsureVisible(Memo()->PlaceOf(endIndex));
        Memo()->EnsureVisible(Memo()->PlaceOf(startIndex));
    }

    // One font and colour throughout.
    QString attributes(int, int* startOffset, int* endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

private:
    TMemo* Memo() const { return static_cast<TMemo*>(widget()); }
};

namespace {

QAccessibleInterface* AccessibleMemo(const QString&, QObject* object)
{
    if (auto* memo = dynamic_cast<TMemo*>(object))
        return new MemoAccessible(memo);
    return nullptr;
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
    [[maybe_unused]] static const bool factoryInstalled = [] {
        QAccessible::installFactory(AccessibleMemo);
        return true;
    }();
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
    if ((bits & 0x80) != 0) {
        wideLines_.push_back(number);
        const qsizetype shortBefore = wideUnitsShort_.empty() ? 0 : wideUnitsShort_.back();
        wideUnitsShort_.push_back(shortBefore + static_cast<qsizetype>(line.size()) -
                                  LineText(number).size());
        widestWideLine_ = std::max(widestWideLine_, LineWidth(number));
    } else {
        widestAsciiLine_ = std::max(widestAsciiLine_, static_cast<int>(line.size()));
    }
    UpdateScrollBars();
    viewport()->update();
    TextChanged();
}

void TMemo::Clear()
{
    // The clipboard may still hold the old text; it keeps its own reference.
    text_ = std::make_shared<GrowingBytes>();
    lineStarts_.clear();
    wideLines_.clear();
    wideUnitsShort_.clear();
    widestAsciiLine_ = 0;
    widestWideLine_ = 0;
    laidOutLine_ = -1;
    anchor_ = cursor_ = {};
    wantedX_ = 0;
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    UpdateScrollBars();
    viewport()->update();
    TextChanged();
}

void TMemo::SelectAll()
{
    anchor_ = {};
    cursor_ = {LineCount() - 1, 0};
    viewport()->update();
    CursorMoved();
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
    const double x = kMargin + XOf({line, column}) - horizontalScrollBar()->value();
    const double y = kMargin + (line - verticalScrollBar()->value()) * lineHeight_;
    return QRect(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)), 1,
                 static_cast<int>(std::ceil(lineHeight_)));
}

qsizetype TMemo::Length() const
{
    return LinePosition(LineCount());
}

QString TMemo::TextRange(qsizetype begin, qsizetype end) const
{
    begin = std::clamp<qsizetype>(begin, 0, Length());
    end = std::clamp<qsizetype>(end, begin, Length());
    // A position inside a character counts from its start; one inside a line break
    // is past the line's characters.
    auto byteOf = [this](qsizetype position) {
        const int line = PlaceOf(position).line;
        const qsizetype inBreak = position - LinePosition(line) - Columns(line);
        if (inBreak > 0)
            return LineStart(line) + LineBytes(line) + static_cast<std::size_t>(inBreak);
        return Offset(PlaceOf(position));
    };
    const std::size_t from = byteOf(begin);
    return QString::fromUtf8(text_->Data() + from, static_cast<qsizetype>(byteOf(end) - from));
}

std::pair<qsizetype, qsizetype> TMemo::Selection() const
{
    return {Position(std::min(anchor_, cursor_)), Position(std::max(anchor_, cursor_))};
}

void TMemo::Select(qsizetype anchor, qsizetype cursor)
{
    anchor_ = PlaceOf(anchor);
    MoveCursor(PlaceOf(cursor), true);
    wantedX_ = XOf(cursor_);
    SelectionChanged();
}

std::pair<qsizetype, qsizetype> TMemo::LineRange(qsizetype position) const
{
    const int line = PlaceOf(position).line;
    return {LinePosition(line), LinePosition(line + 1)};
}

QRect TMemo::PositionRect(qsizetype position) const
{
    const Place place = PlaceOf(position);
    const QRect before = CursorRect(place.line, place.column);
    const int next = NextColumn(place);
    const int width = next > place.column ? CursorRect(place.line, next).left() - before.left() : 0;
    return {before.topLeft(), QSize(std::max(1, width), before.height())};
}

qsizetype TMemo::PositionAt(QPoint viewportPoint) const
{
    return Position(PlaceAt(viewportPoint));
}

qsizetype TMemo::LinePosition(int line) const
{
    // The lines beyond ASCII before line; their units are fewer than their bytes.
    const auto wide = std::lower_bound(wideLines_.begin(), wideLines_.end(), line);
    const qsizetype shortBy =
        wide == wideLines_.begin() ? 0 : wideUnitsShort_[wide - wideLines_.begin() - 1];
    return static_cast<qsizetype>(LineStart(line)) - shortBy;
}

qsizetype TMemo::Position(Place place) const
{
    return LinePosition(place.line) + place.column;
}

TMemo::Place TMemo::PlaceOf(qsizetype position) const
{
    int low = 0;
    int high = LineCount() - 1;
    while (low < high) {
        const int middle = low + (high - low + 1) / 2;
        if (LinePosition(middle) <= position)
            low = middle;
        else
            high = middle - 1;
    }
    const auto column = std::clamp<qsizetype>(position - LinePosition(low), 0, Columns(low));
    return Clamped({low, static_cast<int>(column)});
}

const QTextLayout& TMemo::Layout(int line) const
{
    if (laidOutLine_ != line || layout_ == nullptr) {
        layout_ = std::make_unique<QTextLayout>(LineText(line), font());
        layout_->setCacheEnabled(true);
        layout_->beginLayout();
        // The whole line in one, as it has no room to wrap in.
        layout_->createLine().setNumColumns(layout_->text().size());
        layout_->endLayout();
        laidOutLine_ = line;
    }
    return *layout_;
}

double TMemo::XOf(Place place) const
{
    if (IsAscii(place.line))
        return place.column * columnWidth_;
    return Layout(place.line).lineAt(0).cursorToX(place.column);
}

double TMemo::LineWidth(int line) const
{
    if (IsAscii(line))
        return Columns(line) * columnWidth_;
    return Layout(line).lineAt(0).naturalTextWidth();
}

int TMemo::ColumnAt(int line, double x) const
{
    if (IsAscii(line))
        return static_cast<int>(
            std::clamp(std::round(x / columnWidth_), 0.0, double(Columns(line))));
    return Layout(line).lineAt(0).xToCursor(x, QTextLine::CursorBetweenCharacters);
}

int TMemo::NextColumn(Place place) const
{
    if (place.column >= Columns(place.line))
        return place.column;
    if (IsAscii(place.line))
        return place.column + 1;
    return Layout(place.line).nextCursorPosition(place.column);
}

int TMemo::PreviousColumn(Place place) const
{
    if (place.column <= 0)
        return 0;
    if (IsAscii(place.line))
        return place.column - 1;
    return Layout(place.line).previousCursorPosition(place.column);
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
    // Never inside a character: between the halves of a surrogate pair, before a
    // combining mark or within an emoji sequence.
    if (!IsAscii(place.line) && !Layout(place.line).isValidCursorPosition(place.column))
        place.column = Layout(place.line).previousCursorPosition(place.column);
    return place;
}

TMemo::Place TMemo::PlaceAt(QPoint point) const
{
    const double line =
        std::floor((point.y() - kMargin) / lineHeight_) + verticalScrollBar()->value();
    const double lastLine = LineCount() - 1;
    Place place;
    place.line = static_cast<int>(std::clamp(line, 0.0, lastLine));
    place.column = ColumnAt(place.line, point.x() + horizontalScrollBar()->value() - kMargin);
    return Clamped(place);
}

TMemo::Place TMemo::WordStart(Place place) const
{
    const QString text = LineText(place.line);
    int column = place.column;
    while (column > 0 && !IsWordCharacter(text[column - 1]))
        --column;
    while (column > 0 && IsWordCharacter(text[column - 1]))
        --column;
    return Clamped({place.line, column});
}

TMemo::Place TMemo::WordEnd(Place place) const
{
    const QString text = LineText(place.line);
    int column = place.column;
    while (column < text.size() && !IsWordCharacter(text[column]))
        ++column;
    while (column < text.size() && IsWordCharacter(text[column]))
        ++column;
    return Clamped({place.line, column});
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
    laidOutLine_ = -1;
    widestWideLine_ = 0;
    for (const int line : wideLines_)
        widestWideLine_ = std::max(widestWideLine_, LineWidth(line));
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
    const double widest = std::max(widestAsciiLine_ * columnWidth_, widestWideLine_);
    const double width = 2 * kMargin + widest + 1;
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setRange(0, std::max(0, static_cast<int>(std::ceil(width)) - viewport()->width()));
    horizontal->setPageStep(viewport()->width());
    horizontal->setSingleStep(20);
}

void TMemo::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.setFont(font());
    // Focused or not, the selection shows, in the colours of the window's state.
    const QPalette& colours = palette();
    const int left = horizontalScrollBar()->value();
    const int first = verticalScrollBar()->value();
    const int last = std::min(
        LineCount() - 1, first + static_cast<int>(std::ceil(viewport()->height() / lineHeight_)));
    const int firstColumn = std::max(0, static_cast<int>((left - kMargin) / columnWidth_));
    const int columnsInSight = static_cast<int>(viewport()->width() / columnWidth_) + 2;
    const Place from = std::min(anchor_, cursor_);
    const Place to = std::max(anchor_, cursor_);
    const double lineLeft = kMargin - left;

    for (int line = first; line <= last; ++line) {
        const double top = kMargin + (line - first) * lineHeight_;
        const int columns = Columns(line);
        const bool selected = from != to && line >= from.line && line <= to.line;
        const int selectedBegin = line == from.line ? from.column : 0;
        const int selectedEnd = line == to.line ? to.column : columns;
        // A selected line break shows as a selected space after the line.
        if (selected && line < to.line)
            painter.fillRect(QRectF(lineLeft + LineWidth(line), top, columnWidth_, lineHeight_),
                             colours.brush(QPalette::Highlight));

        if (!IsAscii(line)) {
            QList<QTextLayout::FormatRange> selections;
            if (selected && selectedEnd > selectedBegin) {
                QTextLayout::FormatRange range;
                range.start = selectedBegin;
                range.length = selectedEnd - selectedBegin;
                range.format.setBackground(colours.brush(QPalette::Highlight));
                range.format.setForeground(colours.brush(QPalette::HighlightedText));
                selections.append(range);
            }
            painter.setPen(colours.color(QPalette::Text));
            Layout(line).draw(&painter, QPointF(lineLeft, top), selections);
            continue;
        }

        const int begin = std::min(firstColumn, columns);
        const int end = std::min(columns, firstColumn + columnsInSight);
        auto xOf = [&](int column) { return lineLeft + column * columnWidth_; };
        auto segment = [&](int segmentBegin, int segmentEnd) {
            return QString::fromLatin1(text_->Data() + LineStart(line) + segmentBegin,
                                       segmentEnd - segmentBegin);
        };
        painter.setPen(colours.color(QPalette::Text));
        painter.drawText(QPointF(xOf(begin), top + ascent_), segment(begin, end));
        if (!selected)
            continue;
        const int highlightBegin = std::clamp(selectedBegin, begin, end);
        const int highlightEnd = std::clamp(selectedEnd, begin, end);
        if (highlightEnd <= highlightBegin)
            continue;
        painter.fillRect(
            QRectF(xOf(highlightBegin), top, xOf(highlightEnd) - xOf(highlightBegin), lineHeight_),
            colours.brush(QPalette::Highlight));
        painter.setPen(colours.color(QPalette::HighlightedText));
        painter.drawText(QPointF(xOf(highlightBegin), top + ascent_),
                         segment(highlightBegin, highlightEnd));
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
    CursorMoved();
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
    const int x = static_cast<int>(kMargin + XOf(place));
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
    return new SharedText(text_, Offset(std::min(anchor_, cursor_)),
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

void TMemo::CursorMoved()
{
    if (!QAccessible::isActive())
        return;
    QAccessibleTextCursorEvent moved(this, static_cast<int>(CursorPosition()));
    QAccessible::updateAccessibility(&moved);
    const auto [begin, end] = Selection();
    QAccessibleTextSelectionEvent selected(this, static_cast<int>(begin), static_cast<int>(end));
    QAccessible::updateAccessibility(&selected);
}

void TMemo::TextChanged()
{
    // A text is added line by line: a screen reader hears of it once it is all there.
    if (!QAccessible::isActive() || announcing_)
        return;
    announcing_ = true;
    QTimer::singleShot(0, this, [this] { AnnounceText(); });
}

void TMemo::AnnounceText()
{
    announcing_ = false;
    const bool added = announcedText_ == text_;
    const std::size_t oldBytes = added ? 0 : announcedBytes_;
    const std::size_t newFrom = added ? announcedBytes_ : 0;
    const std::size_t newBytes = text_->Size() - newFrom;
    if (oldBytes + newBytes > kLargestAnnouncedText) {
        QAccessibleEvent changed(this, QAccessible::VisibleDataChanged);
        QAccessible::updateAccessibility(&changed);
    } else if (oldBytes == 0 && newBytes > 0) {
        // Added at the end, from the start of a line.
        const auto firstNew = std::lower_bound(lineStarts_.begin(), lineStarts_.end(), newFrom);
        QAccessibleTextInsertEvent inserted(
            this, static_cast<int>(LinePosition(static_cast<int>(firstNew - lineStarts_.begin()))),
            QString::fromUtf8(text_->Data() + newFrom, static_cast<qsizetype>(newBytes)));
        QAccessible::updateAccessibility(&inserted);
    } else if (oldBytes > 0) {
        const QString old =
            QString::fromUtf8(announcedText_->Data(), static_cast<qsizetype>(oldBytes));
        if (newBytes == 0) {
            QAccessibleTextRemoveEvent removed(this, 0, old);
            QAccessible::updateAccessibility(&removed);
        } else {
            QAccessibleTextUpdateEvent updated(this, 0, old, Text());
            QAccessible::updateAccessibility(&updated);
        }
    }
    announcedText_ = text_;
    announcedBytes_ = text_->Size();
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
        return Place{line, ColumnAt(line, wantedX_)};
    };
    auto previous = [&] {
        if (at.column > 0)
            return Place{at.line, PreviousColumn(at)};
        return at.line > 0 ? Place{at.line - 1, Columns(at.line - 1)} : at;
    };
    auto next = [&] {
        if (at.column < Columns(at.line))
            return Place{at.line, NextColumn(at)};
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
            wantedX_ = XOf(cursor_);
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
    const bool tripleClick =
        static_cast<qint64>(event->timestamp()) - doubleClickTime_ <
            QApplication::doubleClickInterval() &&
        (pressPoint_ - doubleClickPoint_).manhattanLength() < QApplication::startDragDistance();
    doubleClickTime_ = kNoDoubleClick;
    if (tripleClick) {
        // The whole line with its line break, as it would be pasted.
        pressedInSelection_ = false;
        anchor_ = {place.line, 0};
        MoveCursor(place.line + 1 < LineCount() ? Place{place.line + 1, 0}
                                                : Place{place.line, Columns(place.line)},
                   true);
        wantedX_ = XOf(cursor_);
        SelectionChanged();
        return;
    }
    // A press inside the selection may start dragging it away; the selection only
    // goes once the button comes up without a drag.
    pressedInSelection_ =
        !(event->modifiers() & Qt::ShiftModifier) && anchor_ != cursor_ && InSelection(place);
    if (pressedInSelection_)
        return;
    MoveCursor(place, event->modifiers() & Qt::ShiftModifier);
    wantedX_ = XOf(cursor_);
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
    wantedX_ = XOf(cursor_);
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
        wantedX_ = XOf(cursor_);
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
    anchor_ = Clamped(start);
    cursor_ = Clamped(end);
    wantedX_ = XOf(cursor_);
    pressedInSelection_ = false;
    doubleClickPoint_ = event->position().toPoint();
    doubleClickTime_ = static_cast<qint64>(event->timestamp());
    viewport()->update();
    CursorMoved();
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
