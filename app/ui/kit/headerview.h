#pragma once

#include <QHeaderView>
#include <QSet>
#include <QStyleOptionHeader>

// The header of the kit's tables. Compact, it sizes a section for its text broken onto two lines
// at the blank that keeps the wider line shortest, and draws the text on one line wherever the
// section is wide enough for it, so that a table of many columns fits its screen without cutting
// a column name. Upright sections draw their text turned by a quarter, for columns of ticks that
// need no more width than a tick.
class HeaderView : public QHeaderView
{
    Q_OBJECT
public:
    explicit HeaderView(Qt::Orientation orientation, QWidget* parent = nullptr);

    bool isCompact() const { return m_compact; }
    void setCompact(bool compact);
    bool isUpright(int logicalIndex) const { return m_upright.contains(logicalIndex); }
    void setUprightSections(const QSet<int>& logicalIndexes);

    void setModel(QAbstractItemModel* model) override;

    // The section's text as the header draws it at the section's current size, lines separated
    // by '\n'.
    QString shownText(int logicalIndex) const;

    // The text broken into two lines at the blank that keeps the wider line shortest; a text
    // without a blank stays as it is.
    static QString twoLines(const QString& text, const QFontMetrics& metrics);

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    QString sectionText(int logicalIndex) const;
    QStyleOptionHeader sectionOption(int logicalIndex, const QRect& rect) const;
    QRect labelRect(const QStyleOptionHeader& option) const;
    void sizesChanged();

    bool m_compact = false;
    QSet<int> m_upright;
};
