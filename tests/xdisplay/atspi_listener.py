#!/usr/bin/env python3
"""An accessibility client in a process of its own, as a screen reader is: it
listens on the session's accessibility bus to every event of every
application and writes each as one JSON line (its type, the text or value it
carries, and the name, description and role of its source) to the file given.
It writes {"ready": true} once its listeners are registered, and ends on
SIGTERM.

Usage: atspi_listener.py <output file>
"""

import json
import signal
import sys

import pyatspi

EVENTS = [
    "object:text-changed",
    "object:text-caret-moved",
    "object:text-selection-changed",
    "object:property-change",
    "object:state-changed",
    "object:value-changed",
    "object:children-changed",
    "object:announcement",
    "window",
    "focus:",
]


def main():
    out = open(sys.argv[1], "w", encoding="utf-8")

    def write(record):
        out.write(json.dumps(record, ensure_ascii=False) + "\n")
        out.flush()

    def text_of(value):
        try:
            return "" if value is None else str(value)
        except Exception:  # a value the binding cannot render
            return "<unreadable>"

    def on_event(event):
        record = {"type": event.type, "data": text_of(event.any_data),
                  "detail1": event.detail1, "detail2": event.detail2}
        try:
            source = event.source
            record["name"] = text_of(source.name)
            record["description"] = text_of(source.description)
            record["role"] = source.getRoleName()
        except Exception:  # the source went before it could be read
            record["role"] = "<gone>"
        write(record)

    for kind in EVENTS:
        pyatspi.Registry.registerEventListener(on_event, kind)
    signal.signal(signal.SIGTERM, lambda *_: pyatspi.Registry.stop())
    write({"ready": True})
    pyatspi.Registry.start()
    out.close()


if __name__ == "__main__":
    main()
