/*
 * Turns a layout tree and a data file into a paginated PDF in two passes. readXml builds the Node
 * trees, ReportData::load turns the data tree into parameters and tables, and validateLayout
 * checks what render later relies on. In the first pass Layouter resolves bindings and conditions,
 * measures bands in millimetres and records paint closures page by page; nothing is drawn yet. In
 * the second pass render replays those closures on the PDF writer, adding margins, footer, body
 * and header. Both passes must agree on the body height of a page, which is why Layouter caches
 * it.
 */
#include "reportengine.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>

namespace reportengine {

namespace {

// The writer's resolution and px() both use this value, and text heights are converted back to
// millimetres with it. Changing it in one place only would put measured and drawn sizes out of
// step.
constexpr int Dpi = 300;
constexpr int MaxImageSide = 10000;
// Between a text and a picture moved below it, in millimetres.
constexpr double ImageGap = 1.0;

// The layout works in millimetres and the painter in device pixels; this is the single conversion
// between them. For example 25.4 mm gives 300 pixels and 10 mm gives about 118.1.
double px(double mm)
{
    return mm * Dpi / 25.4;
}

// Group 1 is the kind of binding and group 2 the name up to the first closing brace, which may be
// empty. A dollar sign followed by another letter does not match and stays in the text as written.
// The pattern is built once, on first use.
const QRegularExpression& bindingPattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\$([PDV])\\{([^}]*)\\}"));
    return pattern;
}

// Expects the reader to stand on a start element and returns with it on the matching end element,
// so the recursion for a child leaves the parent's loop in the right place. Returns false only
// when the input stops on an XML error before that end.
bool readNode(QXmlStreamReader& xml, Node* node)
{
    node->name = xml.name().toString();
    for (const QXmlStreamAttribute& attribute : xml.attributes())
        node->attributes.insert(attribute.name().toString(), attribute.value().toString());
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            Node child;
            if (!readNode(xml, &child))
                return false;
            node->children.append(child);
        } else if (xml.isCharacters()) {
            // Text arrives in pieces around child elements and is joined: an element holding "ab",
            // a child and "cd" gets the text "abcd", while the child's own text stays with the
            // child.
            node->text += xml.text();
        } else if (xml.isEndElement()) {
            return true;
        }
    }
    return !xml.hasError();
}

// A text document that fetches nothing: images, style sheets and links named in a text stay
// unloaded whatever their address.
class SealedDocument : public QTextDocument
{
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int, const QUrl&) override { return QVariant(); }
};

