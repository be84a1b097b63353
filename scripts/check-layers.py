#!/usr/bin/env python3
"""Fails when a source file includes a header from a folder above its own layer.

The layers, lowest first. A folder may include its own headers and those of the folders listed
as its allowed ones; everything else of the project is off limits. JUCE and system headers are
not checked.

  base/            tiny helpers every layer may use
  dsp/             DSP kernels, host parameters, the mixer and the insert effects
  toolkit/         the widget toolkit; knows no model
  processor/       the model, the sample engine and the plug-in
  effect_editors/  the insert effects' panels
  presets/         the preset manager's views and controller
  editor/          the editor window and its views
"""
import os
import re
import sys

FOLDERS = ["base", "dsp", "toolkit", "processor", "effect_editors", "presets", "editor"]

ALLOWED = {
    "base": set(),
    "dsp": {"base"},
    "toolkit": {"base"},
    "processor": {"base", "dsp"},
    "effect_editors": {"base", "dsp", "toolkit", "processor"},
    "presets": {"base", "dsp", "toolkit", "processor"},
    "editor": {"base", "dsp", "toolkit", "processor", "effect_editors", "presets"},
}

# Deliberate exceptions, as (including file, included header). Keep this empty unless a
# reviewer agreed; every entry is a dependency a newcomer has to learn about.
EXCEPTIONS = set()

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    failures = []
    for folder in FOLDERS:
        top = os.path.join(root, folder)
        for directory, _, files in os.walk(top):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp", ".hpp", ".inl")):
                    continue
                path = os.path.join(directory, name)
                relative = os.path.relpath(path, root)
                with open(path, encoding="utf-8", errors="replace") as source:
                    for number, line in enumerate(source, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        header = match.group(1)
                        target = header.split("/", 1)[0]
                        if target not in FOLDERS or target == folder:
                            continue
                        if target in ALLOWED[folder] or (relative, header) in EXCEPTIONS:
                            continue
                        failures.append(f"{relative}:{number}: {folder}/ may not include {header}")
    if failures:
        print("Includes that point up the layers:")
        print("\n".join(failures))
        return 1
    print(f"layers: every include of {', '.join(f + '/' for f in FOLDERS)} points down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
