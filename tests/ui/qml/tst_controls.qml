import QtQuick
import QtTest
import com.tovivpn.controls

Item {
    id: scene
    width: 400
    height: 600

    Component {
        id: buttonComponent
        PrimaryButton {}
    }

    Component {
        id: segComponent
        SegControl {
            model: [{ label: "Off", value: "never" }, { label: "On connect", value: "on_connect" },
                    { label: "Always", value: "always" }]
        }
    }

    Component {
        id: toggleComponent
        ToggleSwitch {}
    }

    Component {
        id: iconComponent
        Icon {}
    }

    Component {
        id: moduleComponent
        Module {
            width: 300

            ModuleRow { title: "Short" }
            ModuleRow {
                title: "With a description"
                desc: "A description long enough to wrap onto more than one line in a row of this width."
            }
            ModuleRow {
                icon: "globe"
                title: "Stacked"
                stacked: true
                Rectangle { width: 120; height: 28 }
            }
            ModuleRow { title: "Stacked, empty slot"; stacked: true }
        }
    }

    SignalSpy { id: spy }

    Component {
        id: keyboardRow
        Row {
            property int presses: 0
            property var asked: []

            PrimaryButton { objectName: "button"; text: "Save"; onClicked: parent.presses++ }
            IconButton { objectName: "iconButton"; icon: "x"; onClicked: parent.presses++ }
            ToggleSwitch { objectName: "toggle"; onToggled: value => parent.asked.push(value) }
            SegControl {
                objectName: "seg"
                value: "a"
                model: [{ label: "A", value: "a" }, { label: "B", value: "b" }]
                onChanged: value => parent.asked.push(value)
            }
        }
    }

    Component {
        id: rowsComponent
        Module {
            property int presses: 0

            width: 300

            PrimaryButton { objectName: "before"; text: "Before" }
            ModuleRow { objectName: "plain"; title: "Plain"; ToggleSwitch { objectName: "toggle" } }
            ModuleRow { objectName: "pressable"; title: "Pressable"; pressable: true; onClicked: parent.parent.presses++ }
            ModuleRow {
                objectName: "revealing"
                title: "Reveals its value"
                pressable: true
                hoverFill: false
                onClicked: parent.parent.presses++
            }
        }
    }

    Component {
        id: entranceComponent
        Module {
            width: 300

            ModuleRow { objectName: "still"; title: "In place at once"; Rectangle { width: 20; height: 20 } }
            ModuleRow { objectName: "rising"; title: "Rises"; riseDelay: 40; Rectangle { width: 20; height: 20 } }
        }
    }

    Text {
        id: probe
        text: "Font"
        font.family: "SF Pro Text"
    }

    Breathing {
        id: breathing
    }

    TestCase {
        name: "Controls"
        when: windowShown

        function naturalWidth(text, pixelSize) {
            const metrics = Qt.createQmlObject('import QtQuick; TextMetrics {}', scene)
            metrics.font.family = appSettings.fontFamily
            metrics.font.pixelSize = pixelSize
            metrics.font.weight = Font.Medium
            metrics.text = text
            const width = metrics.advanceWidth
            metrics.destroy()
            return width
        }

        function test_licensed_family_resolves_to_the_open_faces() {
            compare(probe.fontInfo.family, "Inter")
        }

        function test_button_natural_width_data() {
            return [
                { tag: "normal", props: { text: "Connect" }, padding: 28, glyph: 0, size: 13, height: 30 },
                { tag: "small", props: { text: "Connect", small: true }, padding: 22, glyph: 0, size: 12, height: 26 },
                { tag: "with glyph", props: { text: "Save", icon: "file-text" }, padding: 28, glyph: 15 + 6, size: 13, height: 30 },
                { tag: "block", props: { text: "Sign in", block: true, icon: "globe" }, padding: 28, glyph: 15 + 7, size: 14, height: 40 },
                { tag: "small block", props: { text: "Sign in", block: true, small: true, icon: "globe" }, padding: 22, glyph: 14 + 7, size: 14, height: 40 },
                { tag: "long label", props: { text: "A rather long label that a narrow layout would elide" }, padding: 28, glyph: 0, size: 13, height: 30 },
            ]
        }

        // A self-sizing button grows to label + glyph advance + padding and never collapses.
        function test_button_natural_width(data) {
            const button = createTemporaryObject(buttonComponent, scene, data.props)
            fuzzyCompare(button.implicitWidth, naturalWidth(data.props.text, data.size) + data.glyph + data.padding, 1)
            compare(button.implicitHeight, data.height)
            compare(button.width, button.implicitWidth)
        }

        function test_button_elides_and_keeps_padding() {
            const button = createTemporaryObject(buttonComponent, scene,
                                                 { text: "A rather long label that a narrow layout would elide", width: 120, icon: "check" })
            const label = findChild(button, "label")
            verify(label.truncated)
            compare(label.width, 120 - 28 - (15 + 6))
            verify(button.implicitWidth > 120)
        }

        function test_button_unknown_variant_draws_as_secondary() {
            const secondary = createTemporaryObject(buttonComponent, scene, { text: "A", variant: "secondary" })
            const unknown = createTemporaryObject(buttonComponent, scene, { text: "A", variant: "shiny" })
            compare(unknown.look, "secondary")
            compare(unknown.fillColor, secondary.fillColor)
            compare(unknown.borderColor, secondary.borderColor)
            compare(unknown.contentColor, secondary.contentColor)
        }

        function test_button_clicks_and_disabled() {
            const button = createTemporaryObject(buttonComponent, scene, { text: "Go" })
            spy.clear()
            spy.signalName = ""
            spy.target = button
            spy.signalName = "clicked"
            mouseClick(button)
            compare(spy.count, 1)
            button.forceActiveFocus()
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_Return)
            compare(spy.count, 3)
            button.enabled = false
            mouseClick(button)
            compare(spy.count, 3)
            compare(button.opacity, 0.4)
        }

        function test_seg_without_matching_value_draws_no_pill() {
            const seg = createTemporaryObject(segComponent, scene, { value: "sometimes" })
            const pill = findChild(seg, "pill")
            compare(seg.selectedIndex, -1)
            verify(!pill.visible)
            seg.value = "always"
            verify(pill.visible)
        }

        function test_seg_click_the_owner_does_not_adopt() {
            const seg = createTemporaryObject(segComponent, scene, { value: "never" })
            const pill = findChild(seg, "pill")
            tryCompare(pill, "x", 2)
            const firstWidth = pill.width
            spy.clear()
            spy.signalName = ""
            spy.target = seg
            spy.signalName = "changed"
            mouseClick(seg, seg.width - 10, seg.height / 2)
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], "always")
            compare(seg.value, "never")
            wait(300)
            compare(pill.x, 2)
            compare(pill.width, firstWidth)
            // When the owner adopts it, the pill slides under the item.
            seg.value = "always"
            tryVerify(() => pill.x > seg.width / 2, 1000)
            tryCompare(pill, "x", findChild(seg, "items").children[2].x + 2, 1000)
        }

        function test_seg_stretch_shares_only_the_room_left_over() {
            const seg = createTemporaryObject(segComponent, scene, { value: "never", stretch: true, width: 360 })
            const natural = seg.implicitWidth
            verify(natural < 360)
            const extra = (360 - natural) / 3
            const row = findChild(seg, "items")
            for (let i = 0; i < 3; ++i) {
                const item = row.children[i]
                fuzzyCompare(item.width, item.preferredWidth + extra, 0.01)
            }
        }

        function test_toggle_only_asks() {
            const toggle = createTemporaryObject(toggleComponent, scene)
            spy.clear()
            spy.signalName = ""
            spy.target = toggle
            spy.signalName = "toggled"
            mouseClick(toggle)
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], true)
            verify(!toggle.checked)
            compare(findChild(toggle, "knob").x, 2)
            toggle.checked = true
            tryCompare(findChild(toggle, "knob"), "x", 18, 1000)
            mouseClick(toggle)
            compare(spy.signalArguments[1][0], false)
        }

        function test_icon_warns_once_per_unknown_name() {
            const icon = createTemporaryObject(iconComponent, scene, { name: "check" })
            ignoreWarning("Icon: unknown lucide name 'sparkle'")
            icon.name = "sparkle"
            ignoreWarning("Icon: unknown lucide name 'glitter'")
            icon.name = "glitter"
            failOnWarning(/unknown lucide name/)
            icon.name = "glitter"
            icon.name = ""
            icon.name = "key-round"
            verify(icon.glyph.f.length > 0)
        }

        // Every actionable control is reached with Tab and answers Space and Enter.
        function test_keyboard_reaches_and_activates_controls() {
            const row = createTemporaryObject(keyboardRow, scene)
            const button = findChild(row, "button")
            button.forceActiveFocus()
            keyClick(Qt.Key_Space)
            compare(row.presses, 1)
            keyClick(Qt.Key_Tab)
            verify(findChild(row, "iconButton").activeFocus)
            keyClick(Qt.Key_Return)
            compare(row.presses, 2)
            keyClick(Qt.Key_Tab)
            verify(findChild(row, "toggle").activeFocus)
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_Tab)
            keyClick(Qt.Key_Tab)
            keyClick(Qt.Key_Enter)
            compare(row.asked, [true, "b"])
        }

        function test_focus_ring_shows_for_the_keyboard_only() {
            const row = createTemporaryObject(keyboardRow, scene)
            const button = findChild(row, "button")
            const iconButton = findChild(row, "iconButton")
            mouseClick(scene, scene.width - 2, scene.height - 2)
            button.forceActiveFocus() // as a sheet focuses its default button after a click
            verify(button.activeFocus)
            verify(!findChild(button, "focusRing").visible)
            keyClick(Qt.Key_Tab)
            verify(iconButton.activeFocus)
            verify(findChild(iconButton, "focusRing").visible)
            mouseClick(scene, scene.width - 2, scene.height - 2)
            verify(iconButton.activeFocus)
            verify(!findChild(iconButton, "focusRing").visible)
        }

        // Rows that act when pressed are stops of the Tab chain with the ring of a button;
        // a plain row leaves Tab to its own control and never shows a ring.
        function test_pressable_rows_show_the_focus_ring() {
            const module = createTemporaryObject(rowsComponent, scene)
            const ring = name => findChild(findChild(module, name), "focusRing")
            findChild(module, "before").forceActiveFocus()
            keyClick(Qt.Key_Tab)
            verify(findChild(module, "toggle").activeFocus)
            verify(!ring("plain").visible)
            for (const name of ["pressable", "revealing"]) {
                keyClick(Qt.Key_Tab)
                const row = findChild(module, name)
                verify(row.activeFocus, name)
                verify(ring(name).visible, name)
                // Inside the row, where the module's clip cannot cut it.
                compare(ring(name).x, 2)
                compare(ring(name).width, row.width - 4)
                keyClick(Qt.Key_Space)
            }
            compare(module.presses, 2)
            mouseClick(scene, scene.width - 2, scene.height - 2)
            verify(!ring("revealing").visible)
        }

        function test_module_rows() {
            const module = createTemporaryObject(moduleComponent, scene)
            const column = findChild(module, "column")
            const rows = [column.children[0], column.children[1], column.children[2], column.children[3]]
            compare(rows[0].height, 44)
            verify(rows[1].height > 44)
            const textHeight = findChild(rows[2], "textBlock").height
            compare(rows[2].height, 12 + textHeight + 10 + 28 + 12)
            const emptyTextHeight = findChild(rows[3], "textBlock").height
            compare(rows[3].height, 12 + emptyTextHeight + 12)
            compare(module.implicitHeight, rows[0].height + rows[1].height + rows[2].height + rows[3].height)
            const separators = rows.map(row => findChild(row, "separator"))
            verify(separators[0].visible)
            verify(separators[2].visible)
            compare(separators[2].x, 42)
            compare(separators[0].x, 14)
            verify(!separators[3].visible)
        }

        // Only a row given a delay makes an entrance; its content ends where a still row's is.
        function test_module_row_entrance() {
            const module = createTemporaryObject(entranceComponent, scene)
            const still = findChild(findChild(module, "still"), "content")
            const rising = findChild(findChild(module, "rising"), "content")
            compare(still.opacity, 1)
            compare(still.transform[0].y, 0)
            compare(rising.opacity, 0)
            compare(rising.transform[0].y, 10)
            tryCompare(rising, "opacity", 1, 2000)
            tryCompare(rising.transform[0], "y", 0, 2000)
            compare(findChild(findChild(module, "rising"), "slot").childrenRect.width, 20)
        }

        function test_ledBreathesOnTheWallClock_data() {
            return [
                { tag: "start of a breath", ms: 0, opacity: 1 },
                { tag: "halfway down", ms: 400, opacity: 0.725 },
                { tag: "faintest", ms: 800, opacity: 0.45 },
                { tag: "halfway up", ms: 1200, opacity: 0.725 },
                { tag: "next breath", ms: 1600 * 1000000 + 800, opacity: 0.45 },
            ]
        }

        function test_ledBreathesOnTheWallClock(data) {
            fuzzyCompare(breathing.opacityAt(data.ms), data.opacity, 1e-9)
        }
    }
}
