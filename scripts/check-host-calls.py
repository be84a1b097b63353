#!/usr/bin/env python3
"""Fails when a product file calls the host other than through base/HostCalls.

JUCE hands a parameter's value, its gestures and updateHostDisplay to the host on the calling
thread, and a host may take a lock of its own there. The door (base/HostCalls.h) keeps such a
call while the thread holds a lock that a host's save or load takes and makes it once the lock
is free; a call past the door can hang a host that saves under its own lock. So no product file
but the door names these JUCE functions. Comments and string literals are not looked at.
"""
import os
import re
import sys

PRODUCT = ["base", "dsp", "toolkit", "processor", "effect_editors", "presets", "editor"]
DOOR = {os.path.join("base", "HostCalls.h"), os.path.join("base", "HostCalls.cpp")}

# Every AudioProcessor / AudioProcessorParameter call that reaches the host's listeners.
HOST_CALLS = [
    "setValueNotifyingHost",
    "sendValueChangedMessageToListeners",
    "beginChangeGesture",
    "endChangeGesture",
    "updateHostDisplay",
    "setParameterNotifyingHost",
    "sendParamChangeMessageToListeners",
    "beginParameterChangeGesture",
    "endParameterChangeGesture",
    "setLatencySamples",
]
CALL = re.compile(r"\b(" + "|".join(HOST_CALLS) + r")\s*\(")
SOURCE_ENDINGS = (".h", ".cpp", ".hpp", ".inl", ".c")


def code_only(text):
    """The text with comments and string and character literals blanked, lines kept."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("\n" * text.count("\n", i, end))
            i = end
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    failures = []
    for folder in PRODUCT:
        for directory, folders, files in os.walk(os.path.join(root, folder)):
            folders.sort()
            for name in sorted(files):
                if not name.endswith(SOURCE_ENDINGS):
                    continue
                path = os.path.join(directory, name)
                relative = os.path.relpath(path, root)
                if relative in DOOR:
                    continue
                with open(path, encoding="utf-8", errors="replace") as source:
                    code = code_only(source.read())
                for number, line in enumerate(code.split("\n"), 1):
                    for match in CALL.finditer(line):
                        failures.append(f"{relative}:{number}: {match.group(1)} past the door; use hostcalls:: (base/HostCalls.h)")
    if failures:
        print("Calls that reach the host past base/HostCalls:")
        print("\n".join(failures))
        return 1
    print(f"host calls: {', '.join(f + '/' for f in PRODUCT)} reach the host only through base/HostCalls")
    return 0


if __name__ == "__main__":
    sys.exit(main())
