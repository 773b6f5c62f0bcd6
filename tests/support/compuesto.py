#!/usr/bin/python3
"""Reads a compound file with xlrd's reader and prints what it finds as JSON.

compuesto.py FILE
  {"streams": {name: {"size": n, "md5": hex}}, "order": true when the root's tree is a binary search
  tree in directory order (shorter names first, then upper case) with every path holding the same
  number of black entries and no red entry under a red one, "log": the reader's complaints}.
"""
import hashlib
import io
import json
import sys

from xlrd import compdoc


def tree_ok(dirlist, top):
    def key(name):
        return (len(name), name.upper())

    def walk(did, low, high):
        # black height of the subtree, or None when it breaks a rule
        if did < 0:
            return 1
        node = dirlist[did]
        k = key(node.name)
        if (low is not None and k <= low) or (high is not None and k >= high):
            return None
        for side in (node.left_DID, node.right_DID):
            if node.colour == 0 and side >= 0 and dirlist[side].colour == 0:
                return None
        left = walk(node.left_DID, low, k)
        right = walk(node.right_DID, k, high)
        if left is None or left != right:
            return None
        return left + (1 if node.colour == 1 else 0)

    return top < 0 or (dirlist[top].colour == 1 and walk(top, None, None) is not None)


def main():
    with open(sys.argv[1], "rb") as f:
        mem = f.read()
    log = io.StringIO()
    doc = compdoc.CompDoc(mem, logfile=log)
    streams = {}
    for did in doc.dirlist[0].children:
        name = doc.dirlist[did].name
        data = doc.get_named_stream(name)
        streams[name] = {"size": len(data), "md5": hashlib.md5(data).hexdigest()}
    print(json.dumps({"streams": streams, "order": tree_ok(doc.dirlist, doc.dirlist[0].root_DID),
                      "log": log.getvalue()}))


main()
