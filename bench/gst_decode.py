#!/usr/bin/python3
"""Decodes one RTSP stream with GStreamer, as a reference for the streams
benchmark: rtspsrc (over TCP) ! decodebin ! fakesink, as fast as pictures
come. Every 0.25 s it rewrites PROGRESS_FILE with a line "frame=N", the
pictures that reached the sink so far. Runs until killed or until the
process that started it is gone.

    gst_decode.py URL PROGRESS_FILE

Run it with Debian's /usr/bin/python3, which has the gi bindings.
"""

import os
import sys

import gi

gi.require_version("Gst", "1.0")
from gi.repository import GLib, Gst  # noqa: E402


def main():
    url, progress = sys.argv[1], sys.argv[2]
    Gst.init(None)
    pipeline = Gst.parse_launch(
        "rtspsrc name=src protocols=tcp latency=0 ! decodebin ! fakesink name=sink sync=false")
    pipeline.get_by_name("src").set_property("location", url)
    sink = pipeline.get_by_name("sink")

    parent = os.getppid()
    loop = GLib.MainLoop()

    def write_progress():
        if os.getppid() != parent:
            loop.quit()
            return False
        rendered = sink.get_property("stats").get_value("rendered")
        tmp = progress + ".tmp"
        with open(tmp, "w") as f:
            f.write("frame=%d\n" % rendered)
        os.replace(tmp, progress)
        return True

    bus = pipeline.get_bus()
    bus.add_signal_watch()
    bus.connect("message::error", lambda *_: loop.quit())
    GLib.timeout_add(250, write_progress)
    pipeline.set_state(Gst.State.PLAYING)
    loop.run()
    pipeline.set_state(Gst.State.NULL)
    return 1


if __name__ == "__main__":
    sys.exit(main())
