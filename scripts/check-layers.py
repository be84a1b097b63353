#!/usr/bin/env python3
"""Fails when a source file includes a header from a folder above its own layer.

Every top folder that holds sources is named here. The product folders form layers, lowest
first; a folder may include its own headers and those of the folders listed as its allowed
ones, and nothing else of the project. JUCE and system headers are not checked.

  resources/       embedded data and the asset archive's manifest; includes nothing of ours
  base/            tiny helpers every layer may use
  dsp/             DSP kernels, host parameters, the mixer and the insert effects
  toolkit/         the widget toolkit; knows no model
  processor/       the model, the sample engine and the plug-in
  effect_editors/  the insert effects' panels
  presets/         the preset manager's views and controller
  editor/          the editor window and its views, one sub-folder per view; all one layer

The build's tools, the tests and the benchmarks may include everything; no product folder may
include from them. A top folder with sources that is in neither list fails the check, as does an
include that names such a folder, so that a new folder is placed before anything depends on it.
"""
import os
import re
import sys

LAYERS = ["resources", "base", "dsp", "toolkit", "processor", "effect_editors", "presets", "editor"]

ALLOWED = {
    "resources": set(),
    "base": {"resources"},
    "dsp": {"resources", "base"},
    "toolkit": {"resources", "base"},
    "processor": {"resources", "base", "dsp"},
    "effect_editors": {"resources", "base", "dsp", "toolkit", "processor"},
    "presets": {"resources", "base", "dsp", "toolkit", "processor"},
    "editor": {"resources", "base", "dsp", "toolkit", "processor", "effect_editors", "presets"},
}

# Folders that build on the product and may use all of it, and each other.
USERS = ["tools", "tests", "bench"]
for user in USERS:
    ALLOWED[user] = set(LAYERS) | set(USERS)

# Top folders without sources of their own.
NO_SOURCES = {"cmake", "scripts"}

# Deliberate exceptions, as (including file, included header). Keep this empty unless a
# reviewer agreed; every entry is a dependency a newcomer has to learn about.
EXCEPTIONS = set()

SOURCE_ENDINGS = (".h", ".cpp", ".hpp", ".inl", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def is_build_tree(path):
    return os.path.exists(os.path.join(path, "CMakeCache.txt")) or os.path.basename(path).startswith("build")


def top_folders(root):
    """The checkout's top folders that may hold sources: hidden folders and build trees aside."""
    return sorted(name for name in os.listdir(root)
                  if os.path.isdir(os.path.join(root, name)) and not name.startswith(".")
                  and not is_build_tree(os.path.join(root, name)))


def sources(top):
    for directory, folders, files in os.walk(top):
        folders[:] = sorted(f for f in folders if not is_build_tree(os.path.join(directory, f)))
        for name in sorted(files):
            if name.endswith(SOURCE_ENDINGS):
                yield os.path.join(directory, name)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    tops = top_folders(root)
    # Only a folder with sources can be what an include names: the fuzzing corpora (fuzz/) and
    # other data folders beside the checkout's own are not.
    source_tops = {folder for folder in tops if next(sources(os.path.join(root, folder)), None) is not None}
    failures = []
    for folder in sorted(source_tops):
        if folder not in ALLOWED and folder not in NO_SOURCES:
            failures.append(f"{folder}/: holds sources but is in no layer of scripts/check-layers.py")
    for folder in tops:
        if folder not in ALLOWED:
            continue
        for path in sources(os.path.join(root, folder)):
            relative = os.path.relpath(path, root)
            with open(path, encoding="utf-8", errors="replace") as source:
                for number, line in enumerate(source, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    header = match.group(1)
                    if "/" not in header:
                        continue
                    target = header.split("/", 1)[0]
                    if target == folder or (relative, header) in EXCEPTIONS:
                        continue
                    if target in ALLOWED:
                        if target not in ALLOWED[folder]:
                            failures.append(f"{relative}:{number}: {folder}/ may not include {header}")
                    elif target in source_tops:
                        failures.append(f"{relative}:{number}: {header} lies in {target}/, which is in no layer")
    if failures:
        print("Includes that point up the layers:")
        print("\n".join(failures))
        return 1
    print(f"layers: every include of {', '.join(f + '/' for f in LAYERS + USERS)} points down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