// Removes image tags before the HTML is parsed. The document loads no resources, so an image left
// in would still take up room in the text as a placeholder.
QString withoutImages(const QString& html)
{
    static const QRegularExpression images(QStringLiteral("<img\\b[^>]*>"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString result = html;
    result.remove(images);
    return result;
}

struct Style
{
    QFont font;
    Qt::Alignment align = Qt::AlignLeft;
};

// Builds the laid-out text of one field. The document is measured against the device it will be
// drawn on, so its size() and line positions are in that device's pixels and must be scaled by
// 25.4 / Dpi to get millimetres.
std::unique_ptr<QTextDocument> makeDocument(const QString& text, bool rich, const QFont& font,
                                            Qt::Alignment align, double widthMm,
                                            QPaintDevice* device)
{
    auto document = std::make_unique<SealedDocument>();
    document->documentLayout()->setPaintDevice(device);
    document->setDefaultFont(font);
    document->setDocumentMargin(0);
    QTextOption option = document->defaultTextOption();
    option.setAlignment(align);
    // Wraps between words where possible and inside a word otherwise, so a long unbroken value
    // stays within the field's width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document->setDefaultTextOption(option);
    if (rich)
        document->setHtml(withoutImages(text));
    else
        document->setPlainText(text);
    document->setTextWidth(px(widthMm));
    return document;
}

// Loads a picture named by the data file, only from inside its folder and only when its size is
// sane; a null image otherwise.
QImage loadPicture(const QString& path, const ReportData& data)
{
    if (path.isEmpty())
        return QImage();
    // Both paths are made canonical before the comparison, so ".." steps and symbolic links are
    // resolved first. The slash added to the folder matters: without it a folder "out" would also
    // accept a file in its neighbour "out2".
    const QFileInfo file(QDir(data.folder).absoluteFilePath(path));
    const QString canonical = file.canonicalFilePath();
    const QString folder = QDir(data.folder).canonicalPath();
    if (canonical.isEmpty() || folder.isEmpty() || !file.isFile() ||
        !canonical.startsWith(folder + QLatin1Char('/')))
        return QImage();
    QImageReader reader(canonical);
    // The size is read from the file's header before the pixels are decoded, so an oversized
    // picture costs no memory. A format that does not tell its size up front is refused as well.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > MaxImageSide || size.height() > MaxImageSide)
        return QImage();
    return reader.read();
}

// What a placed band draws, at its top-left corner in millimetres.
using Paint = std::function<void(QPainter&, double xMm, double yMm)>;

// The result of measuring a band or block: the height it takes, and a closure that draws it later
// at whatever position the page gives it. The closure owns or shares what it draws, since it runs
// long after the measuring code has returned.
struct Placed
{
    double height = 0; // millimetres
    Paint paint;
    // A growing text that may be cut at line ends: its document and the lines' bottoms.
    std::shared_ptr<QTextDocument> splittable;
    // Position of the splittable text inside its band, in millimetres. putBlock needs it because
    // it draws the pieces itself rather than through paint.
    double splitX = 0;
    double splitY = 0;
};

// Holds the state of the first pass. The current page is the last of pages, and cursor is the next
// free height on it. newPage must have run once before room, put or section is used. The layout,
// data and writer are held by reference and must outlive it.
struct Layouter
{
    const Node& layout;
    const ReportData& data;
    QPdfWriter& writer;
    QFont defaultFont;
    double pageWidth = 170;
    double pageHeight = 267;

    // One recorded drawing: y is in millimetres below the body top, not the paper's edge, because
    // render works out where the body starts.
    struct PageOp
    {
        double y;
        Paint paint;
    };
    struct Page
    {
        QVector<PageOp> ops;
    };
    QVector<Page> pages;
    // Keyed by page number, counted from 1. Mutable so that the const bodyHeight can fill it.
    mutable QHash<int, double> bodyHeights;
    double cursor = 0; // millimetres below the body top
    // Tells whether something was put on the current page. Breaks check it first, so a break asked
    // for at the top of an empty page adds no blank page.
    bool pageHasContent = false;

    QFont fontOf(const Node& item) const
    {
        // Starts from the report's font and changes only what the item names. A size that is
        // present but not a number becomes 10 points, not the report's own size.
        QFont font = defaultFont;
        if (item.attributes.contains(QStringLiteral("size")))
            font.setPointSizeF(item.number(QStringLiteral("size"), 10));
        if (item.flag(QStringLiteral("bold")))
            font.setBold(true);
        if (item.flag(QStringLiteral("italic")))
            font.setItalic(true);
        return font;
    }

    static Qt::Alignment alignOf(const Node& item)
    {
        const QString align = item.attribute(QStringLiteral("align"));
        if (align == QLatin1String("right"))
            return Qt::AlignRight;
        if (align == QLatin1String("center"))
            return Qt::AlignHCenter;
        return Qt::AlignLeft;
    }

    // Lays out one band for a context; printed false when its fields are all blank or its
    // condition fails.
    Placed placeBand(const Node& band, const Context& context, bool* printed)
    {
        Placed placed;
        *printed = false;
        if (!condition(band.attribute(QStringLiteral("when")), context))
            return placed;
        // These two decide whether the band prints. Fields and pictures count as fields, rules do
        // not, and one non-blank field is enough to keep the whole band.
        bool anyField = false;
        bool anyValue = false;
        double height = band.number(QStringLiteral("height"), 0);
        // In item order; a picture's paint is made once every text of the band is placed.
        QVector<Paint> paints;
        // The area each printed text really covers, in band millimetres; pictures are checked
        // against these below.
        QVector<QRectF> texts;
        struct PendingImage
        {
            // Index into paints reserved for this picture, so that it is drawn in item order
            // although its closure is made later. Nothing may be removed from paints until the
            // slots are filled.
            int slot;
            const Node* item;
            QImage image;
        };
        QVector<PendingImage> images;
        const QString background = band.attribute(QStringLiteral("background"));
        for (const Node& item : band.children) {
            if (!condition(item.attribute(QStringLiteral("when")), context))
                continue;
            const double x = item.number(QStringLiteral("x"));
            const double y = item.number(QStringLiteral("y"));
            // Without a width the item runs from its x to the right edge of the body: x 50 on a
            // 170 mm body gives 120 mm.
            const double w = item.number(QStringLiteral("w"), pageWidth - x);
            double h = item.number(QStringLiteral("h"), 5);
            if (item.name == QLatin1String("rule")) {
                const double thickness = item.number(QStringLiteral("thickness"), 0.1);
                paints.append([x, y, w, thickness](QPainter& painter, double ox, double oy) {
                    painter.fillRect(QRectF(px(ox + x), px(oy + y), px(w), px(thickness)),
                                     Qt::black);
                });
                height = qMax(height, y + thickness);
            } else if (item.name == QLatin1String("field")) {
                anyField = true;
                bool blank = true;
                const QString text = expand(item.text.trimmed(), context, &blank);
                // A field whose bindings are all empty is dropped together with its fixed text,
                // and it adds nothing to the band's height.
                if (blank)
                    continue;
                anyValue = true;
                const bool rich = item.flag(QStringLiteral("rich"));
                // Shared, because the paint closure, its copies and a possible split in putBlock
                // all use the same document after this function has returned.
                std::shared_ptr<QTextDocument> document(
                    makeDocument(text, rich, fontOf(item), alignOf(item), w, &writer));
                const double docHeight = document->size().height() * 25.4 / Dpi;
                // The box only ever grows: a 5 mm field whose text measures 12 mm becomes 12 mm,
                // and one whose text measures 4 mm stays at 5. Without this flag the drawing is
                // clipped to the given height.
                if (item.flag(QStringLiteral("grow")))
                    h = qMax(h, docHeight);
                // This only marks the text as one that may be cut; putBlock does so when the band
                // does not fit on the page. A band has one such text, and a later item with the
                // flag replaces an earlier one.
                if (item.flag(QStringLiteral("split"))) {
                    placed.splittable = document;
                    placed.splitX = x;
                    placed.splitY = y;
                }
                paints.append([document, x, y, w, h](QPainter& painter, double ox, double oy) {
                    painter.save();
                    painter.translate(px(ox + x), px(oy + y));
                    document->drawContents(&painter, QRectF(0, 0, px(w), px(h)));
                    painter.restore();
                });
                // Takes the full text height even where drawing is clipped to h, so a picture also
                // keeps clear of the clipped part.
                texts.append(QRectF(x, y, w, qMax(h, docHeight)));
                height = qMax(height, y + h);
            } else if (item.name == QLatin1String("image")) {
                anyField = true;
                bool blank = true;
                const QString path = expand(item.attribute(QStringLiteral("src")), context, &blank);
                if (blank)
                    continue;
                // A path that is given counts as a value even if the picture cannot be loaded. The
                // band then still prints and keeps the height of the picture's box.
                anyValue = true;
                images.append({int(paints.size()), &item, loadPicture(path, data)});
                // An empty closure holds the slot. It is filled below if the picture loaded and
                // removed otherwise, since calling an empty function would throw.
                paints.append(Paint());
            }
        }
        for (const PendingImage& pending : images) {
            const Node& item = *pending.item;
            const QImage image = pending.image;
            const double x = item.number(QStringLiteral("x"));
            double y = item.number(QStringLiteral("y"));
            const double w = item.number(QStringLiteral("w"), pageWidth - x);
            const double h = item.number(QStringLiteral("h"), 5);
            const Qt::Alignment align = alignOf(item);
            // Where the picture lands in its box, in millimetres from the box's top left.
            QSizeF size(w, h);
            // The overlap test uses the picture as it will be drawn, not its box. An 800 by 400
            // picture in a 60 by 20 box becomes 40 by 20, and aligned right it starts 20 mm into
            // the box.
            if (!image.isNull())
                size = QSizeF(image.size()).scaled(QSizeF(w, h), Qt::KeepAspectRatio);
            double left = 0;
            if (align & Qt::AlignHCenter)
                left = (w - size.width()) / 2;
            else if (align & Qt::AlignRight)
                left = w - size.width();
            // A layout may place texts over the picture's area; the picture then goes below
            // them, as far as it takes, and the band grows with it.
            for (bool moved = true; moved && !image.isNull();) {
                // Moving below one text may bring the picture onto another, so the texts are
                // tested again until a whole pass finds no overlap. This ends because each move
                // takes y further down, past the text that caused it. A picture at y 0 over a text
                // ending at 12 moves to 13.
                moved = false;
                for (const QRectF& text : qAsConst(texts)) {
                    const QRectF drawn(x + left, y, size.width(), size.height());
                    const QRectF common = drawn.intersected(text);
                    if (common.width() > 0 && common.height() > 0) {
                        y = text.bottom() + ImageGap;
                        moved = true;
                    }
                }
            }
            if (!image.isNull()) {
                // Does the same scaling and alignment in pixels, with the y found above. The image
                // and numbers are captured by value because the item pointer must not be needed at
                // drawing time.
                paints[pending.slot] = [image, x, y, w, h, align](QPainter& painter, double ox,
                                                                  double oy) {
                    QSizeF drawn =
                        QSizeF(image.size()).scaled(QSizeF(px(w), px(h)), Qt::KeepAspectRatio);
                    double left = px(ox + x);
                    if (align & Qt::AlignHCenter)
                        left += (px(w) - drawn.width()) / 2;
                    else if (align & Qt::AlignRight)
                        left += px(w) - drawn.width();
                    painter.drawImage(QRectF(QPointF(left, px(oy + y)), drawn), image);
                };
            }
            height = qMax(height, y + h);
        }
        paints.erase(
            std::remove_if(paints.begin(), paints.end(), [](const Paint& paint) { return !paint; }),
            paints.end());
        // Blank fields take the rest of the band with them, including its rules and background,
        // and the caller sees a height of 0. A band made of rules alone has no field and still
        // prints.
        if (anyField && !anyValue)
            return placed;
        *printed = true;
        placed.height = height;
        placed.paint = [paints](QPainter& painter, double ox, double oy) {
            for (const Paint& paint : paints)
                paint(painter, ox, oy);
        };
        // The background goes under the items, so the fill wraps the finished paint and runs
        // first. It spans the body width and the band's final height, which is known only here.
        if (!background.isEmpty()) {
            const double w = pageWidth;
            const double hh = height;
            const Paint inner = placed.paint;
            placed.paint = [inner, background, w, hh](QPainter& painter, double ox, double oy) {
                painter.fillRect(QRectF(px(ox), px(oy), px(w), px(hh)), QColor(background));
                inner(painter, ox, oy);
            };
        }
        return placed;
    }

    // Bands that would reach below maxHeight are left out.
    Placed placeBands(const Node& group, const Context& context,
                      double maxHeight = std::numeric_limits<double>::max())
    {
        // Stacks the printed bands from the top, each at the sum of the heights before it. A band
        // left out uses no height, so a lower one after it may still fit.
        Placed all;
        QVector<QPair<double, Paint>> parts;
        for (const Node& band : group.children) {
            if (band.name != QLatin1String("band"))
                continue;
            if (context.page < int(band.number(QStringLiteral("from-page"), 1)))
                continue;
            bool printed = false;
            Placed placed = placeBand(band, context, &printed);
            // The 0.01 mm allowance keeps a band that fits exactly from being lost to rounding
            // when the limit was itself computed from these heights.
            if (!printed || all.height + placed.height > maxHeight + 0.01)
                continue;
            parts.append({all.height, placed.paint});
            all.height += placed.height;
        }
        all.paint = [parts](QPainter& painter, double ox, double oy) {
            for (const auto& part : parts)
                part.second(painter, ox, oy + part.first);
        };
        return all;
    }

    // Height left for the body on one page. It differs between pages, because header and footer
    // bands may start on a later page or depend on the page number. Layout and painting both ask
    // here, and the cache gives them the same answer.
    double bodyHeight(int page) const
    {
        const auto cached = bodyHeights.constFind(page);
        if (cached != bodyHeights.constEnd())
            return cached.value();
        Context context;
        context.data = &data;
        context.page = page;
        // placeBands is not const, but it only builds a Placed and changes no page, cursor or
        // cached height, so calling it from here is sound.
        auto* self = const_cast<Layouter*>(this);
        const Node* header = child(QStringLiteral("page-header"));
        const Node* footer = child(QStringLiteral("page-footer"));
        double used = 0;
        // Each part also takes a 2 mm gap. With a page height of 267, a header of 20 and a footer
        // of 10 the body gets 267 - 22 - 12 = 233 mm. With a header of 250 only 3 mm would be
        // left, and the quarter page, 66.75 mm, is used instead.
        if (header)
            used += self->placeBands(*header, context).height + 2;
        if (footer)
            used += self->placeBands(*footer, context).height + 2;
        // A header or footer that grows over the page still leaves room for the body, so that
        // every block makes progress.
        const double height = qMax(pageHeight - used, pageHeight / 4);
        bodyHeights.insert(page, height);
        return height;
    }

    const Node* child(const QString& name) const
    {
        for (const Node& node : layout.children) {
            if (node.name == name)
                return &node;
        }
        return nullptr;
    }

    void newPage()
    {
        pages.append(Page());
        cursor = 0;
        pageHasContent = false;
    }

    // Millimetres left on the current page. The number of pages is also the current page's number,
    // as that counts from 1. The result turns negative after a block taller than the page.
    double room() const { return bodyHeight(pages.size()) - cursor; }

    // Records the block at the cursor without checking that it fits; callers compare with room()
    // first where a break is possible.
    void put(const Placed& placed)
    {
        pages.last().ops.append({cursor, placed.paint});
        cursor += placed.height;
        pageHasContent = true;
    }

    // Puts a block, breaking to a new page first when it does not fit; a splittable text is cut
    // at line ends across as many pages as it needs.
    void putBlock(const Placed& placed)
    {
        if (placed.height <= room()) {
            put(placed);
            return;
        }
        // A block that cannot be cut moves to a fresh page and is put there whole, even if it is
        // taller than that page. Breaking again would not give it more room.
        if (!placed.splittable) {
            if (pageHasContent)
                newPage();
            put(placed);
            return;
        }
        // With less than 10 mm left, starting the text here would leave only a sliver of it at the
        // foot of the page.
        if (room() < 10 && pageHasContent)
            newPage();
        const std::shared_ptr<QTextDocument> document = placed.splittable;
        // Lines as (top, bottom) in device pixels: a page ends above the first line that does
        // not fit, and the next page starts with that line.
        QVector<QPair<double, double>> lines;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            const QRectF blockRect = document->documentLayout()->blockBoundingRect(block);
            QTextLayout* layout = block.layout();
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QRectF line = layout->lineAt(i).rect();
                lines.append({blockRect.top() + line.top(), blockRect.top() + line.bottom()});
            }
        }
        const double x = placed.splitX;
        const double width = px(pageWidth - x);
        double offset = 0; // device pixels of the document already printed
        const double total = document->size().height();
        while (offset < total - 0.5) {
            // At least 10 mm is assumed even when the page has less, so each turn of the loop has
            // a positive amount to print and the text comes to an end.
            const double available = px(qMax(room() - placed.splitY, 10.0));
            double cut = offset + available;
            if (cut < total) {
                for (const auto& line : lines) {
                    if (line.second > cut) {
                        if (line.first > offset)
                            cut = line.first;
                        break;
                    }
                }
            } else {
                cut = total;
            }
            const double from = offset;
            const double to = cut;
            const double top = placed.splitY;
            Placed piece;
            piece.height = top + (to - from) * 25.4 / Dpi;
            piece.paint = [document, x, from, to, width, top](QPainter& painter, double ox,
                                                              double oy) {
                painter.save();
                // Shifts the document up by what earlier pages printed, so that the line at "from"
                // lands at the top of this piece.
                painter.translate(px(ox + x), px(oy + top) - from);
                // The clip is half a pixel short at both ends, which keeps the neighbouring line
                // across the cut from showing at the edge.
                document->drawContents(&painter, QRectF(0, from + 0.5, width, to - from - 1));
                painter.restore();
            };
            put(piece);
            offset = cut;
            if (offset < total - 0.5)
                newPage();
        }
    }

    // Turns a title into a one-field band so that it follows the same rules for bindings,
    // conditions and blanks as other bands. Size 14 and height 8 are defaults the layout can
    // override, while bold and growing are set regardless of it. The title node itself is only
    // copied.
    Placed placeTitle(const Node& title, const Context& context, bool* printed)
    {
        Node band;
        band.name = QStringLiteral("band");
        Node field = title;
        field.name = QStringLiteral("field");
        if (!field.attributes.contains(QStringLiteral("size")))
            field.attributes.insert(QStringLiteral("size"), QStringLiteral("14"));
        field.attributes.insert(QStringLiteral("bold"), QStringLiteral("true"));
        field.attributes.insert(QStringLiteral("grow"), QStringLiteral("true"));
        if (!field.attributes.contains(QStringLiteral("h")))
            field.attributes.insert(QStringLiteral("h"), QStringLiteral("8"));
        band.children.append(field);
        return placeBand(band, context, printed);
    }

    void section(const Node& section)
    {
        const QString sourceId = section.attribute(QStringLiteral("datasource"));
        const Node* source = nullptr;
        for (const Node& group : layout.children) {
            if (group.name != QLatin1String("datasources"))
                continue;
            for (const Node& candidate : group.children) {
                if (candidate.attribute(QStringLiteral("id")) == sourceId)
                    source = &candidate;
            }
        }
        Table staticTable;
        const Table* table = nullptr;
        if (source && source->attribute(QStringLiteral("type")) == QLatin1String("static")) {
            // A static source has no data, so one empty row is made up to print the section's
            // bands once. Without it the row loop below would print nothing.
            staticTable.rows.append(QStringList());
            table = &staticTable;
        } else {
            auto found = data.tables.find(sourceId);
            if (found == data.tables.end())
                return;
            table = &found.value();
        }
        // The attribute is searched, not compared, so a list naming either word among others also
        // asks for the break.
        const QString breaks = section.attribute(QStringLiteral("break"));
        const bool pageBreak =
            breaks.contains(QLatin1String("title")) || breaks.contains(QLatin1String("section"));
        const Node* title = nullptr;
        const Node* cross = nullptr;
        for (const Node& node : section.children) {
            if (node.name == QLatin1String("title"))
                title = &node;
            else if (node.name == QLatin1String("crosstable"))
                cross = &node;
        }
        Context context;
        context.data = &data;
        context.table = table;

        // Rows first: a section none of whose rows prints leaves no trace, not even a break.
        QVector<Placed> blocks;
        // A cross table places its own title, break and rows, because its title and header return
        // on each page it fills.
        if (cross) {
            crossTable(*cross, *table, title, pageBreak);
            return;
        }
        for (int row = 0; row < table->rows.size(); ++row) {
            context.row = row;
            context.page = pages.size();
            for (const Node& band : section.children) {
                if (band.name != QLatin1String("band"))
                    continue;
                bool printed = false;
                Placed placed = placeBand(band, context, &printed);
                if (printed)
                    blocks.append(placed);
            }
        }
        if (blocks.isEmpty())
            return;
        // One or the other: a new page starts at its top, and a section that continues on a page
        // is set off by 3 mm.
        if (pageBreak && pageHasContent)
            newPage();
        else if (pageHasContent)
            cursor += 3;
        if (title) {
            context.row = 0;
            bool printed = false;
            const Placed heading = placeTitle(*title, context, &printed);
            // At most 40 mm of the first block is counted, so a long text that can be cut does not
            // push its heading away. A heading of 8 mm before a block of 120 mm needs 48 mm of
            // room.
            if (printed) {
                // Never alone at the foot of a page: kept with the first row.
                if (heading.height + qMin(blocks.first().height, 40.0) > room() && pageHasContent)
                    newPage();
                put(heading);
                cursor += 1;
            }
        }
        for (const Placed& block : blocks)
            putBlock(block);
    }

    // Prints the table turned on its side: each data row becomes a column and each data column a
    // line. With columns A, B, C titled by A and rows (x, 1, 2) and (y, 3, 4), the header is
    // blank, x, y, and the lines are B, 1, 3 and C, 2, 4. Without the title column or without rows
    // it prints nothing.
    void crossTable(const Node& cross, const Table& table, const Node* title, bool pageBreak)
    {
        const QString titleColumn = cross.attribute(QStringLiteral("column-titles"));
        const int titleIndex = table.columns.indexOf(titleColumn);
        if (titleIndex < 0 || table.rows.isEmpty())
            return;
        const double headerWidth = cross.number(QStringLiteral("header-width"), 55);
        const double columnWidth = cross.number(QStringLiteral("column-width"), 30);
        const double rowHeight = cross.number(QStringLiteral("row-height"), 7);
        const double padding = cross.number(QStringLiteral("padding"), 1);
        QFont bold = defaultFont;
        bold.setBold(true);
        const QFont plain = defaultFont;

        // Cells: the header row of titles, then one row per other column.
        QVector<QStringList> lines;
        QStringList header{QString()};
        for (const QStringList& row : table.rows)
            header.append(row.value(titleIndex));
        for (int column = 0; column < table.columns.size(); ++column) {
            if (column == titleIndex)
                continue;
            QStringList line{table.columns.at(column)};
            // value() gives an empty cell for a row shorter than the column list, so the lines all
            // have the same number of cells.
            for (const QStringList& row : table.rows)
                line.append(row.value(column));
            lines.append(line);
        }
        // Captures by value at both levels, since the inner closure runs from render, when the
        // fonts and sizes of this function are gone. The blank corner of the header row gets no
        // frame.
        auto rowPaint = [=](const QStringList& cells, bool headerRow) {
            Placed placed;
            placed.height = rowHeight;
            placed.paint = [=](QPainter& painter, double ox, double oy) {
                double x = ox;
                for (int i = 0; i < cells.size(); ++i) {
                    const double w = i == 0 ? headerWidth : columnWidth;
                    const QRectF cell(px(x), px(oy), px(w), px(rowHeight));
                    if (!(headerRow && i == 0)) {
                        painter.setPen(QPen(Qt::black, px(0.1)));
                        painter.drawRect(cell);
                    }
                    painter.setFont(headerRow || i == 0 ? bold : plain);
                    painter.drawText(cell.adjusted(px(padding), 0, -px(padding), 0),
                                     Qt::AlignVCenter | (i == 0 ? Qt::AlignLeft : Qt::AlignRight),
                                     cells.at(i));
                    x += w;
                }
            };
            return placed;
        };
        Context context;
        context.data = &data;
        context.table = &table;
        context.row = 0;
        if (pageBreak && pageHasContent)
            newPage();
        // Runs once for each page of the table and repeats title and header. It may capture by
        // reference because it is only called within this function. The page number is refreshed
        // first, so a title that prints it is right on later pages.
        auto startPage = [&]() {
            if (title) {
                context.page = pages.size();
                bool printed = false;
                const Placed heading = placeTitle(*title, context, &printed);
                if (printed) {
                    put(heading);
                    cursor += 1;
                }
            }
            put(rowPaint(header, true));
        };
        startPage();
        for (const QStringList& line : lines) {
            // Tested before each line, so a header is repeated only when a line is to follow it on
            // the new page.
            if (rowHeight > room()) {
                newPage();
                startPage();
            }
            put(rowPaint(line, false));
        }
    }
};

} // namespace

