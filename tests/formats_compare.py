#!/usr/bin/env python3
"""Compares kep-check's findings in one of its formats with the same run's
gcc lines: the same findings (file, line, column, check, text and reason),
in the same order. Prints what differs and exits 1; exits 0 when nothing
does. A run that stopped is told alike by json, sarif and github: the
number of folders stopped is checked against STOPPED where it is given.

    formats_compare.py GCC-FILE FORMAT FILE [STOPPED]
"""
import json
import re
import sys
import urllib.parse

CHECKS = {
    "remark": "remark", "screen-prefix": "screen prefix", "menu-prefix": "menu prefix",
    "missing-bitmap": "missing bitmap", "bitmap-name": "bitmap name", "quotes": "quotes",
    "menu-fields": "menu fields", "unclosed-quote": "unclosed quote", "line-ends": "line ends",
    "byte-order-mark": "byte order mark", "encoding": "encoding", "nul-bytes": "NUL bytes",
    "end-of-text": "end of text", "no-items": "no items", "file-names": "file names",
}


def shown(data):
    """Bytes of the file as the gcc lines show them: printable, and quoted
    where they begin or end with a blank."""
    out = bytearray()
    for b in data:
        if b == 0x5C:
            out += b"\\\\"
        elif b == 0x09:
            out += b"\\t"
        elif b == 0x0D:
            out += b"\\r"
        elif b == 0x0A:
            out += b"\\n"
        elif b < 0x20 or b == 0x7F:
            out += b"\\x%02x" % b
        else:
            out.append(b)
    if data and (data[:1] == b" " or data[-1:] == b" "):
        out = b'"' + out + b'"'
    return bytes(out)


def candidates(text):
    """The bytes a JSON text may stand for: UTF-8, or each character below
    256 a byte of an 8-bit code page."""
    found = [text.encode("utf-8")]
    try:
        found.append(text.encode("latin-1"))
    except UnicodeEncodeError:
        pass
    return found


def unescape_command(data):
    for escaped, byte in ((b"%0D", b"\r"), (b"%0A", b"\n"), (b"%3A", b":"), (b"%2C", b","), (b"%25", b"%")):
        data = data.replace(escaped, byte)
    return data


def read_gcc(data):
    found = []
    for line in data.split(b"\n"):
        line = line.rstrip(b"\r")
        m = re.match(rb"^(.*?):(\d+):(\d+): warning: ([a-zA-Z ]+?): (.*)$", line)
        if m:
            found.append((m.group(1), int(m.group(2)), int(m.group(3)), m.group(4).decode(), [m.group(5)]))
    return found


def read_github(data):
    found = []
    for line in data.split(b"\n"):
        m = re.match(rb"^::warning (.*?)::(.*)$", line.rstrip(b"\r"))
        if m:
            props = dict(p.split(b"=", 1) for p in m.group(1).split(b","))
            found.append((unescape_command(props[b"file"]), int(props[b"line"]), int(props[b"col"]),
                          unescape_command(props[b"title"]).decode(), [unescape_command(m.group(2))]))
    return found


def message(text, reason):
    return [shown(t) + ((b" (" + r + b")") if r else b"") for t in candidates(text) for r in candidates(reason) or [b""]]


def read_json(data):
    found = []
    for folder in json.loads(data)["folders"]:
        for f in folder["findings"]:
            found.append((f["file"].encode("utf-8"), f["line"], f["column"], CHECKS[f["check"]],
                          message(f["text"], f["reason"])))
    return found


def read_sarif(data):
    run = json.loads(data)["runs"][0]
    rules = run["tool"]["driver"]["rules"]
    found = []
    for r in run["results"]:
        rule = rules[r["ruleIndex"]]
        assert rule["id"] == r["ruleId"], r
        check = re.sub(r"(?<!^)([A-Z])", r"-\1", rule["name"]).lower()
        loc = r["locations"][0]["physicalLocation"]
        uri = loc["artifactLocation"]["uri"]
        path = urllib.parse.unquote_to_bytes(uri[len("file://"):] if uri.startswith("file://") else uri)
        m = re.match(r"^(.*) \((.*)\)$", r["message"]["text"], re.S)
        text, reason = (m.group(1), m.group(2)) if m and check != "remark" else (r["message"]["text"], "")
        region = loc["region"]
        found.append((path, region["startLine"], region["startColumn"], CHECKS[check], message(text, reason)))
    return found


def stopped(fmt, data):
    if fmt == "json":
        return sum("failure" in f for f in json.loads(data)["folders"])
    if fmt == "sarif":
        invocation = json.loads(data)["runs"][0]["invocations"][0]
        notes = invocation["toolExecutionNotifications"]
        assert invocation["executionSuccessful"] == (not notes), invocation
        return len(notes)
    if fmt == "github":
        return len(re.findall(rb"^::error ", data, re.M))
    return None


def main():
    gcc = read_gcc(open(sys.argv[1], "rb").read())
    fmt, data = sys.argv[2], open(sys.argv[3], "rb").read()
    other = {"gcc": read_gcc, "github": read_github, "json": read_json, "sarif": read_sarif}[fmt](data)
    wrong = 0
    if len(gcc) != len(other):
        print("%d findings in gcc, %d in %s" % (len(gcc), len(other), fmt))
        wrong += 1
    for i, (a, b) in enumerate(zip(gcc, other)):
        if a[:4] != b[:4] or a[4][0] not in b[4]:
            print("finding %d: gcc %r, %s %r" % (i + 1, a, fmt, b))
            wrong += 1
    if len(sys.argv) > 4 and stopped(fmt, data) is not None and stopped(fmt, data) != int(sys.argv[4]):
        print("%s tells %d folders stopped, not %s" % (fmt, stopped(fmt, data), sys.argv[4]))
        wrong += 1
    sys.exit(1 if wrong else 0)


if __name__ == "__main__":
    main()
