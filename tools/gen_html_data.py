#!/usr/bin/env python3
"""Generates the HTML tables from the W3C DTDs that Debian's w3c-sgml-lib package installs.

Reads the HTML 4.01 Strict, Transitional and Frameset DTDs and the XHTML 1.0 Strict,
Transitional and Frameset DTDs (markup versions 0 to 5) and writes:
  data/html/tags.txt        tag, version mask, flags (E empty, O end tag optional,
                            S start tag optional)
  data/html/attributes.txt  tag, attribute, version mask, required mask, enumerated values
  data/html/entities.txt    entity, code point, version mask

Run by developers; the output is committed and the build embeds it.
Usage: tools/gen_html_data.py [dtd-root] [output-folder]
"""

import os
import re
import sys

DTD_ROOT = "/usr/share/xml/w3c-sgml-lib/schema/dtd"
VERSIONS = [
    "REC-html401-19991224/strict.dtd",
    "REC-html401-19991224/loose.dtd",
    "REC-html401-19991224/frameset.dtd",
    "REC-xhtml1-20020801/xhtml1-strict.dtd",
    "REC-xhtml1-20020801/xhtml1-transitional.dtd",
    "REC-xhtml1-20020801/xhtml1-frameset.dtd",
]

PE_REF = re.compile(r"%([A-Za-z][\w.\-]*);?")
DECL_COMMENT = re.compile(r"--.*?--", re.S)
TOKEN = re.compile(r'"[^"]*"|\'[^\']*\'|[()|,&*+?]|#?[\w.:\-]+|\S')


def read_catalogue(root):
    """Public identifier -> file, from the package's XML and SGML catalogues."""
    public = {}
    xml_cat = os.path.join(root, "catalog.xml")
    if os.path.exists(xml_cat):
        text = open(xml_cat, encoding="utf-8", errors="replace").read()
        for pub, uri in re.findall(r'publicId="([^"]+)"\s+uri="([^"]+)"', text):
            public.setdefault(pub, os.path.join(root, uri))
    soc = os.path.join(root, "sgml.soc")
    if os.path.exists(soc):
        text = open(soc, encoding="utf-8", errors="replace").read()
        for pub, path in re.findall(r'PUBLIC\s+"([^"]+)"\s+"([^"]+)"', text):
            public.setdefault(pub, os.path.join(root, path))
    return public


def strip_decl_comments(decl):
    """Removes SGML "-- ... --" comments from a declaration, leaving quoted literals alone."""
    out = []
    i = 0
    while i < len(decl):
        c = decl[i]
        if c in "\"'":
            j = decl.find(c, i + 1)
            j = len(decl) - 1 if j < 0 else j
            out.append(decl[i:j + 1])
            i = j + 1
        elif decl.startswith("--", i):
            j = decl.find("--", i + 2)
            i = len(decl) if j < 0 else j + 2
            out.append(" ")
        else:
            out.append(c)
            i += 1
    return "".join(out)


def decode_char_refs(value):
    """"&#38;#60;" -> "<": entity literals may escape their own character reference."""
    for _ in range(3):
        new = re.sub(r"&#x([0-9A-Fa-f]+);", lambda m: chr(int(m.group(1), 16)), value)
        new = re.sub(r"&#([0-9]+);", lambda m: chr(int(m.group(1))), new)
        if new == value:
            break
        value = new
    return value


def tokens_of(text):
    """Tokens with parenthesised groups kept together as one string."""
    raw = TOKEN.findall(text)
    out = []
    depth = 0
    group = []
    for t in raw:
        if t == "(":
            depth += 1
        if depth:
            group.append(t)
        else:
            out.append(t)
        if t == ")":
            depth -= 1
            if depth == 0:
                out.append("".join(group))
                group = []
    return out


def group_names(token):
    """"(A|B|C)" or "A" -> ["a", "b", "c"]."""
    return [n.lower() for n in re.findall(r"[\w.:\-]+", token)]


