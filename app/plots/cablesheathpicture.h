#pragma once

#include <QQuickImageProvider>
#include <QImage>
#include <QString>

// The common sheath of a cable of type 2 as the plan draws it: a capsule 15 px from the sides and
// 2 % of the height from the top and bottom whose ends are curves 15 px wide, straight from 20 %
// to 80 % of its height; the back part is drawn behind the phases, the front part over them.
// Painted with a painter on an image, so any thread can paint it.
namespace CableSheathPicture {

// The part for an area of width x height (fractions kept, as the scene lays it out) on a
// transparent image of the area's size rounded; an image of nothing for an area 30 px wide or
// less or without height.
QImage paint(qreal width, qreal height, bool front, bool simple);

// The scene's name of a part, for the provider below: "<back|front>/<shaded|simple>/<w>x<h>",
// anything after a '?' left out.
QImage paintNamed(const QString& id);

} // namespace CableSheathPicture

// Gives the scene's sheath images ("image://sheath/<id>"), painted when the scene asks for them.
class CableSheathImageProvider : public QQuickImageProvider
{
public:
    CableSheathImageProvider();
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};