// A missing key reads as empty text, which is not a number, so it gives the fallback just as
// "10mm" does.
double Node::number(const QString& key, double fallback) const
{
    bool ok = false;
    const double value = attributes.value(key).toDouble(&ok);
    return ok ? value : fallback;
}

// Fills root, which the caller passes empty, from the first element of the file. On failure the
// error is set and root may be partly filled, so it must not be used.
bool readXml(const QString& path, Node* root, QString* error)
{
    QFile file(path);
    if (!QFileInfo(path).isFile()) {
        *error = QStringLiteral("file not found");
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot be read: ") + file.errorString();
        return false;
    }
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (!readNode(xml, root))
                break;
            // Nothing but comments and blanks may follow the root element.
            while (!xml.atEnd())
                xml.readNext();
            break;
        }
    }
    // Catches errors from all three stages: before the root, inside it, and in what follows it.
    // That is why the loops above only break and leave the report to this point.
    if (xml.hasError()) {
        *error = QStringLiteral("not well-formed XML at line %1: %2")
                     .arg(xml.lineNumber())
                     .arg(xml.errorString());
        return false;
    }
    if (root->name.isEmpty()) {
        *error = QStringLiteral("no XML element");
        return false;
    }
    return true;
}

// Looks up by column name; the first of two equal names wins. An unknown column, a row out of
// range or a row shorter than the header gives an empty string, which expand then treats as blank.
QString Table::cell(int row, const QString& column) const
{
    const int index = columns.indexOf(column);
    if (row < 0 || row >= rows.size() || index < 0)
        return QString();
    return rows.at(row).value(index);
}

