#!/usr/bin/env python3
"""Checks the generated HTML reference for broken local links: every href and src in every .html
file under FOLDER that names a local file must name one that exists (anchors and queries are
stripped; http:, https:, mailto: and javascript: links are not followed). Prints each broken link
and exits with status 1 if there was one.

    tools/check-links.py build/dev/doc/html
"""
import html.parser
import os
import sys
import urllib.parse


class Links(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.targets = []

    def handle_starttag(self, tag, attrs):
        for name, value in attrs:
            if name in ('href', 'src') and value:
                self.targets.append(value)


def main(root):
    broken, pages = 0, 0
    for folder, _, files in os.walk(root):
        for name in files:
            if not name.endswith('.html'):
                continue
            pages += 1
            page = os.path.join(folder, name)
            parser = Links()
            parser.feed(open(page, encoding='utf-8', errors='replace').read())
            for target in parser.targets:
                url = urllib.parse.urlsplit(target)
                if url.scheme or url.netloc or not url.path:
                    continue
                path = os.path.normpath(os.path.join(folder, urllib.parse.unquote(url.path)))
                if not os.path.exists(path):
                    print(f'{os.path.relpath(page, root)}: broken link {target}')
                    broken += 1
    if pages == 0:
        print(f'check-links: no HTML pages under {root}')
        return 1
    print(f'check-links: {pages} pages, {broken} broken links')
    return 1 if broken else 0


sys.exit(main(sys.argv[1]))
