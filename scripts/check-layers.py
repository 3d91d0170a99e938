#!/usr/bin/env python3
"""Checks that the layers point one way and that no modules use each other
in a circle.  Each folder may include only from the folders listed for it;
a module is a header with the sources that include it first, and the
modules' includes must form no cycle.  Prints every fault; exit status 1
when there is one."""
import os
import re
import sys

ALLOWED = {
    "platform": {"platform"},
    "runtime": {"runtime", "platform"},
    "model": {"model", "runtime", "platform"},
    "database": {"database", "model", "runtime", "platform"},
    "datastore": {"datastore", "database", "model", "runtime", "platform"},
    "host": {"host", "runtime", "platform"},
    "precheck": {"precheck", "host", "runtime", "platform"},
    "include/tavrix": {"runtime", "model", "database", "datastore", "include/tavrix"},
    "tools/tavrix": {"tools/tavrix", "runtime", "model", "database", "datastore", "include/tavrix"},
}
# The public headers belong to the layer whose operations they declare.
PUBLIC_LAYER = {
    "base.h": "runtime", "log.h": "runtime", "text.h": "runtime", "vector.h": "runtime",
    "datetime.h": "runtime", "values.h": "model", "mempool.h": "model", "row.h": "model",
    "dictionary.h": "model", "result_set.h": "model", "query.h": "model",
    "database.h": "database", "odbc.h": "database", "sql.h": "database",
    "stored_query.h": "database", "tables.h": "datastore", "notification.h": "datastore",
    "startup.h": "datastore", "data_object.h": "datastore", "xml_import.h": "datastore",
    "personality.h": "datastore", "tavrix.h": "include/tavrix",
}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def folder_of(path):
    if path.startswith("include/tavrix/"):
        return PUBLIC_LAYER.get(os.path.basename(path), "include/tavrix")
    for folder in sorted(ALLOWED, key=len, reverse=True):
        if path.startswith(folder + "/"):
            return folder
    return None


def resolve(source, kind, name):
    """The repository path an include names, or None for a system header."""
    if kind == "<":
        return "include/" + name if name.startswith("tavrix/") else None
    local = os.path.normpath(os.path.join(os.path.dirname(source), name))
    if os.path.exists(local):
        return local
    for candidate in (name, "include/" + name):
        if os.path.exists(candidate):
            return candidate
    return None


def main():
    os.chdir(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    faults = []
    modules = {}  # module (header without extension) -> included modules
    for folder in ALLOWED:
        for root, _, files in os.walk(folder):
            if root.startswith("include/tavrix") and folder != "include/tavrix":
                continue
            for file in sorted(files):
                if not file.endswith((".h", ".cpp", ".c")):
                    continue
                path = os.path.join(root, file)
                includes = []
                for kind, name in INCLUDE.findall(open(path, encoding="utf-8").read()):
                    target = resolve(path, kind, name)
                    if target is None:
                        continue
                    includes.append(target)
                    target_folder = folder_of(target)
                    if folder == "tools/tavrix" and not target.startswith(("include/tavrix/", folder)):
                        faults.append(f"{path}: includes {target}, which is not the public interface")
                    elif target_folder and target_folder not in ALLOWED[folder_of(path)]:
                        faults.append(f"{path}: includes {target} from a layer above its own")
                # A source belongs to the module of its own header, or else of
                # the first header of its folder that it includes.
                stem = os.path.splitext(path)[0]
                if path.endswith((".cpp", ".c")) and not os.path.exists(stem + ".h"):
                    own = [t for t in includes if os.path.dirname(t) == root]
                    if own:
                        stem = os.path.splitext(own[0])[0]
                if root.startswith(("platform/posix", "platform/win32")):
                    continue  # a backend and its helpers implement the seam together
                # An internal header (x_internal.h) belongs to its module x.
                stem = stem.removesuffix("_internal")
                edges = modules.setdefault(stem, set())
                edges.update(os.path.splitext(t)[0].removesuffix("_internal") for t in includes)
                edges.discard(stem)
    # Cycles between modules (depth-first search over the include graph).
    state, stack = {}, []

    def visit(module):
        state[module] = 1
        stack.append(module)
        for other in sorted(modules.get(module, ())):
            if state.get(other) == 1:
                cycle = stack[stack.index(other):] + [other]
                faults.append("modules use each other in a circle: " + " -> ".join(cycle))
            elif other not in state:
                visit(other)
        stack.pop()
        state[module] = 2

    for module in sorted(modules):
        if module not in state:
            visit(module)
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
