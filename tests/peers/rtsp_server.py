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
import threading

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtsp", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtsp, GstRtspServer  # noqa: E402

CODECS = ("h264", "h265", "mjpeg", "audio-first")
# The speed presets x264enc and x265enc share, fastest first.
PRESETS = ("ultrafast", "superfast", "veryfast", "faster", "fast", "medium", "slow", "slower", "veryslow")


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
    interval = "" if args.encoder_options else " config-interval=-1"
    key = max(1, args.fps)
    # Each encoder thread holds back a frame: with one per core a client
    # waits several frames for the first picture, and many pipelines
    # starting at once make hundreds of threads. One thread codes one slice
    # per frame, as sliced-threads=false does with more.
    threads = args.encoder_threads
    if codec == "h264":
        options = ' option-string="%s"' % args.encoder_options if args.encoder_options else ""
        return ("%s ! x264enc tune=zerolatency speed-preset=%s key-int-max=%d sliced-threads=false threads=%d%s"
                " ! rtph264pay name=%s pt=96%s"
                % (video_source(args), args.preset, key, threads, options, pay, interval))
    if codec == "h265":
        x265 = ["pools=%d" % threads, "frame-threads=%d" % threads] if threads else []
        if args.encoder_options:
            x265.append(args.encoder_options)
        options = ' option-string="%s"' % ":".join(x265) if x265 else ""
        return ("%s ! x265enc tune=zerolatency speed-preset=%s key-int-max=%d%s"
                " ! rtph265pay name=%s pt=96%s" % (video_source(args), args.preset, key, options, pay, interval))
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
    # A camera's encoder never falls behind; a software one serving a test
    # suite on a busy machine does unless it is cheap. The benchmarks pass
    # the preset their decoding figures were measured with.
    p.add_argument("--preset", choices=PRESETS, default="ultrafast")
    # 0: as many as the encoder picks for the machine.
    p.add_argument("--encoder-threads", type=int, default=1)
    args = p.parse_args()
    if args.codec == "mjpeg" and args.encoder_options:
        p.error("--encoder-options does not apply to mjpeg")
    if args.width <= 0 or args.height <= 0 or args.fps <= 0:
        p.error("width, height and fps must be positive")
    if args.encoder_threads < 0:
        p.error("--encoder-threads must not be negative")
    return args


class Factory(GstRtspServer.RTSPMediaFactory):
    """One shared pipeline per query string and client thread.

    The server runs all its clients on one thread. When the last client has
    left, that thread ends, and the next client gets a new one while the old
    one may still be tearing down the pipelines its clients used. A pipeline
    handed to a client on the new thread could then be stopped under it
    ("503 Service Unavailable" to its DESCRIBE, or a stream that never plays).
    Keyed by thread, a pipeline only ever serves clients of the thread that
    tears it down, which does one thing at a time.
    """

    def do_gen_key(self, url):
        base = GstRtspServer.RTSPMediaFactory.do_gen_key(self, url)
        # The server's threads are not Python's, but the identity of the
        # system thread is stable for as long as it runs.
        return "%s@%d" % (base, threading.get_ident())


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

    factory = Factory()
    factory.set_launch(launch_line(args))
    factory.set_shared(True)
    # A camera's live stream cannot be seeked, and a PLAY asking for a
    # position ("Range: npt=0.000-") must not make the server seek the
    # running pipeline: that seek now and then deadlocks against the
    # pipeline's own threads, and with it the one thread serving every
    # client. Publishing the clock and offset is what marks the media as
    # not seekable; a PLAY then starts the stream where it is.
    factory.set_publish_clock_mode(GstRtspServer.RTSPPublishClockMode.CLOCK_AND_OFFSET)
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