bool ReportData::load(const QString& path, QString* error)
{
    Node root;
    if (!readXml(path, &root, error))
        return false;
    if (root.name != QLatin1String("NCReportData")) {
        *error = QStringLiteral("not a report data file (root element %1)").arg(root.name);
        return false;
    }
    // Picture paths in the data are resolved against this folder, not the current one, so it is
    // made absolute here.
    folder = QFileInfo(path).absolutePath();
    for (const Node& block : root.children) {
        if (block.name == QLatin1String("parameters")) {
            for (const Node& value : block.children) {
                if (value.name == QLatin1String("d"))
                    parameters.insert(value.attribute(QStringLiteral("id")), value.text);
            }
        } else if (block.name == QLatin1String("datasources")) {
            for (const Node& source : block.children) {
                if (source.name != QLatin1String("datasource"))
                    continue;
                // Sources of the same id read as one, rows in file order.
                Table& table = tables[source.attribute(QStringLiteral("id"))];
                for (const Node& part : source.children) {
                    if (part.name == QLatin1String("columns")) {
                        // The first column list for an id is kept. Rows from later sources of that
                        // id are read by position under those names, so their cells must come in
                        // the same order.
                        if (table.columns.isEmpty()) {
                            for (const Node& column : part.children)
                                table.columns.append(column.text);
                        }
                    } else if (part.name == QLatin1String("row")) {
                        QStringList cells;
                        for (const Node& cell : part.children)
                            cells.append(cell.text);
                        table.rows.append(cells);
                    }
                }
            }
        }
    }
    return true;
}

