#!/usr/bin/python3
"""A Secret Service on the session bus that answers reads at once and holds
writes: it holds one unlocked item, hands out its secret over a "plain"
session, and keeps every call that would change or delete an item waiting,
for good or, with --answer-after, for that many seconds; such a write then
lands (the item takes the secret written) and is answered.

Usage: secrets_holding_writes.py [--answer-after SECONDS] SERVICE ACCOUNT SECRET COMMAND [ARG...]
Takes the service's name, runs COMMAND on the same bus and exits with its
status once it ends.
"""
import sys

from gi.repository import Gio, GLib

BASE = "/org/freedesktop/secrets"
COLLECTION = BASE + "/collection/login"
ITEM = COLLECTION + "/1"
SESSION = BASE + "/session/1"

NODE = Gio.DBusNodeInfo.new_for_xml("""
<node>
  <interface name="org.freedesktop.Secret.Service">
    <method name="OpenSession">
      <arg direction="in" type="s"/><arg direction="in" type="v"/>
      <arg direction="out" type="v"/><arg direction="out" type="o"/>
    </method>
    <method name="SearchItems">
      <arg direction="in" type="a{ss}"/>
      <arg direction="out" type="ao"/><arg direction="out" type="ao"/>
    </method>
    <method name="GetSecrets">
      <arg direction="in" type="ao"/><arg direction="in" type="o"/>
      <arg direction="out" type="a{o(oayays)}"/>
    </method>
    <method name="Unlock">
      <arg direction="in" type="ao"/>
      <arg direction="out" type="ao"/><arg direction="out" type="o"/>
    </method>
    <method name="ReadAlias">
      <arg direction="in" type="s"/><arg direction="out" type="o"/>
    </method>
    <property name="Collections" type="ao" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Collection">
    <method name="CreateItem">
      <arg direction="in" type="a{sv}"/><arg direction="in" type="(oayays)"/><arg direction="in" type="b"/>
      <arg direction="out" type="o"/><arg direction="out" type="o"/>
    </method>
    <method name="Delete"><arg direction="out" type="o"/></method>
    <property name="Items" type="ao" access="read"/>
    <property name="Label" type="s" access="read"/>
    <property name="Locked" type="b" access="read"/>
    <property name="Created" type="t" access="read"/>
    <property name="Modified" type="t" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Item">
    <method name="GetSecret">
      <arg direction="in" type="o"/><arg direction="out" type="(oayays)"/>
    </method>
    <method name="SetSecret"><arg direction="in" type="(oayays)"/></method>
    <method name="Delete"><arg direction="out" type="o"/></method>
    <property name="Attributes" type="a{ss}" access="read"/>
    <property name="Label" type="s" access="read"/>
    <property name="Locked" type="b" access="read"/>
    <property name="Created" type="t" access="read"/>
    <property name="Modified" type="t" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Session">
    <method name="Close"/>
  </interface>
</node>
""")

args = sys.argv[1:]
answer_after = None  # seconds; None: writes are never answered
if args[0] == "--answer-after":
    answer_after = float(args[1])
    args = args[2:]
service, account = args[0], args[1]
secret = [args[2].encode()]  # the item's secret, changed by a write that lands
command = args[3:]
attributes = {"service": service, "account": account, "xdg:schema": "app.tarvo.GenericPassword"}
held = []  # calls kept unanswered, alive for the run


def secret_struct():
    return (SESSION, b"", secret[0], "application/octet-stream")


def land(method, params, invocation):
    """Carries out a held write and answers it."""
    if method == "SetSecret":
        secret[0] = bytes(params[0][2])
        invocation.return_value(None)
    elif method == "CreateItem":
        if params[0].get("org.freedesktop.Secret.Item.Attributes") == attributes:
            secret[0] = bytes(params[1][2])
            invocation.return_value(GLib.Variant("(oo)", (ITEM, "/")))
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.NotSupported", "one item only")
    else:
        invocation.return_dbus_error("org.freedesktop.DBus.Error.NotSupported", "items are not deleted")
    return GLib.SOURCE_REMOVE


def on_call(_conn, _sender, path, interface, method, params, invocation):
    if method in ("SetSecret", "CreateItem", "Delete"):
        if answer_after is None:
            held.append(invocation)
        else:
            GLib.timeout_add(int(answer_after * 1000), land, method, params, invocation)
    elif method == "OpenSession":
        if params[0] != "plain":
            invocation.return_dbus_error("org.freedesktop.DBus.Error.NotSupported", "only plain")
        else:
            invocation.return_value(GLib.Variant("(vo)", (GLib.Variant("s", ""), SESSION)))
    elif method == "SearchItems":
        wanted = params[0]
        found = [ITEM] if all(attributes.get(k) == v for k, v in wanted.items()) else []
        invocation.return_value(GLib.Variant("(aoao)", (found, [])))
    elif method == "GetSecrets":
        answer = {p: secret_struct() for p in params[0] if p == ITEM}
        invocation.return_value(GLib.Variant("(a{o(oayays)})", (answer,)))
    elif method == "GetSecret":
        invocation.return_value(GLib.Variant("((oayays))", (secret_struct(),)))
    elif method == "Unlock":
        invocation.return_value(GLib.Variant("(aoo)", (params[0], "/")))
    elif method == "ReadAlias":
        invocation.return_value(GLib.Variant("(o)", (COLLECTION,)))
    elif method == "Close":
        invocation.return_value(None)
    else:
        invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)


PROPERTIES = {
    "Collections": GLib.Variant("ao", [COLLECTION]),
    "Items": GLib.Variant("ao", [ITEM]),
    "Attributes": GLib.Variant("a{ss}", attributes),
    "Locked": GLib.Variant("b", False),
    "Created": GLib.Variant("t", 0),
    "Modified": GLib.Variant("t", 0),
}


def on_get(_conn, _sender, path, _interface, name):
    if name == "Label":
        return GLib.Variant("s", "Login" if path == COLLECTION else service)
    return PROPERTIES[name]


loop = GLib.MainLoop()
status = [1]
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
for path, iface in ((BASE, 0), (COLLECTION, 1), (ITEM, 2), (SESSION, 3)):
    bus.register_object(path, NODE.interfaces[iface], on_call, on_get, None)


def on_child_end(child, result):
    child.wait_finish(result)
    status[0] = child.get_exit_status() if child.get_if_exited() else 1
    loop.quit()


def on_name(_conn, _name):
    child = Gio.Subprocess.new(command, Gio.SubprocessFlags.NONE)
    child.wait_async(None, on_child_end)


def on_lost(_conn, _name):
    print("secrets_holding_writes: the Secret Service's name is taken", file=sys.stderr)
    loop.quit()


Gio.bus_own_name_on_connection(bus, "org.freedesktop.secrets", Gio.BusNameOwnerFlags.DO_NOT_QUEUE, on_name, on_lost)
loop.run()
sys.exit(status[0])
