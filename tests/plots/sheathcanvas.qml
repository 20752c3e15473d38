// The sheath as the plan drew it before it had a painter of its own: a 2D canvas with the
// drawing below, in an area placed at fractions of a pixel, on white. "useImage" shows the
// picture of the sheath provider in the same place instead.
import QtQuick 2.15
Rectangle {
    id: root
    color: "white"
    property bool useImage: false
    property bool front: false
    property bool simple: false
    property real areaWidth: 100
    property real areaHeight: 50
    property QtObject cable: QtObject { property bool simpleSheath: root.simple }
    Item {
        x: 13.37
        y: 7.6
        width: root.areaWidth
        height: root.areaHeight
        Canvas {
            objectName: "canvas"
            anchors.fill: parent
            visible: !root.useImage
            opacity: Math.min(1, height / 200)
            onPaint: paintSheath(getContext("2d"), width, height, root.front)
        }
        Image {
            anchors.fill: parent
            visible: root.useImage
            opacity: Math.min(1, height / 200)
            source: visible && width > 30 ? "image://sheath/" + (root.front ? "front" : "back")
                + "/" + (root.simple ? "simple" : "shaded") + "/" + width + "x" + height : ""
        }
    }
    function paintSheath(ctx, w, h, front) {
        ctx.reset()
        if (w <= 30 || h <= 0)
            return
        var left = 15
        var right = w - 15
        var top = 0.02 * h
        var bottom = h - 0.02 * h
        var ch = bottom - top
        var s1 = top + 0.2 * ch
        var s2 = top + 0.8 * ch
        var e = 15
        var simple = cable.simpleSheath
        var gradient = ctx.createLinearGradient(0, top, 0, bottom)
        if (front) {
            gradient.addColorStop(0, "#FF808080")
            gradient.addColorStop(0.15, "#20404040")
            gradient.addColorStop(0.85, "#20404040")
            gradient.addColorStop(1, "#FF808080")
        } else {
            gradient.addColorStop(0, "#FF808080")
            gradient.addColorStop(0.35, "#20404040")
            gradient.addColorStop(0.65, "#20404040")
            gradient.addColorStop(1, "#FF808080")
        }
        ctx.lineWidth = Math.min(3, h / 100)
        ctx.lineCap = "round"
        ctx.strokeStyle = "#A0000000"
        if (!front) {
            ctx.beginPath()
            ctx.moveTo(left + e, top)
            ctx.lineTo(right - e, top)
            ctx.bezierCurveTo(right, top, right, s1, right, s1)
            ctx.lineTo(right, s2)
            ctx.bezierCurveTo(right, bottom, right - e, bottom, right - e, bottom)
            ctx.lineTo(left + e, bottom)
            ctx.bezierCurveTo(left, bottom, left, s2, left, s2)
            ctx.lineTo(left, s1)
            ctx.bezierCurveTo(left, top, left + e, top, left + e, top)
            ctx.closePath()
            ctx.fillStyle = simple ? "#A0808080" : gradient
            ctx.fill()
            // Outline along the bottom, the left end and the top.
            ctx.beginPath()
            ctx.moveTo(right - e, bottom)
            ctx.lineTo(left + e, bottom)
            ctx.bezierCurveTo(left, bottom, left, s2, left, s2)
            ctx.lineTo(left, s1)
            ctx.bezierCurveTo(left, top, left + e, top, left + e, top)
            ctx.lineTo(right - e, top)
            ctx.stroke()
            // The right end's inner curve, dashed.
            ctx.lineWidth = 1
            ctx.setLineDash([4, 4])
            ctx.beginPath()
            ctx.moveTo(right - e, top)
            ctx.bezierCurveTo(right - 2 * e, top, right - 2 * e, s1, right - 2 * e, s1)
            ctx.lineTo(right - 2 * e, s2)
            ctx.bezierCurveTo(right - 2 * e, bottom, right - e, bottom, right - e, bottom)
            ctx.stroke()
            return
        }
        ctx.fillStyle = simple ? "#20404040" : gradient
        // Left end's front face.
        ctx.beginPath()
        ctx.moveTo(left + e, top)
        ctx.bezierCurveTo(left, top, left, s1, left, s1)
        ctx.lineTo(left, s2)
        ctx.bezierCurveTo(left, bottom, left + e, bottom, left + e, bottom)
        ctx.bezierCurveTo(left + 2 * e, bottom, left + 2 * e, s2, left + 2 * e, s2)
        ctx.lineTo(left + 2 * e, s1)
        ctx.bezierCurveTo(left + 2 * e, top, left + e, top, left + e, top)
        ctx.closePath()
        ctx.fill()
        ctx.stroke()
        // Top and bottom.
        var band = Math.max(1, 0.04 * ch)
        ctx.fillRect(left + e, top, right - left - 2 * e, band)
        ctx.fillRect(left + e, bottom - band, right - left - 2 * e, band)
        ctx.beginPath()
        ctx.moveTo(left + e, top)
        ctx.lineTo(right - e, top)
        ctx.moveTo(left + e, bottom)
        ctx.lineTo(right - e, bottom)
        ctx.stroke()
        // Right end's outer curve.
        ctx.beginPath()
        ctx.moveTo(right - e, top)
        ctx.bezierCurveTo(right, top, right, s1, right, s1)
        ctx.lineTo(right, s2)
        ctx.bezierCurveTo(right, bottom, right - e, bottom, right - e, bottom)
        ctx.stroke()
    }
}
