import QtQuick 2.6
import QtQuick.Controls 2.15

// One phase row of the cable plan: the background line, the segment bars with labels, numbers,
// missing-data marks and selection markers, the joints, the phase name and, in evaluation mode,
// the pointer area that rates segments and joints.
Item {
    id: row

    property QtObject phase: null
    // Reference length that the row width maps: the phase's own length in the plan, the cable
    // length in the overview strip.
    property real refLength: phase ? phase.length : 0
    property bool autoScale: cable.isAutoScale
    property real rangeFrom: cable.from
    property real rangeTo: cable.to
    property bool labelsOn: true
    property bool phaseNameOn: true
    property real cableHeight: 4
    property real jointHeight: Math.round(1.5 * cableHeight)
    property bool evaluationMode: cable.isEvaluation
    property int cableType: cable.cableType

    readonly property real phaseLength: phase ? phase.length : 0
    readonly property int phaseId: phase ? phase.phaseId : -1
    readonly property real jointWidth: Math.max(5, Math.min(20, 0.3 * cableHeight))
    readonly property int rowFontSize: Math.round(Math.max(10, Math.min(18, 0.5 * cableHeight)))
    readonly property real cableWidth: convertWidth(1)
    readonly property real lineHeight: Math.max(0.1 * cableHeight, 1)
    readonly property real lineOffset: {
        if (cableType === 2) {
            if (phaseId === 0)
                return height / 2 - jointHeight / 2
            if (phaseId === 2)
                return -(height / 2 - jointHeight / 2)
            return 0
        }
        if (phase && phase.useSegmentLabels)
            return -0.5
        return 0.5 * lineHeight - 0.5
    }
    readonly property real centerY: height / 2 + lineOffset

    // A range that is not ordered maps like the automatic scale, so the bars never get infinite
    // coordinates.
    function convertX(x) {
        if (autoScale || !(rangeTo > rangeFrom) || !(refLength > 0))
            return width * x
        return width * (refLength / (rangeTo - rangeFrom)) * (x - rangeFrom / refLength)
    }
    function convertWidth(w) {
        return convertX(w) - convertX(0)
    }
    function scaled(fraction) {
        return refLength > 0 ? fraction * phaseLength / refLength : 0
    }
    function evaColor(value) {
        return root.evaluationColor(value)
    }

    Rectangle {
        id: line
        x: 0
        width: row.width
        height: row.lineHeight
        y: row.centerY - height / 2
        color: "#ccc"
        border.color: "#ccc"
        opacity: 0.25
    }

    Repeater {
        id: segmentRepeater
        model: row.phase ? row.phase.segments : []

        delegate: Item {
            id: segmentItem
            readonly property QtObject segment: modelData
            readonly property bool noData: segment.color.r === 0 && segment.color.g === 0
                                           && segment.color.b === 0
            readonly property color stopOuter: row.evaluationMode
                                               ? row.evaColor(segment.evaluation)
                                               : (noData ? "white" : Qt.darker(segment.color, 2))
            readonly property color stopInner: row.evaluationMode
                                               ? row.evaColor(segment.evaluation)
                                               : (noData ? "gray" : segment.color)
            x: row.convertX(row.scaled(segment.x))
            width: row.convertWidth(row.scaled(segment.width))
            height: row.cableHeight
            y: row.centerY - height / 2

            Rectangle {
                id: bar
                anchors.fill: parent
                border.width: 1
                border.color: Qt.darker(segmentItem.stopOuter, 2)
                gradient: Gradient {
                    GradientStop { position: 0.0; color: segmentItem.stopOuter }
                    GradientStop { position: 0.25; color: segmentItem.stopInner }
                    GradientStop { position: 0.5; color: segmentItem.stopInner }
                    GradientStop { position: 0.75; color: segmentItem.stopInner }
                    GradientStop { position: 1.0; color: segmentItem.stopOuter }
                }
            }

            Text {
                id: label
                anchors.centerIn: parent
                text: row.phase && row.phase.useSegmentLabels ? segmentItem.segment.label : ""
                color: segmentItem.segment.labelColor
                font.pointSize: row.rowFontSize
                visible: row.labelsOn && !segmentItem.segment.textClipped && !segmentItem.noData
                         && cable.labelsVisible > 0
                         && paintedWidth <= 0.8 * (segmentItem.width - row.jointWidth)
                         && row.rowFontSize < 0.8 * segmentItem.height
            }

            Image {
                id: noDataIcon
                width: 1.2 * row.jointHeight
                height: width
                anchors.centerIn: parent
                source: "qrc:///icons/100x100/error.png"
                sourceSize.width: 64
                sourceSize.height: 64
                visible: segmentItem.noData && segmentItem.width > width && !row.evaluationMode
            }

            Text {
                id: number
                anchors.horizontalCenter: parent.horizontalCenter
                y: -height
                text: index + 1
                color: cable.textColor
                font.pointSize: row.rowFontSize
                visible: row.labelsOn && row.phase && !row.phase.useSegmentLabels
                         && paintedWidth <= 0.75 * segmentItem.width
                         && segmentItem.y > height
            }

            Canvas {
                id: marker
                readonly property real markerHeight: 0.4 * segmentItem.height
                visible: segmentItem.segment.isSelected
                width: Math.max(1, 1.5 * markerHeight)
                height: Math.max(1, markerHeight)
                anchors.horizontalCenter: parent.horizontalCenter
                y: segmentItem.height / 2 - 0.25 * segmentItem.height - height
                onWidthChanged: requestPaint()
                onHeightChanged: requestPaint()
                onVisibleChanged: requestPaint()
                onPaint: {
                    var ctx = getContext("2d")
                    ctx.reset()
                    var lw = Math.max(1, Math.min(3, height / 10))
                    ctx.lineWidth = lw
                    ctx.lineCap = "round"
                    ctx.lineJoin = "round"
                    ctx.fillStyle = "red"
                    ctx.strokeStyle = "black"
                    ctx.beginPath()
                    ctx.moveTo(lw / 2, lw / 2)
                    ctx.lineTo(width - lw / 2, lw / 2)
                    ctx.lineTo(width / 2, height - lw / 2)
                    ctx.closePath()
                    ctx.fill()
                    ctx.stroke()
                }
            }
        }
    }

    Repeater {
        id: jointRepeater
        model: row.phase ? row.phase.joints : []

        delegate: Rectangle {
            readonly property QtObject joint: modelData
            readonly property color stopOuter: row.evaluationMode
                                               ? row.evaColor(joint.evaluation) : "darkslategrey"
            readonly property color stopInner: row.evaluationMode
                                               ? row.evaColor(joint.evaluation) : "grey"
            width: row.jointWidth
            height: row.jointHeight
            radius: Math.round(0.15 * row.jointWidth)
            x: row.convertX(row.scaled(joint.x)) - width / 2
            y: row.centerY - height / 2
            border.width: 1
            border.color: "black"
            gradient: Gradient {
                GradientStop { position: 0.0; color: stopOuter }
                GradientStop { position: 0.63; color: stopInner }
                GradientStop { position: 1.0; color: stopOuter }
            }
        }
    }

    Rectangle {
        id: nameBox
        x: 3
        y: row.centerY - height / 2
        width: nameText.implicitWidth + 6
        height: nameText.implicitHeight + 2
        radius: 5
        color: "#80FFFFFF"
        visible: row.phaseNameOn && cable.isPhaseLabelVisible && cable.isPhaseLabelInside
                 && 0.8 * height + y > row.rowFontSize

        Text {
            id: nameText
            anchors.centerIn: parent
            width: Math.min(implicitWidth, row.width / 3)
            text: row.phase ? row.phase.name : ""
            color: "black"
            font.pointSize: row.rowFontSize
            elide: Text.ElideRight
        }
    }

    // Rating of segments and joints; segments and joints alternate, so even indexes are segments.
    MouseArea {
        id: evaluationArea
        x: row.convertX(0)
        width: Math.max(0, row.cableWidth)
        height: row.jointHeight
        y: row.centerY - height / 2
        enabled: row.evaluationMode && row.labelsOn
        hoverEnabled: enabled
        acceptedButtons: Qt.LeftButton

        property int elementIndex: -1
        property QtObject element: null

        function track(mx, my) {
            var idx = row.phase ? row.phase.segmentIndex(mx, row.cableWidth, row.jointWidth) : -1
            var item = row.phase ? row.phase.segment(mx, row.cableWidth, row.jointWidth) : null
            var band = idx % 2 === 0 ? row.cableHeight : row.jointHeight
            if (item !== null && Math.abs(my - height / 2) <= band / 2) {
                elementIndex = idx
                element = item
            } else {
                elementIndex = -1
                element = null
            }
        }

        onPositionChanged: {
            track(mouse.x, mouse.y)
            var tip = evaluationTip.item
            if (!tip)
                return
            tip.pointX = mouse.x
            tip.pointY = mouse.y
            if (element !== null)
                tip.open()
            else
                tip.close()
        }
        onExited: {
            if (evaluationTip.item)
                evaluationTip.item.close()
        }
        onClicked: {
            track(mouse.x, mouse.y)
            if (element === null)
                return
            var target = element
            root.openEvaluationMenu(target.label.length > 0 ? target.label
                                                            : qsTr("Unknown Segment"),
                                    target.evaluation,
                                    function(value) {
                                        target.evaluation = value / 5
                                        cable.userChangedEvaluation()
                                    },
                                    evaluationArea, mouse.x, mouse.y)
        }

        // Made only while the row rates: a tool tip per row costs more to build than the row.
        Loader {
            id: evaluationTip
            active: evaluationArea.enabled
            sourceComponent: CableToolTip {
                parent: evaluationArea
                text: evaluationArea.element !== null
                      ? cable.getEvaDescription(Math.round(5 * evaluationArea.element.evaluation))
                      : ""
                pointSize: cable.fontSize
            }
        }
    }
}
