#!/usr/bin/python3
"""Checks that the user guides show current screenshots.

Every picture that docs/user-guide.md or docs/user-guide.zh-CN.md shows must
  - be linked relatively, as images/NAME-EN.png or images/NAME-CHS.png,
  - exist in docs/images/ and be a PNG file,
  - be one the screenshot driver takes: NAME (without -CHS/-EN) is named in
    tests/app/screenshots.cpp or one of tests/app/shots_*.cpp,
  - be in the guide's own language (English guide -EN, Chinese guide -CHS),
  - and every -EN picture shown has its -CHS twin in docs/images/.

  check_guide_images.py [SOURCE_DIR]     check the tree (default: this repo)
  check_guide_images.py --self-test      show that each fault is caught

Exit 0 when everything holds, 1 with the list of faults otherwise.
"""
import os
import re
import shutil
import sys
import tempfile

GUIDES = (("docs/user-guide.md", "EN"), ("docs/user-guide.zh-CN.md", "CHS"))
PNG_MAGIC = b"\x89PNG\r\n\x1a\n"
# ![text](target "title") and <img src="target">
MD_IMAGE = re.compile(r"!\[[^\]]*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
HTML_IMAGE = re.compile(r"<img\b[^>]*\bsrc\s*=\s*[\"']([^\"']+)[\"']", re.IGNORECASE)
NAME = re.compile(r"^images/([A-Za-z0-9_.-]+)-(CHS|EN)\.png$")


def referenced_images(text):
    """The picture targets of a Markdown text, in order, with line numbers."""
    found = []
    for number, line in enumerate(text.splitlines(), 1):
        for pattern in (MD_IMAGE, HTML_IMAGE):
            for m in pattern.finditer(line):
                found.append((number, m.group(1)))
    return found


def driver_names(root):
    """The quoted texts of the screenshot driver's sources."""
    folder = os.path.join(root, "tests", "app")
    texts = set()
    try:
        files = sorted(os.listdir(folder))
    except OSError:
        return texts
    for f in files:
        if f == "screenshots.cpp" or (f.startswith("shots_") and f.endswith(".cpp")):
            with open(os.path.join(folder, f), encoding="utf-8", errors="replace") as src:
                texts.update(re.findall(r'"((?:[^"\\\n]|\\.)*)"', src.read()))
    return texts


def is_png(path):
    try:
        with open(path, "rb") as f:
            return f.read(8) == PNG_MAGIC
    except OSError:
        return False


def check(root):
    """The list of faults of the tree at root (empty when all is well)."""
    faults = []
    shots = driver_names(root)
    images = os.path.join(root, "docs", "images")
    for guide, lang in GUIDES:
        path = os.path.join(root, guide)
        try:
            with open(path, encoding="utf-8") as f:
                text = f.read()
        except OSError as e:
            faults.append(f"{guide}: cannot be read ({e.strerror})")
            continue
        refs = referenced_images(text)
        if not refs:
            faults.append(f"{guide}: shows no screenshot")
        for line, target in refs:
            where = f"{guide}:{line}: {target}"
            m = NAME.match(target)
            if not m:
                faults.append(f"{where}: not a picture of the form images/NAME-EN.png or images/NAME-CHS.png")
                continue
            base, pic_lang = m.group(1), m.group(2)
            file = os.path.join(images, f"{base}-{pic_lang}.png")
            if not os.path.isfile(file):
                faults.append(f"{where}: missing from docs/images/")
            elif not is_png(file):
                faults.append(f"{where}: is not a PNG picture")
            if base not in shots and base + "-" not in shots:
                faults.append(f"{where}: the screenshot driver takes no picture named \"{base}\"")
            if pic_lang != lang:
                faults.append(f"{where}: a -{pic_lang} picture; this guide shows the -{lang} ones")
            if pic_lang == "EN" and not os.path.isfile(os.path.join(images, f"{base}-CHS.png")):
                faults.append(f"{where}: its twin images/{base}-CHS.png is missing from docs/images/")
    return faults


def self_test():
    """Builds small trees, one fault each, and checks that each is reported."""
    png = PNG_MAGIC + b"\0" * 16
    driver = 'shootWidget("login-" + lang, w);\nconst char* d[] = {"maintenance"};\n'
    good_en = "# Guide\n![Login](images/login-EN.png)\n<img src=\"images/maintenance-EN.png\">\n"
    good_zh = "# 指南\n![登录](images/login-CHS.png)\n"
    files = {
        "tests/app/screenshots.cpp": driver,
        "tests/app/shots_demo.cpp": 'shootWidget("devices-" + s.lang, w);\n',
        "docs/user-guide.md": good_en,
        "docs/user-guide.zh-CN.md": good_zh,
        "docs/images/login-EN.png": png,
        "docs/images/login-CHS.png": png,
        "docs/images/maintenance-EN.png": png,
        "docs/images/maintenance-CHS.png": png,
        "docs/images/devices-EN.png": png,
        "docs/images/devices-CHS.png": png,
    }
    cases = [  # (what, changes to the good tree, text the fault list must hold)
        ("good tree", {}, None),
        ("picture from a scene file", {"docs/user-guide.md": good_en + "![](images/devices-EN.png)\n"}, None),
        ("missing picture", {"docs/images/login-CHS.png": None}, "login-CHS.png: missing from docs/images/"),
        ("missing twin", {"docs/images/maintenance-CHS.png": None}, "twin images/maintenance-CHS.png is missing"),
        ("not a PNG", {"docs/images/login-EN.png": b"GIF89a"}, "login-EN.png: is not a PNG picture"),
        ("unknown to the driver", {"docs/user-guide.md": good_en + "![](images/old-window-EN.png)\n",
                                   "docs/images/old-window-EN.png": png, "docs/images/old-window-CHS.png": png},
         'takes no picture named "old-window"'),
        ("absolute link", {"docs/user-guide.md": good_en + "![](/tmp/shots/login-EN.png)\n"},
         "not a picture of the form"),
        ("wrong language", {"docs/user-guide.zh-CN.md": good_zh + "![](images/login-EN.png)\n"},
         "a -EN picture; this guide shows the -CHS ones"),
        ("guide without pictures", {"docs/user-guide.zh-CN.md": "# 指南\n"}, "shows no screenshot"),
        ("missing guide", {"docs/user-guide.zh-CN.md": None}, "user-guide.zh-CN.md: cannot be read"),
    ]
    failed = []
    for what, changes, expected in cases:
        root = tempfile.mkdtemp(prefix="guide-images-")
        try:
            tree = dict(files)
            tree.update(changes)
            for rel, content in tree.items():
                if content is None:
                    continue
                path = os.path.join(root, rel)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "wb") as f:
                    f.write(content if isinstance(content, bytes) else content.encode("utf-8"))
            faults = check(root)
        finally:
            shutil.rmtree(root)
        if expected is None and faults:
            failed.append(f"{what}: reported faults where there are none: {faults}")
        elif expected is not None and not any(expected in f for f in faults):
            failed.append(f"{what}: expected a fault with \"{expected}\", got {faults}")
    for f in failed:
        print("FAIL", f)
    print(f"self-test: {len(cases) - len(failed)} of {len(cases)} cases as expected")
    return 1 if failed else 0


def main(argv):
    if len(argv) > 1 and argv[1] == "--self-test":
        return self_test()
    root = argv[1] if len(argv) > 1 else os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
    faults = check(root)
    if faults:
        print("The user guides' screenshots are not current:")
        for f in faults:
            print("  " + f)
        print("Take the pictures again with: scripts/screenshots --guide")
        return 1
    print("The user guides' screenshots are all present and current.")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