// Replaces the bindings in a text. Unknown names become empty, and replaced values are not
// searched again, so a value that looks like a binding is printed as it is.
QString expand(const QString& text, const Context& context, bool* allBlank)
{
    QString result;
    int last = 0;
    bool blank = true;
    bool anyBinding = false;
    QRegularExpressionMatchIterator it = bindingPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        result += text.mid(last, match.capturedStart() - last);
        last = match.capturedEnd();
        anyBinding = true;
        const QString kind = match.captured(1);
        const QString name = match.captured(2);
        QString value;
        if (kind == QLatin1String("P") && context.data)
            value = context.data->parameters.value(name);
        else if (kind == QLatin1String("D") && context.table)
            value = context.table->cell(context.row, name);
        else if (kind == QLatin1String("V") && name == QLatin1String("pagenum"))
            value = QString::number(context.page);
        else if (kind == QLatin1String("V") && name == QLatin1String("currentrow"))
            value = QString::number(context.row);
        if (!value.trimmed().isEmpty())
            blank = false;
        result += value;
    }
    result += text.mid(last);
    // With bindings present, only their values count: "Tel: $D{phone}" with no phone is blank
    // although the result is "Tel: ". A text without bindings is blank only when it is empty
    // itself.
    if (allBlank)
        *allBlank = anyBinding ? blank : result.trimmed().isEmpty();
    return result;
}