class Dtd:
    def __init__(self, path, catalogue):
        self.catalogue = catalogue
        self.pe = {}          # name -> ("text", value) | ("file", path)
        self.elements = {}    # name -> {"empty", "start_optional", "end_optional"}
        self.attributes = {}  # element -> {attr: {"values": [...], "required": bool}}
        self.entities = {}    # name -> code point
        self.process_file(path)

    def process_file(self, path):
        with open(path, encoding="utf-8", errors="replace") as f:
            self.process(f.read(), os.path.dirname(path))

    def pe_text(self, name, depth=0):
        kind, value = self.pe.get(name, ("text", ""))
        if kind == "file":
            with open(value, encoding="utf-8", errors="replace") as f:
                return f.read()
        return value

    def expand(self, text, depth=0):
        # Comments inside a parameter literal become comments of the declaration that
        # references it, so they go before the text is spliced in.
        if depth > 30:
            raise RuntimeError("parameter entities nest too deeply")
        return PE_REF.sub(
            lambda m: self.expand(DECL_COMMENT.sub(" ", self.pe_text(m.group(1))), depth + 1),
            text)

    def process(self, text, base):
        i = 0
        n = len(text)
        while i < n:
            if text.startswith("<!--", i):
                j = text.find("-->", i + 4)
                i = n if j < 0 else j + 3
            elif text.startswith("<![", i):
                j = text.find("[", i + 3)
                keyword = self.expand(text[i + 3:j]).strip().upper()
                if keyword == "IGNORE":
                    i = self.skip_marked_section(text, j + 1)
                else:
                    i = j + 1
            elif text.startswith("]]>", i):
                i += 3
            elif text.startswith("<!", i):
                j = self.declaration_end(text, i + 2)
                self.declaration(text[i + 2:j], base)
                i = j + 1
            elif text[i] == "%":
                m = PE_REF.match(text, i)
                if m:
                    name = m.group(1)
                    kind, value = self.pe.get(name, ("text", ""))
                    if kind == "file":
                        self.process_file(value)
                    else:
                        self.process(value, base)
                    i = m.end()
                else:
                    i += 1
            else:
                i += 1

    @staticmethod
    def skip_marked_section(text, i):
        depth = 1
        while i < len(text) and depth:
            if text.startswith("<![", i):
                depth += 1
                i += 3
            elif text.startswith("]]>", i):
                depth -= 1
                i += 3
            else:
                i += 1
        return i

    @staticmethod
    def declaration_end(text, i):
        while i < len(text):
            c = text[i]
            if c in "\"'":
                i = text.find(c, i + 1) + 1
                if i == 0:
                    return len(text)
                continue
            if text.startswith("--", i):
                j = text.find("--", i + 2)
                i = len(text) if j < 0 else j + 2
                continue
            if c == ">":
                return i
            i += 1
        return i

    def resolve(self, public, system, base):
        if public and public in self.catalogue:
            return self.catalogue[public]
        if system:
            local = os.path.join(base, os.path.basename(system))
            if os.path.exists(local):
                return local
        raise RuntimeError(f"cannot resolve entity {public!r} {system!r}")

    def declaration(self, decl, base):
        decl = strip_decl_comments(decl)
        head = decl.split(None, 1)
        if not head:
            return
        keyword = head[0].upper()
        rest = head[1] if len(head) > 1 else ""
        if keyword == "ENTITY":
            self.entity(rest, base)
        elif keyword == "ELEMENT":
            self.element(tokens_of(self.expand(rest)))
        elif keyword == "ATTLIST":
            self.attlist(tokens_of(self.expand(rest)))

    def entity(self, rest, base):
        toks = TOKEN.findall(rest)
        if not toks:
            return
        if toks[0] == "%":
            name = toks[1]
            if name in self.pe:  # the first declaration binds
                return
            args = toks[2:]
            if args and args[0].upper() in ("PUBLIC", "SYSTEM"):
                lits = [a[1:-1] for a in args[1:] if a[:1] in "\"'"]
                if args[0].upper() == "PUBLIC":
                    public = lits[0] if lits else None
                    system = lits[1] if len(lits) > 1 else None
                else:
                    public, system = None, lits[0] if lits else None
                self.pe[name] = ("file", self.resolve(public, system, base))
            elif args:
                lit = next((a for a in args if a[:1] in "\"'"), '""')
                self.pe[name] = ("text", lit[1:-1])
            return
        name = toks[0]
        lit = next((a for a in toks[1:] if a[:1] in "\"'"), None)
        if lit is None or name in self.entities:
            return
        value = decode_char_refs(lit[1:-1])
        if len(value) == 1:
            self.entities[name] = ord(value)

    def element(self, toks):
        if not toks:
            return
        names = group_names(toks[0])
        rest = toks[1:]
        start_opt = end_opt = False
        if len(rest) >= 2 and rest[0] in ("-", "O") and rest[1] in ("-", "O"):
            start_opt = rest[0] == "O"
            end_opt = rest[1] == "O"
            rest = rest[2:]
        empty = bool(rest) and rest[0].upper() == "EMPTY"
        for name in names:
            self.elements.setdefault(name, {"empty": empty, "start_optional": start_opt,
                                            "end_optional": end_opt})

    def attlist(self, toks):
        if not toks:
            return
        names = group_names(toks[0])
        defs = {}
        i = 1
        while i + 2 <= len(toks):
            attr = toks[i].lower()
            typ = toks[i + 1]
            i += 2
            if typ.upper() == "NOTATION" and i < len(toks):
                typ = toks[i]
                i += 1
            values = group_names(typ) if typ.startswith("(") else []
            default = toks[i] if i < len(toks) else "#IMPLIED"
            i += 1
            if default.upper() == "#FIXED":
                i += 1
            defs[attr] = {"values": values, "required": default.upper() == "#REQUIRED"}
        for name in names:
            target = self.attributes.setdefault(name, {})
            for attr, d in defs.items():
                target.setdefault(attr, d)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else DTD_ROOT
    out_dir = sys.argv[2] if len(sys.argv) > 2 else os.path.join(
        os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "data", "html")
    catalogue = read_catalogue(root)
    dtds = [Dtd(os.path.join(root, v), catalogue) for v in VERSIONS]

    header = ("# Generated by tools/gen_html_data.py from the HTML 4.01 and XHTML 1.0 DTDs of "
              "w3c-sgml-lib; do not edit.\n# Version masks: bit 0-2 HTML 4.01 Strict, "
              "Transitional, Frameset; bit 3-5 XHTML 1.0 Strict, Transitional, Frameset.\n")

    tags = sorted({t for d in dtds for t in d.elements})
    with open(os.path.join(out_dir, "tags.txt"), "w", encoding="utf-8") as f:
        f.write(header)
        f.write("# Columns: tag, versions, flags (E empty, O end tag optional, "
                "S start tag optional).\n")
        for tag in tags:
            mask = sum(1 << v for v, d in enumerate(dtds) if tag in d.elements)
            flags = ""
            if any(d.elements.get(tag, {}).get("empty") for d in dtds):
                flags += "E"
            if any(d.elements.get(tag, {}).get("end_optional") for d in dtds):
                flags += "O"
            if any(d.elements.get(tag, {}).get("start_optional") for d in dtds):
                flags += "S"
            f.write(f"{tag}\t{mask}\t{flags or '-'}\n")

    with open(os.path.join(out_dir, "attributes.txt"), "w", encoding="utf-8") as f:
        f.write(header)
        f.write("# Columns: tag, attribute, versions, versions that require it, "
                "enumerated values (| separated, - for free text).\n")
        for tag in tags:
            attrs = sorted({a for d in dtds for a in d.attributes.get(tag, {})})
            for attr in attrs:
                mask = required = 0
                values = []
                for v, d in enumerate(dtds):
                    info = d.attributes.get(tag, {}).get(attr)
                    if info is None or tag not in d.elements:
                        continue
                    mask |= 1 << v
                    if info["required"]:
                        required |= 1 << v
                    for value in info["values"]:
                        if value not in values:
                            values.append(value)
                if mask:
                    f.write(f"{tag}\t{attr}\t{mask}\t{required}\t"
                            f"{'|'.join(values) or '-'}\n")

    names = sorted({e for d in dtds for e in d.entities})
    with open(os.path.join(out_dir, "entities.txt"), "w", encoding="utf-8") as f:
        f.write(header)
        f.write("# Columns: entity, code point, versions.\n")
        for name in names:
            mask = sum(1 << v for v, d in enumerate(dtds) if name in d.entities)
            code = next(d.entities[name] for d in dtds if name in d.entities)
            f.write(f"{name}\t{code}\t{mask}\n")

    print(f"{len(tags)} tags, {len(names)} entities", file=sys.stderr)


if __name__ == "__main__":
    main()
