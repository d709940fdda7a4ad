#!/usr/bin/python3
"""RTSP test peer: GStreamer's RTSP server serving a test pattern.

Listens on 127.0.0.1 or the given loopback address (the given port, or a free one) under the mount
"/cam/realmonitor", which matches any query string. Prints "READY <port>"
once listening, then "CONNECT" and "DISCONNECT" for every client connection
that opens and closes, so a test can count live connections. Exits on
SIGTERM, SIGINT or when its standard input is closed (its parent is gone).

Run it with Debian's /usr/bin/python3, which has the gi bindings.
"""

import argparse
import os
import signal
import sys

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtsp", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtsp, GstRtspServer  # noqa: E402

CODECS = ("h264", "h265", "mjpeg", "audio-first")


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def video_source(args):
    fmt = "video/x-raw,format=I420,width=%d,height=%d,framerate=%d/1" % (
        args.width, args.height, args.fps)
    return "videotestsrc is-live=true ! " + fmt


def video_branch(args, codec, pay):
    # Several slices per frame are tested without repeated parameter sets,
    # so an encoder option string leaves out config-interval.
    options = ""
    interval = " config-interval=-1"
    if args.encoder_options:
        options = ' option-string="%s"' % args.encoder_options
        interval = ""
    key = max(1, args.fps)
    if codec == "h264":
        return ("%s ! x264enc tune=zerolatency key-int-max=%d sliced-threads=false%s"
                " ! rtph264pay name=%s pt=96%s" % (video_source(args), key, options, pay, interval))
    if codec == "h265":
        # The medium preset cannot encode 1920x1080 at 25 fps on a busy
        # machine; a camera's encoder never falls behind.
        return ("%s ! x265enc tune=zerolatency speed-preset=ultrafast key-int-max=%d%s"
                " ! rtph265pay name=%s pt=96%s" % (video_source(args), key, options, pay, interval))
    if codec == "mjpeg":
        return "%s ! jpegenc ! rtpjpegpay name=%s pt=26" % (video_source(args), pay)
    raise ValueError(codec)


def launch_line(args):
    if args.codec == "audio-first":
        audio = ("audiotestsrc is-live=true wave=sine ! audio/x-raw,rate=8000,channels=1"
                 " ! alawenc ! rtppcmapay name=pay0 pt=8")
        return "( %s %s )" % (audio, video_branch(args, "h264", "pay1"))
    return "( %s )" % video_branch(args, args.codec, "pay0")


def parse_args():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("--address", default="127.0.0.1")
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--codec", choices=CODECS, default="h264")
    p.add_argument("--width", type=int, default=640)
    p.add_argument("--height", type=int, default=480)
    p.add_argument("--fps", type=int, default=25)
    p.add_argument("--auth", choices=("", "none", "basic", "digest"), default="")
    p.add_argument("--user", default="")
    # The fixture passes the password in the environment, out of sight of ps.
    p.add_argument("--password", default=os.environ.get("TARVO_RTSP_PEER_PASSWORD", ""))
    p.add_argument("--encoder-options", default="")
    args = p.parse_args()
    if args.codec == "mjpeg" and args.encoder_options:
        p.error("--encoder-options does not apply to mjpeg")
    if args.width <= 0 or args.height <= 0 or args.fps <= 0:
        p.error("width, height and fps must be positive")
    return args


def set_up_auth(server, factory, args):
    if args.auth in ("", "none"):
        return
    auth = GstRtspServer.RTSPAuth()
    token = GstRtspServer.RTSPToken()
    token.set_string("media.factory.role", "user")
    if args.auth == "basic":
        auth.set_supported_methods(GstRtsp.RTSPAuthMethod.BASIC)
        auth.add_basic(GstRtspServer.RTSPAuth.make_basic(args.user, args.password), token)
    else:
        auth.set_supported_methods(GstRtsp.RTSPAuthMethod.DIGEST)
        auth.add_digest(args.user, args.password, token)
    server.set_auth(auth)
    permissions = GstRtspServer.RTSPPermissions()
    permissions.add_permission_for_role("user", "media.factory.access", True)
    permissions.add_permission_for_role("user", "media.factory.construct", True)
    factory.set_permissions(permissions)


def main():
    args = parse_args()
    Gst.init(None)
    loop = GLib.MainLoop()

    server = GstRtspServer.RTSPServer()
    server.set_address(args.address)
    server.set_service(str(args.port))

    factory = GstRtspServer.RTSPMediaFactory()
    factory.set_launch(launch_line(args))
    factory.set_shared(True)
    set_up_auth(server, factory, args)
    server.get_mount_points().add_factory("/cam/realmonitor", factory)

    def on_closed(_client):
        say("DISCONNECT")

    def on_client(_server, client):
        client.connect("closed", on_closed)
        say("CONNECT")

    server.connect("client-connected", on_client)

    try:
        source_id = server.attach(None)
    except GLib.Error as e:
        sys.stderr.write("cannot listen on %s:%d: %s\n" % (args.address, args.port, e.message))
        return 1
    if source_id == 0:
        sys.stderr.write("cannot listen on %s:%d\n" % (args.address, args.port))
        return 1

    def quit_loop(*_):
        loop.quit()
        return GLib.SOURCE_REMOVE

    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, quit_loop)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGINT, quit_loop)

    def on_stdin(fd, _condition):
        try:
            data = os.read(fd, 4096)
        except OSError:
            data = b""
        if not data:
            loop.quit()
            return GLib.SOURCE_REMOVE
        return GLib.SOURCE_CONTINUE

    GLib.unix_fd_add_full(GLib.PRIORITY_DEFAULT, sys.stdin.fileno(),
                          GLib.IOCondition.IN | GLib.IOCondition.HUP | GLib.IOCondition.ERR,
                          on_stdin)

    say("READY %d" % server.get_bound_port())
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
