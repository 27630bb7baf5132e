#!/usr/bin/env python3
"""The module table of ARCHITECTURE.md against the build's own link graph.

    module_table_test.py ARCHITECTURE.md LINK_GRAPH

LINK_GRAPH holds one line per target, as docs/CMakeLists.txt writes it at configure time: the name, the
CMake target type and the target's direct link libraries (;-separated), tab-separated. Every library of
the build needs a row; a row may name a program too; a row's "depends on" lists exactly the target's
direct link libraries, ours in backquotes, the others by the names below.
"""
import re
import sys
import unittest

# How the table names the libraries from outside the project.
EXTERNAL_NAMES = {
    "PkgConfig::SODIUM": "libsodium",
    "ZLIB::ZLIB": "zlib",
    "PkgConfig::ARCHIVE_MINIZIP": "minizip",
    "PkgConfig::CURL": "libcurl",
    "PkgConfig::NET_CURL": "libcurl",
    "PkgConfig::LIBXML2": "libxml2",
    "PkgConfig::XCB": "libxcb",
    "Threads::Threads": "POSIX threads",
    "Qt6::Widgets": "Qt Widgets",
    "Qt6::Multimedia": "Qt Multimedia",
    "Qt6::WebEngineWidgets": "Qt WebEngine",
}

LIBRARY_TYPES = {"STATIC_LIBRARY", "SHARED_LIBRARY", "MODULE_LIBRARY", "OBJECT_LIBRARY", "INTERFACE_LIBRARY"}

# The table is the one whose last column is "depends on".
HEADER = re.compile(r"^\|.*\|\s*depends on\s*\|\s*$")


def read_graph(text):
    """{target: (type, [direct link libraries])}"""
    graph = {}
    for line in text.splitlines():
        if line:
            name, kind, libs = line.split("\t")
            graph[name] = (kind, [lib for lib in libs.split(";") if lib])
    return graph


def read_table(text):
    """[(target, {dependencies})] in the order of the rows."""
    lines = text.splitlines()
    start = next((i for i, line in enumerate(lines) if HEADER.match(line)), None)
    if start is None:
        return []
    rows = []
    for line in lines[start + 2:]:
        if not line.startswith("|"):
            break
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        target = re.match(r"`([^`]+)`", cells[0])
        if target is None:
            raise ValueError("a row names no target: " + line)
        depends = set()
        if cells[-1] not in ("", "—"):
            depends = {name.strip().strip("`") for name in cells[-1].split(",")}
        rows.append((target.group(1), depends))
    return rows


def differences(table_text, graph_text):
    """Where the table and the build disagree, one message per row; empty when they agree."""
    graph = read_graph(graph_text)
    rows = read_table(table_text)
    if not rows:
        return ["no module table (a table whose last column is \"depends on\")"]
    messages = []
    seen = set()
    for target, listed in rows:
        if target in seen:
            messages.append(f"row `{target}`: a second row for the same target")
        seen.add(target)
        if target not in graph:
            messages.append(f"row `{target}`: the build has no such target")
            continue
        linked = set()
        for lib in graph[target][1]:
            if lib in graph:
                linked.add(lib)
            elif lib in EXTERNAL_NAMES:
                linked.add(EXTERNAL_NAMES[lib])
            else:
                messages.append(f"row `{target}`: the build links {lib}, which has no name in EXTERNAL_NAMES")
        wrong = []
        if linked - listed:
            wrong.append("the build links " + ", ".join(sorted(linked - listed)) + " too")
        if listed - linked:
            wrong.append("the build does not link " + ", ".join(sorted(listed - linked)))
        if wrong:
            messages.append(f"row `{target}`: " + "; ".join(wrong))
    for target, (kind, _) in sorted(graph.items()):
        if kind in LIBRARY_TYPES and target not in seen:
            messages.append(f"row `{target}`: missing, though the build has this library")
    return messages


def edit_row(text, target, edit):
    """The document with the row of `target` replaced by edit(row), or removed when edit gives None."""
    out = []
    for line in text.splitlines():
        if line.startswith(f"| `{target}`"):
            line = edit(line)
            if line is None:
                continue
        out.append(line)
    return "\n".join(out) + "\n"


class ModuleTable(unittest.TestCase):
    def test_the_table_matches_the_build(self):
        messages = differences(DOCUMENT, GRAPH)
        if messages:
            self.fail("docs/ARCHITECTURE.md disagrees with the build:\n" + "\n".join(messages))

    def test_a_wrong_row_is_named(self):
        rows = read_table(DOCUMENT)
        graph = read_graph(GRAPH)
        self.assertGreater(len(rows), 0)

        # Whatever else the document gets wrong, an edit of one row brings new messages about that row only.
        before = differences(DOCUMENT, GRAPH)

        def only_this_row(target, text):
            new = [message for message in differences(text, GRAPH) if message not in before]
            self.assertTrue(new)
            for message in new:
                self.assertTrue(message.startswith(f"row `{target}`:"), message)

        for target, listed in rows:
            with self.subTest(target=target, edit="a dependency more"):
                only_this_row(target, edit_row(DOCUMENT, target, lambda row: row.rstrip(" |") + ", zlib2 |"))
            if listed:
                # The last item of the last cell goes: "a, b |" becomes "a |", "a |" becomes "|".
                drop_last = lambda row: re.sub(r"(,\s*)?[^,|]+\|\s*$", " |", row)
                with self.subTest(target=target, edit="a dependency less"):
                    only_this_row(target, edit_row(DOCUMENT, target, drop_last))
            if graph[target][0] in LIBRARY_TYPES:
                with self.subTest(target=target, edit="the row removed"):
                    only_this_row(target, edit_row(DOCUMENT, target, lambda row: None))

    def test_names_the_build_cannot_match(self):
        table = "| target | folder | depends on |\n|---|---|---|\n| `trazo_win` | `platform/win` | libsodium |\n"
        graph = "trazo_win\tSTATIC_LIBRARY\tPkgConfig::SODIUM\n"
        self.assertEqual(differences(table, graph), [])
        cases = [
            ("an external library without a name", table, graph.replace("SODIUM", "SODIUM;-lm"),
             ["row `trazo_win`: the build links -lm, which has no name in EXTERNAL_NAMES"]),
            ("a row of a target the build lacks", table + "| `trazo_gone` | `gone` | — |\n", graph,
             ["row `trazo_gone`: the build has no such target"]),
            ("two rows of one target", table + "| `trazo_win` | `platform/win` | libsodium |\n", graph,
             ["row `trazo_win`: a second row for the same target"]),
            ("no table", "# Architecture\n", graph, ["no module table (a table whose last column is \"depends on\")"]),
        ]
        for what, case_table, case_graph, expected in cases:
            with self.subTest(what):
                self.assertEqual(differences(case_table, case_graph), expected)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as f:
        DOCUMENT = f.read()
    with open(sys.argv[2], encoding="utf-8") as f:
        GRAPH = f.read()
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:])
