import QtQuick 2.6
import QtQuick.Controls 2.15
import QtGraphicalEffects 1.0

// The cable plan: conclusion column, station A, the phases, station B, with a header row above
// and an overview strip below. Everything is drawn with plain items and canvases so that the
// plan renders completely with the software renderer.
Rectangle {
    id: root
    objectName: "cablePlan"

    color: cable.backgroundColor

    readonly property real minCableHeight: cable.phaseCount === 1 ? 6 : 4
    readonly property real maxCableHeight: 60
    readonly property real cableHeight: clamp(phaseArea.height / Math.max(1, cable.phaseCount)
                                              * 0.5, minCableHeight, maxCableHeight)
    readonly property real jointHeight: Math.round(1.5 * cableHeight)
    readonly property real rowHeight: Math.max(minCableHeight,
                                               phaseArea.height / Math.max(1, cable.phaseCount))
    readonly property var evaluationColors: ["white", "green", "yellow", "orange", "red"]

    function clamp(value, low, high) {
        return Math.max(low, Math.min(high, value))
    }

    function lengthText(length) {
        var unit = qsTranslate("Common::Base::Model::ParameterHelper", cable.lengthUnit,
                               "Unit of length/distance")
        if (length > 1000)
            return (Math.round(length / 10) / 100) + "k" + unit
        return Math.round(length) + unit
    }

    // A station's L2 and L3 fall back to its L1 value without a notice of their own: reading all
    // three keeps a binding fresh whichever of them changes.
    function phaseEvaluation(phaseId) {
        var values = [cable.evaluationL1, cable.evaluationL2, cable.evaluationL3]
        return phaseId >= 0 && phaseId < 3 ? values[phaseId] : 0
    }

    function evaluationColor(value) {
        var index = Math.floor(clamp(5 * value, 0, 4))
        if (isNaN(index))
            index = 0
        return cable.colorCorrection(evaluationColors[index])
    }

    // One menu serves segments, joints and station parts; choose(value) receives the item value
    // 1 to 4.
    property var menuChoice: null
    function openEvaluationMenu(title, current, choose, item, x, y) {
        evaluationMenu.title = title
        evaluationMenu.current = current
        menuChoice = choose
        evaluationMenu.popup(item, x, y)
    }

    Menu {
        id: evaluationMenu
        objectName: "evaluationMenu"
        property real current: 0
        font.pointSize: Math.max(1, cable.fontSize)

        MenuItem {
            text: evaluationMenu.title
            enabled: false
            icon.source: "qrc:///icons/default/misc/info.png"
            icon.color: "transparent"
        }
        MenuSeparator {}
        Repeater {
            model: [
                { "value": 4, "text": qsTr("Defective") },
                { "value": 3, "text": qsTr("Needs repair") },
                { "value": 2, "text": qsTr("Conspicuous") },
                { "value": 1, "text": qsTr("Inconspicuous") }
            ]
            delegate: MenuItem {
                objectName: "evaluationItem" + modelData.value
                text: modelData.text
                checkable: true
                checked: modelData.value / 5 === evaluationMenu.current
                icon.source: cable.getEvaIcon(modelData.value / 5, 4)
                icon.color: "transparent"
                font.pointSize: Math.max(1, cable.fontSize)
                onTriggered: {
                    if (root.menuChoice)
                        root.menuChoice(modelData.value)
                    root.menuChoice = null
                }
            }
        }
    }

    // Header: station names and the cable length.
    Rectangle {
        id: header
        readonly property bool shown: root.height > 40
                                      && ((cable.stationA && cable.stationA.isLabelVisible)
                                          || (cable.stationB && cable.stationB.isLabelVisible)
                                          || cable.isLengthVisible)
        x: 0
        y: 0
        width: root.width
        height: shown ? 3 * cable.fontSize : 0
        visible: shown
        clip: true
        color: "green"

        // Room between a station name and the plan's edge, so that no name touches it.
        readonly property real nameMargin: Math.max(4, cable.fontSize / 2)

        Text {
            objectName: "stationAName"
            anchors.left: parent.left
            anchors.leftMargin: header.nameMargin
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, parent.width / 4 - header.nameMargin)
            text: cable.stationA ? cable.stationA.name : ""
            visible: cable.stationA && cable.stationA.isLabelVisible
            font.bold: true
            font.pointSize: Math.max(1, cable.fontSize)
            elide: Text.ElideRight
            color: cable.textColor
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width / 2
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("Cable length") + ": " + root.lengthText(cable.length)
            visible: cable.isLengthVisible
            font.pointSize: Math.max(1, cable.fontSize)
            color: cable.textColor
        }
        Text {
            objectName: "stationBName"
            anchors.right: parent.right
            anchors.rightMargin: header.nameMargin
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, parent.width / 4 - header.nameMargin)
            horizontalAlignment: Text.AlignRight
            text: cable.stationB ? cable.stationB.name : ""
            visible: cable.stationB && cable.stationB.isLabelVisible
            font.bold: true
            font.pointSize: Math.max(1, cable.fontSize)
            elide: Text.ElideRight
            color: cable.textColor
        }
    }

    // Conclusion: the rating of the whole cable, with a bracket spanning the phases.
    Item {
        id: conclusion
        readonly property bool shown: cable.isEvaluation && cable.showEvaConclusion
        readonly property real bracketWidth: root.clamp(height / 10, 5, 15)
        x: 0
        y: phaseArea.y
        height: phaseArea.height
        width: shown ? icon.width + (cable.phaseCount > 1 ? 5 + bracketWidth : 0) + 2 : 0
        visible: shown

        TrafficLight {
            id: icon
            objectName: "conclusionIcon"
            x: 0
            width: root.jointHeight / 2
            height: parent.height / 2
            anchors.verticalCenter: parent.verticalCenter
            type: cable.conclusionEvaType
            value: Math.max(cable.evaluationL1, cable.evaluationL2, cable.evaluationL3)
        }

        Item {
            visible: cable.phaseCount > 1
            x: icon.width + 5
            y: Math.max(5, parent.height / 100)
            width: conclusion.bracketWidth
            height: Math.max(0, parent.height - 2 * y)

            Rectangle {
                id: bracketFrame
                anchors.fill: parent
                color: "transparent"
                border.width: 2
                border.color: cable.textColor
            }
            Rectangle {
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                width: bracketFrame.border.width + 1
                color: cable.backgroundColor
            }
        }
    }

    Terminator {
        id: terminatorA
        objectName: "terminatorA"
        x: conclusion.width
        y: phaseArea.y
        height: phaseArea.height
        width: implicitWidth
        station: cable.stationA
        isStationA: true
        rowHeight: root.rowHeight
        cableHeight: root.cableHeight
        jointHeight: root.jointHeight
    }

    Terminator {
        id: terminatorB
        objectName: "terminatorB"
        y: phaseArea.y
        height: phaseArea.height
        width: implicitWidth
        anchors.right: parent.right
        station: cable.stationB
        isStationA: false
        rowHeight: root.rowHeight
        cableHeight: root.cableHeight
        jointHeight: root.jointHeight
    }

    Item {
        id: phaseArea
        objectName: "phaseArea"
        x: terminatorA.x + terminatorA.width
        y: header.height
        width: Math.max(0, terminatorB.x - x)
        height: Math.max(0, root.height - header.height - overview.height)

        // Common sheath, back part.
        Image {
            id: sheathBack
            objectName: "sheathBack"
            anchors.fill: parent
            visible: cable.cableType === 2 && !cable.isEmpty
            source: root.sheathSource(visible, width, height, false)
        }

        Column {
            id: rows
            anchors.fill: parent
            clip: true

            Repeater {
                id: rowRepeater
                model: cable.phaseList
                delegate: Phase {
                    width: rows.width
                    height: root.rowHeight
                    phase: modelData
                    cableHeight: root.cableHeight
                    jointHeight: root.jointHeight
                }
            }
        }

        // Common sheath, front part.
        Image {
            id: sheathFront
            objectName: "sheathFront"
            anchors.fill: parent
            visible: cable.cableType === 2 && !cable.isEmpty
            opacity: Math.min(1, height / 200)
            source: root.sheathSource(visible, width, height, true)
        }

        // Empty plan.
        Item {
            id: emptyMark
            visible: cable.isEmpty
            anchors.fill: parent
            readonly property real iconSize: root.clamp(root.height, 32, 104)

            Canvas {
                id: emptyBar
                width: 0.75 * root.width
                height: emptyMark.iconSize / 2
                anchors.centerIn: parent
                onWidthChanged: requestPaint()
                onHeightChanged: requestPaint()
                onPaint: {
                    var ctx = getContext("2d")
                    ctx.reset()
                    var g = ctx.createLinearGradient(0, 0, 0, height)
                    g.addColorStop(0, "transparent")
                    g.addColorStop(1 / 3, "gray")
                    g.addColorStop(2 / 3, "gray")
                    g.addColorStop(1, "transparent")
                    ctx.fillStyle = g
                    ctx.fillRect(0, 0, width, height)
                    ctx.strokeStyle = "black"
                    ctx.lineWidth = 1
                    ctx.strokeRect(0.5, 0.5, width - 1, height - 1)
                    var fade = ctx.createLinearGradient(0, 0, width, 0)
                    fade.addColorStop(0, "transparent")
                    fade.addColorStop(0.1, "black")
                    fade.addColorStop(0.9, "black")
                    fade.addColorStop(1, "transparent")
                    ctx.globalCompositeOperation = "destination-in"
                    ctx.fillStyle = fade
                    ctx.fillRect(0, 0, width, height)
                }
            }
            Image {
                width: emptyMark.iconSize
                height: emptyMark.iconSize
                anchors.centerIn: parent
                source: "qrc:///icons/100x100/error.png"
            }
        }

        // Pointer area: clicks, zoom, pan and the cutter.
        MouseArea {
            id: pointer
            objectName: "pointer"
            anchors.fill: parent
            enabled: !cable.isEmpty
            hoverEnabled: !cable.isEvaluation
            propagateComposedEvents: true
            acceptedButtons: Qt.LeftButton | Qt.RightButton

            property real lastX: 0
            property int wheelOffset: 0
            readonly property real mx: mouseX
            readonly property real my: mouseY
            property int heldModifiers: 0

            readonly property real span: cable.to - cable.from
            readonly property int cutValue: Math.round(mx / Math.max(1, width) * span + cable.from)
                                            + wheelOffset
            readonly property bool cutValid: cutValue >= 1 && cutValue <= cable.length - 1
            readonly property real offsetPixels: span !== 0 ? wheelOffset / (span / width) : 0
            readonly property int rowIndex: Math.max(0, Math.min(rowRepeater.count - 1,
                                                                 Math.floor(my / root.rowHeight)))
            readonly property bool allPhases: cable.cuttingMode > 1
                                              || (heldModifiers & (Qt.ShiftModifier
                                                                   | Qt.ControlModifier
                                                                   | Qt.AltModifier)) !== 0
            readonly property bool cutterShown: cable.cuttingMode > 0 && containsMouse && cutValid
            // With a set scale a click in cutting mode only cuts where the cutter could stand;
            // in the automatic scale (from equal to to) clicks go straight through.
            readonly property bool cutRefused: cable.cuttingMode > 0 && span > 0
                                               && (!cutValid || onJoint)
            readonly property bool onJoint: cutterOnJoint()

            function rowItem(i) {
                return i >= 0 && i < rowRepeater.count ? rowRepeater.itemAt(i) : null
            }

            function cutterOnJoint() {
                var tall = cutter.height > 1.5 * root.jointHeight
                for (var i = 0; i < rowRepeater.count; ++i) {
                    if (!tall && i !== rowIndex)
                        continue
                    var item = rowItem(i)
                    if (!item || !item.phase)
                        continue
                    var joints = item.phase.joints
                    for (var j = 0; j < joints.length; ++j) {
                        if (Math.abs(cutValue - joints[j].x * item.phase.length) <= 0.5)
                            return true
                    }
                }
                return false
            }

            function resetInvalidRange() {
                if (cable.from >= cable.to) {
                    cable.from = 0
                    cable.to = cable.length
                }
            }

            function select(clickCounter, modifiers) {
                var item = rowItem(rowIndex)
                if (!item || !item.phase)
                    return
                cable.setSelectedPosition(item.phase.phaseId,
                                          mx + offsetPixels - item.convertX(0),
                                          item.cableWidth, item.jointWidth, clickCounter,
                                          modifiers & (Qt.ShiftModifier | Qt.ControlModifier
                                                       | Qt.AltModifier))
            }

            onPositionChanged: {
                wheelOffset = 0
                if (cable.mouseZoom && (mouse.buttons & Qt.LeftButton)) {
                    resetInvalidRange()
                    var dx = mouse.x - lastX
                    var change = Math.max(1, Math.abs(dx / width * (cable.to - cable.from)))
                    if (dx < 0)
                        change = -change
                    var length = cable.length
                    var newFrom = root.clamp(cable.from - change, -length + 10, length - 10)
                    var newTo = root.clamp(cable.to - change, 10, 2 * length - 10)
                    if (newFrom < cable.from) {
                        cable.from = newFrom
                        cable.to = newTo
                    } else {
                        cable.to = newTo
                        cable.from = newFrom
                    }
                }
                lastX = mouse.x
                heldModifiers = mouse.modifiers
            }
            onPressed: {
                lastX = mouse.x
                heldModifiers = mouse.modifiers
            }
            onClicked: {
                heldModifiers = mouse.modifiers
                mouse.accepted = false
                if (cutRefused)
                    return
                select(1, mouse.modifiers)
            }
            onDoubleClicked: {
                mouse.accepted = false
                if (cable.mouseZoom) {
                    cable.from = 0
                    cable.to = cable.length
                    return
                }
                if (!cutRefused)
                    select(2, mouse.modifiers)
            }
            onWheel: {
                heldModifiers = wheel.modifiers
                var control = (wheel.modifiers & Qt.ControlModifier)
                        && !(wheel.modifiers & (Qt.ShiftModifier | Qt.AltModifier))
                if (cable.mouseZoom)
                    resetInvalidRange()
                if (cable.mouseZoom && control) {
                    var x = wheel.x / width
                    if (wheel.angleDelta.y > 0) {
                        if ((cable.to - cable.from) > 0.05 * width) {
                            cable.from = cable.from + 0.1 * (cable.to - cable.from) * x
                            cable.to = cable.to - 0.1 * (cable.to - cable.from) * (1 - x)
                        }
                    } else if (wheel.angleDelta.y < 0) {
                        cable.from = cable.from - 0.1 * (cable.to - cable.from) * x
                        cable.to = cable.to + 0.1 * (cable.to - cable.from) * (1 - x)
                    }
                    return
                }
                if (cable.cuttingMode > 0) {
                    var step = wheel.angleDelta.y > 0 ? 1 : (wheel.angleDelta.y < 0 ? -1 : 0)
                    wheelOffset += step
                    if (!cutValid)
                        wheelOffset -= step
                    return
                }
                wheel.accepted = false
            }
        }

        // The cutter.
        Item {
            id: cutter
            objectName: "cutter"
            readonly property real phaseHeight: phaseArea.height / Math.max(1, cable.phaseCount)
            readonly property var rowPhase: {
                var item = pointer.rowItem(pointer.rowIndex)
                return item ? item.phaseId : -1
            }
            visible: pointer.cutterShown
            opacity: pointer.onJoint ? 0.25 : 1
            width: Math.max(3, phaseArea.width / 1000)
            x: pointer.mx + pointer.offsetPixels - width / 2
            y: {
                if (pointer.allPhases && cable.cableType === 3)
                    return phaseHeight / 2 - root.jointHeight / 2
                if (cable.cableType === 2) {
                    if (pointer.allPhases || rowPhase === 0)
                        return phaseHeight - root.jointHeight
                    if (rowPhase === 2)
                        return 2 * phaseHeight
                }
                return pointer.rowIndex * root.rowHeight + root.rowHeight / 2
                        - root.jointHeight / 2
            }
            height: {
                if (pointer.allPhases && cable.cableType === 3)
                    return Math.max(1, phaseArea.height - 2 * (phaseHeight / 2
                                                                - root.jointHeight / 2))
                if (cable.cableType === 2 && pointer.allPhases)
                    return phaseHeight + 2 * root.jointHeight
                return root.jointHeight
            }

            Column {
                anchors.fill: parent
                Repeater {
                    model: cutter.height > 1.5 * root.jointHeight ? 20 : 10
                    delegate: Rectangle {
                        width: cutter.width
                        height: cutter.height / (cutter.height > 1.5 * root.jointHeight ? 20 : 10)
                        color: index % 2 === 0 ? "#FF800000" : "#FFFF0000"
                    }
                }
            }

            Rectangle {
                id: cutBox
                readonly property bool leftSide: pointer.mx > 0.75 * phaseArea.width
                x: leftSide ? -width - 3 : cutter.width + 3
                y: cutter.height / 2 - height / 2
                width: cutRow.implicitWidth + 8
                height: cutRow.implicitHeight + 4
                radius: 5
                border.width: 1
                border.color: pointer.onJoint ? "#FFE75B12" : "#80000000"
                color: pointer.onJoint ? "#FFF9B18D" : "#FFFFFFFF"

                Row {
                    id: cutRow
                    anchors.centerIn: parent
                    spacing: 2
                    Text {
                        visible: pointer.onJoint
                        text: qsTr("Joint")
                        font.pointSize: Math.max(1, cable.fontSize)
                    }
                    Image {
                        visible: pointer.onJoint
                        width: 1.25 * cable.fontSize
                        height: width
                        source: "qrc:///icons/default/misc/error.png"
                    }
                    Text {
                        text: pointer.cutValue + qsTranslate("Common::Base::Model::ParameterHelper",
                                                             cable.lengthUnit,
                                                             "Unit of length/distance")
                        font.pointSize: Math.max(1, cable.fontSize)
                    }
                }
            }
        }
    }

    // Overview strip: the whole cable with the visible window.
    Item {
        id: overview
        readonly property bool shown: root.height > 100 && cable.mouseZoom && !cable.isEmpty
        x: terminatorA.x + terminatorA.width
        y: root.height - height
        width: Math.max(0, terminatorB.x - x)
        height: shown ? Math.max(2 * cable.fontSize, 0.1 * root.height) : 0
        visible: shown

        readonly property real overviewRowHeight: height / Math.max(1, cable.phaseCount)

        Column {
            anchors.fill: parent
            Repeater {
                model: overview.shown ? cable.phaseList : []
                delegate: Phase {
                    width: overview.width
                    height: overview.overviewRowHeight
                    phase: modelData
                    refLength: cable.length
                    autoScale: true
                    labelsOn: false
                    phaseNameOn: false
                    evaluationMode: false
                    cableHeight: Math.max(1, overview.overviewRowHeight * 0.5)
                }
            }
        }

        Rectangle {
            id: highlight
            readonly property bool ordered: cable.to > cable.from && cable.length > 0
            x: ordered ? cable.from / cable.length * overview.width : 0
            width: ordered ? (cable.to - cable.from) / cable.length * overview.width
                           : overview.width
            height: overview.height
            color: "#6005b8ff"
            border.color: "#ff05b8ff"
        }

        Rectangle {
            anchors.horizontalCenter: highlight.horizontalCenter
            anchors.bottom: highlight.top
            width: rangeText.implicitWidth + 6
            height: rangeText.implicitHeight
            color: "#80FFFFFF"
            Text {
                id: rangeText
                anchors.centerIn: parent
                text: root.lengthText(cable.from) + " \u2B72 " + root.lengthText(cable.to)
                font.pointSize: Math.max(1, 0.33 * overview.height)
            }
        }

        MouseArea {
            anchors.fill: parent
            enabled: overview.shown
            acceptedButtons: Qt.LeftButton
            onPositionChanged: {
                if (!(mouse.buttons & Qt.LeftButton) || overview.width <= 0)
                    return
                var previous = cable.to - cable.from
                var newFrom = ((mouse.x - highlight.width / 2) / overview.width) * cable.length
                if (newFrom < cable.from) {
                    cable.from = newFrom
                    cable.to = newFrom + previous
                } else {
                    cable.to = newFrom + previous
                    cable.from = newFrom
                }
            }
        }
    }

    // The sheath of cable type 2 for an area of w x h, painted by the sheath provider (nothing
    // for an area 30 px wide or less).
    function sheathSource(shown, w, h, front) {
        if (!shown || w <= 30 || h <= 0)
            return ""
        return "image://sheath/" + (front ? "front" : "back") + "/"
                + (cable.simpleSheath ? "simple" : "shaded") + "/" + w + "x" + h
    }
}