// Evaluates a layout condition of one optional comparison. An empty expression holds, and one
// without an operator holds when it expands to something other than blanks.
bool condition(const QString& expression, const Context& context)
{
    const QString trimmed = expression.trimmed();
    if (trimmed.isEmpty())
        return true;
    // The left side is matched as short as possible, so the first operator splits the expression.
    // The two-character operators come before ">" and "<" in the list; otherwise ">=" would be
    // read as ">" with "=" left on the right side. Splitting happens before expansion, so
    // operators inside data values play no part.
    static const QRegularExpression comparison(
        QStringLiteral("^(.*?)\\s*(==|!=|>=|<=|>|<)\\s*(.*)$"));
    const QRegularExpressionMatch match = comparison.match(trimmed);
    if (!match.hasMatch())
        return !expand(trimmed, context).trimmed().isEmpty();
    const QString left = expand(match.captured(1), context).trimmed();
    QString right = match.captured(3).trimmed();
    // Text in single quotes is taken literally and its bindings are not expanded. Only the right
    // side has this form; quotes on the left remain part of the value.
    if (right.size() >= 2 && right.startsWith(QLatin1Char('\'')) &&
        right.endsWith(QLatin1Char('\'')))
        right = right.mid(1, right.size() - 2);
    else
        right = expand(right, context).trimmed();
    const QString op = match.captured(2);
    bool leftNumber = false;
    bool rightNumber = false;
    const double a = left.toDouble(&leftNumber);
    const double b = right.toDouble(&rightNumber);
    int order = 0;
    // Numbers are compared as numbers when both sides are numeric, so 10 is greater than 9 and
    // "1.0" equals "1". If one side is not a number both are compared as text, where "10" sorts
    // before "9".
    if (leftNumber && rightNumber)
        order = a < b ? -1 : (a > b ? 1 : 0);
    else
        order = QString::compare(left, right);
    if (op == QLatin1String("=="))
        return order == 0;
    if (op == QLatin1String("!="))
        return order != 0;
    if (op == QLatin1String(">="))
        return order >= 0;
    if (op == QLatin1String("<="))
        return order <= 0;
    if (op == QLatin1String(">"))
        return order > 0;
    return order < 0;
}

