#!/usr/bin/env bash
# Writes the user guide as one page that opens on its own:
#   bash scripts/guide-page.sh OUT.html
# pandoc makes it from docs/user-guide.md with our template and stylesheet
# (docs/page/), a table of contents and an anchor on every heading, and puts
# the stylesheet and every picture into the page itself (pictures as data
# URIs), so it shows them when opened alone, e.g. double-clicked inside a
# zip. The guide's first heading becomes the page's title.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -ne 1 ]; then
  echo "usage: $0 OUT.html" >&2
  exit 2
fi
command -v pandoc > /dev/null ||
  { echo "guide-page.sh: pandoc is not installed (bash scripts/setup.sh --windows-tests installs it)" >&2; exit 1; }
pandoc docs/user-guide.md --from gfm --to html5 --standalone --self-contained \
  --template docs/page/template.html --css docs/page/guide.css \
  --toc --toc-depth=3 --shift-heading-level-by=-1 \
  --resource-path=docs --metadata pagetitle="Zel Bloomvale: user guide" \
  --output "$1"
