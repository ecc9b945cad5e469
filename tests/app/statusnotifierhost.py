#!/usr/bin/python3
"""A status notifier watcher and host of the test's own, on the test's private session bus.

It owns org.kde.StatusNotifierWatcher, says a host is registered, and prints one line per
registered item ("registered NAME"). Commands on standard input, one per line, each
answered by one line of JSON on standard output:

  item                 the last item's IconName, Status, Menu, ToolTip and pixmap sizes
  menu                 the labels, ids and enabled flags of the item's menu
  activate             calls the item's Activate(0, 0)
  contextmenu          calls the item's ContextMenu(0, 0), as a right click does
  click ID             sends the menu a "clicked" event for the entry ID
"""
import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"


INTROSPECTION = """<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
  </interface>
</node>"""


class Watcher(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.items = []

    @dbus.service.method(WATCHER, in_signature="s", out_signature="", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        # Items name their bus service, or only their object path on the caller's connection.
        self.items.append((sender, service))
        print("registered", service, flush=True)
        self.StatusNotifierItemRegistered(service)

    @dbus.service.method(WATCHER, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="")
    def StatusNotifierHostRegistered(self):
        pass

    def properties(self):
        return {
            "RegisteredStatusNotifierItems": dbus.Array([s for _, s in self.items], signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
        }

    # Qt reads the watcher's properties through introspection, which must name them.
    @dbus.service.method(dbus.INTROSPECTABLE_IFACE, in_signature="", out_signature="s")
    def Introspect(self):
        return INTROSPECTION

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.properties()[name]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.properties()


def item_object(bus, watcher):
    sender, service = watcher.items[-1]
    return bus.get_object(sender, "/StatusNotifierItem")


def labels(layout):
    _, props, children = layout
    entry = {
        "label": str(props.get("label", "")),
        "enabled": bool(props.get("enabled", True)),
        "type": str(props.get("type", "standard")),
        "id": int(layout[0]),
    }
    return [entry] + [e for child in children for e in labels(child)]


def answer(bus, watcher, line):
    words = line.split()
    if not words:
        return None
    if not watcher.items:
        return {"error": "no item"}
    item = item_object(bus, watcher)
    properties = dbus.Interface(item, dbus.PROPERTIES_IFACE)
    if words[0] == "item":
        values = properties.GetAll(ITEM)
        return {
            "IconName": str(values.get("IconName", "")),
            "Status": str(values.get("Status", "")),
            "Menu": str(values.get("Menu", "")),
            "ToolTip": [str(values["ToolTip"][2]), str(values["ToolTip"][3])]
            if "ToolTip" in values else [],
            "PixmapSizes": sorted(int(w) for w, _, _ in values.get("IconPixmap", [])),
        }
    menu_path = str(properties.Get(ITEM, "Menu"))
    menu = dbus.Interface(bus.get_object(watcher.items[-1][0], menu_path), MENU)
    if words[0] == "menu":
        _, layout = menu.GetLayout(0, -1, dbus.Array([], signature="s"))
        return {"entries": [e for e in labels(layout)[1:] if e["type"] != "separator"]}
    if words[0] == "activate":
        dbus.Interface(item, ITEM).Activate(0, 0)
        return {"done": True}
    if words[0] == "contextmenu":
        dbus.Interface(item, ITEM).ContextMenu(0, 0)
        return {"done": True}
    if words[0] == "click":
        menu.Event(int(words[1]), "clicked", dbus.String("", variant_level=1), dbus.UInt32(0))
        return {"done": True}
    return {"error": "unknown command"}


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    watcher = Watcher(bus)
    name = dbus.service.BusName(WATCHER, bus, do_not_queue=True)  # released when dropped
    print("ready", flush=True)

    def on_input(source, condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        try:
            reply = answer(bus, watcher, line)
        except dbus.DBusException as error:
            reply = {"error": str(error)}
        if reply is not None:
            print(json.dumps(reply), flush=True)
        return True

    loop = GLib.MainLoop()
    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_input)
    loop.run()


if __name__ == "__main__":
    main()