bool validateLayout(const Node& layout, QString* error)
{
    if (layout.name != QLatin1String("report-layout")) {
        *error = QStringLiteral("not a report layout (root element %1)").arg(layout.name);
        return false;
    }
    if (layout.attribute(QStringLiteral("version")) != QLatin1String("1")) {
        *error = QStringLiteral("layout version %1 not supported")
                     .arg(layout.attribute(QStringLiteral("version")));
        return false;
    }
    // Only the direct children of the root are looked at, which is also where render and section
    // search. render uses the page node without a check of its own, so a layout must pass here
    // first.
    bool page = false;
    bool sources = false;
    for (const Node& node : layout.children) {
        page = page || node.name == QLatin1String("page");
        sources = sources || node.name == QLatin1String("datasources");
    }
    if (!page || !sources) {
        *error = QStringLiteral("layout without page set-up or data sources");
        return false;
    }
    return true;
}

int render(const Node& layout, const ReportData& data, const QString& pdfPath, QString* error,
           bool printPages)
{
    if (QFileInfo(pdfPath).isDir()) {
        *error = QStringLiteral("is a directory");
        return BadOutput;
    }
    // Written under a temporary name and renamed when complete: a failed run leaves no PDF.
    QSaveFile output(pdfPath);
    if (!output.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot be written: ") + output.errorString();
        return BadOutput;
    }
    const Node* pageNode = nullptr;
    for (const Node& node : layout.children) {
        if (node.name == QLatin1String("page"))
            pageNode = &node;
    }
    const double top = pageNode->number(QStringLiteral("margin-top"), 15);
    const double bottom = pageNode->number(QStringLiteral("margin-bottom"), 15);
    const double left = pageNode->number(QStringLiteral("margin-left"), 20);
    const double right = pageNode->number(QStringLiteral("margin-right"), 20);
    const bool landscape =
        pageNode->attribute(QStringLiteral("orientation")) == QLatin1String("landscape");
    const QSizeF paper = landscape ? QSizeF(297, 210) : QSizeF(210, 297);
    const QColor background(
        pageNode->attribute(QStringLiteral("background"), QStringLiteral("#ffffff")));

    // Page set-up has to come before the layouter, which measures text against this writer, and
    // before the painter begins. Writer margins are zero so that the origin is the paper's corner;
    // the layout's own margins are added when drawing.
    QPdfWriter writer(&output);
    writer.setResolution(Dpi);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    writer.setCreator(QStringLiteral("corvane report engine"));

    // The values are given in member order, so a member added to or moved within Layouter must be
    // matched here. Page size and font are placeholders replaced just below.
    Layouter layouter{layout, data, writer, QFont(), 170, 267, {}, {}, 0, false};
    layouter.defaultFont =
        QFont(pageNode->attribute(QStringLiteral("font"), QStringLiteral("Arial")));
    layouter.defaultFont.setPointSizeF(pageNode->number(QStringLiteral("font-size"), 10));
    // For portrait paper with default margins this gives 210 - 20 - 20 = 170 mm, and the height
    // below 297 - 15 - 15 = 267 mm.
    layouter.pageWidth = pageNode->number(QStringLiteral("width"), paper.width() - left - right);
    layouter.pageHeight = paper.height() - top - bottom;
    // put and room need a current page. It also means that a report whose sections print nothing
    // still yields one page with header and footer.
    layouter.newPage();
    for (const Node& node : layout.children) {
        if (node.name == QLatin1String("section"))
            layouter.section(node);
    }

    // The second pass starts only when all sections are laid out. From here on the recorded pages
    // are only read.
    QPainter painter;
    if (!painter.begin(&writer)) {
        *error = QStringLiteral("PDF could not be started");
        output.cancelWriting();
        return BadOutput;
    }
    const Node* header = layouter.child(QStringLiteral("page-header"));
    const Node* footer = layouter.child(QStringLiteral("page-footer"));
    for (int index = 0; index < layouter.pages.size(); ++index) {
        const int number = index + 1;
        if (index > 0)
            writer.newPage();
        painter.fillRect(QRectF(0, 0, px(paper.width()), px(paper.height())), background);
        Context context;
        context.data = &data;
        context.page = number;
        double footerTop = paper.height() - bottom;
        if (footer) {
            const Placed placed = layouter.placeBands(*footer, context);
            footerTop -= placed.height;
            placed.paint(painter, left, footerTop);
        }
        // The body keeps the room the layout gave it; header bands that would reach into it
        // are left out.
        const double bodyTop = footerTop - 2 - layouter.bodyHeight(number);
        if (header) {
            const Placed placed = layouter.placeBands(*header, context, bodyTop - 2 - top);
            placed.paint(painter, left, top);
        }
        for (const auto& op : layouter.pages.at(index).ops)
            op.paint(painter, left, bodyTop + op.y);
        if (printPages)
            std::printf("page %d\n", number);
    }
    std::fflush(stdout);
    // Ending the painter writes the rest of the PDF to the output, so it must come before the
    // commit that puts the file under its final name.
    if (!painter.end()) {
        *error = QStringLiteral("PDF could not be finished");
        output.cancelWriting();
        return BadOutput;
    }
    if (!output.commit()) {
        *error = QStringLiteral("cannot be written: ") + output.errorString();
        return BadOutput;
    }
    return Success;
}

} // namespace reportengine
