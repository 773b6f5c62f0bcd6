#!/usr/bin/python3
"""Reads one message (mail_dump.py FILE.eml) with Python's own parser and prints it as JSON:
{"headers": {name: decoded text}, "multipart": bool, "content_type": ..., "parts": [{"content_type",
"charset", "filename", "encoding", "data_b64"}]}. Tests use it to see a message as a mail reader does."""
import base64
import email
import email.policy
import json
import sys

with open(sys.argv[1], "rb") as f:
    msg = email.message_from_binary_file(f, policy=email.policy.default)
headers = {}
for k in msg.keys():
    headers[k] = str(msg[k])
parts = []
for p in (msg.iter_parts() if msg.is_multipart() else [msg]):
    data = p.get_payload(decode=True) or b""
    parts.append({"content_type": p.get_content_type(), "charset": p.get_content_charset(),
                  "filename": p.get_filename(), "encoding": p.get("Content-Transfer-Encoding"),
                  "data_b64": base64.b64encode(data).decode()})
print(json.dumps({"headers": headers, "multipart": msg.is_multipart(), "content_type": msg.get_content_type(),
                  "parts": parts}, ensure_ascii=False))
