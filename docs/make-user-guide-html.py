#!/usr/bin/env python3
"""Makes docs/user-guide.html from docs/user-guide.md.

The guide uses a small part of Markdown: headings, paragraphs, bullet and numbered lists
(an item goes on over indented lines), tables, fenced code blocks, pictures on a line of
their own, and inline code, bold text and links. Run it after every
change of the guide and commit both files:

    python3 docs/make-user-guide-html.py
"""
import html
import pathlib
import re

DOCS = pathlib.Path(__file__).resolve().parent

HEAD = """<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Rotobench user guide</title>
<style>
body { font-family: "DejaVu Sans", Arial, sans-serif; max-width: 46em; margin: 2em auto; padding: 0 1em; line-height: 1.5; color: #1d2733; }
h1 { border-bottom: 3px solid #f5b028; padding-bottom: 0.2em; }
h2 { margin-top: 1.6em; color: #2c4a66; }
h3 { margin-top: 1.2em; color: #2c4a66; }
table { border-collapse: collapse; margin: 1em 0; }
th, td { border: 1px solid #b8c4cf; padding: 0.3em 0.6em; text-align: left; vertical-align: top; }
th { background: #e8eef3; }
code { background: #eef1f4; padding: 0 0.2em; }
pre { background: #eef1f4; padding: 0.6em 0.8em; overflow-x: auto; }
pre code { padding: 0; }
.figure img { max-width: 100%; border: 1px solid #b8c4cf; }
</style>
</head>
<body>
"""


def inline(text):
    """Escapes text and turns `code`, **bold** and [links](url) into HTML."""
    parts = re.split(r"(`[^`]*`)", text)
    out = []
    for part in parts:
        if part.startswith("`") and part.endswith("`") and len(part) >= 2:
            out.append("<code>" + html.escape(part[1:-1], quote=False) + "</code>")
            continue
        part = html.escape(part, quote=False)
        part = re.sub(r"\*\*(.+?)\*\*", r"<strong>\1</strong>", part)
        part = re.sub(r"\[([^\]]+)\]\(([^)]+)\)", r'<a href="\2">\1</a>', part)
        out.append(part)
    return "".join(out)


def table(rows):
    cells = [[c.strip() for c in row.strip().strip("|").split("|")] for row in rows]
    lines = ["<table>", "<tr>" + "".join(f"<th>{inline(c)}</th>" for c in cells[0]) + "</tr>"]
    for row in cells[2:]:
        lines.append("<tr>" + "".join(f"<td>{inline(c)}</td>" for c in row) + "</tr>")
    lines.append("</table>")
    return "\n".join(lines)


def code_block(lines):
    return "<pre><code>" + html.escape("\n".join(lines), quote=False) + "</code></pre>"


def convert(markdown):
    lines = markdown.splitlines()
    out = []
    i = 0
    while i < len(lines):
        line = lines[i]
        if not line.strip():
            i += 1
            continue
        heading = re.match(r"(#{1,3}) (.*)", line)
        picture = re.fullmatch(r"!\[([^\]]*)\]\(([^)]+)\)", line.strip())
        if heading:
            level = len(heading.group(1))
            out.append(f"<h{level}>{inline(heading.group(2))}</h{level}>")
            i += 1
        elif picture:
            alt, src = (html.escape(x) for x in picture.groups())
            out.append(f'<p class="figure"><img src="{src}" alt="{alt}"></p>')
            i += 1
        elif line.startswith("```"):
            end = lines.index("```", i + 1) if "```" in lines[i + 1:] else len(lines)
            out.append(code_block(lines[i + 1:end]))
            i = end + 1
        elif line.startswith("|"):
            start = i
            while i < len(lines) and lines[i].startswith("|"):
                i += 1
            out.append(table(lines[start:i]))
        elif re.match(r"(- |\d+\. )", line):
            i = list_block(lines, i, out)
        else:
            start = i
            while i < len(lines) and lines[i].strip() and not re.match(r"(#|\||```|- |\d+\. |!\[)", lines[i]):
                i += 1
            out.append("<p>" + inline(" ".join(l.strip() for l in lines[start:i])) + "</p>")
    return "\n".join(out)


def list_block(lines, i, out):
    """One bullet or numbered list; an item goes on over lines indented by two blanks."""
    ordered = bool(re.match(r"\d+\. ", lines[i]))
    marker = r"\d+\. " if ordered else r"- "
    items = []
    while i < len(lines) and re.match(marker, lines[i]):
        body = [re.sub("^" + marker, "", lines[i])]
        i += 1
        while i < len(lines) and lines[i].startswith("  "):
            body.append(lines[i].strip())
            i += 1
        items.append(inline(" ".join(body)))
    tag = "ol" if ordered else "ul"
    out.append(f"<{tag}>\n" + "\n".join(f"<li>{x}</li>" for x in items) + f"\n</{tag}>")
    return i


def main():
    markdown = (DOCS / "user-guide.md").read_text(encoding="utf-8")
    (DOCS / "user-guide.html").write_text(HEAD + convert(markdown) + "\n</body>\n</html>\n", encoding="utf-8")


if __name__ == "__main__":
    main()
