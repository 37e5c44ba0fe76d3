#!/bin/sh
# tavisk-scan --format json must stay valid JSON whatever bytes the site's file names hold.
set -eu
scan=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf '<a href="caf\351.htm"><a href="quote&quot;.htm"><a href="tab\t.htm"><a href="gone%%FF.htm">' > "$dir/index.htm"
printf 'x' > "$dir/caf$(printf '\351').htm"
printf 'x' > "$dir/lone$(printf '\377').png"
"$scan" --format json --explore-folders "$dir/" > "$dir/out.json"
python3 - "$dir/out.json" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1], encoding="utf-8", errors="surrogateescape"))
names = {n["name"] for n in doc["nodes"]}
assert "caf\udce9.htm" in names, names
ids = [n["id"] for n in doc["nodes"]]
assert ids == sorted(ids) and doc["nodes"][0]["parent"] is None
assert all(n["parent"] in ids for n in doc["nodes"][1:])
PY
# The site checks as JSON for the same folder: valid, and the missing page is listed as broken
# without the tab, which a browser drops from an address, but with the reference as written.
# Paths are below the root (given once); a name that is no UTF-8 keeps its \udcXX escapes and
# has its bytes in hex beside it, and only such a name has them.
"$scan" --check --fail-on none --format json --report broken,orphans,case,external "$dir/index.htm" > "$dir/check.json"
python3 - "$dir/check.json" "$dir" <<'PY'
import json, os, sys
doc = json.load(open(sys.argv[1], encoding="utf-8"))
assert set(doc) == {"version", "format", "root", "settings", "pagesRead", "totals",
                    "broken", "orphans", "case", "external"}, doc.keys()
assert doc["root"] == os.path.realpath(sys.argv[2]) + "/", doc["root"]
assert doc["totals"]["broken"] == len(doc["broken"]) and doc["pagesRead"] == 1
assert any(t["target"] == "tab.htm" and t["referrers"][0]["ref"] == "tab\t.htm"
           for t in doc["broken"]), doc["broken"]
assert all(r["page"] == "index.htm" and "line" in r for t in doc["broken"] for r in t["referrers"])
hexed = {t["target"]: t.get("targetHex") for t in doc["broken"]}
assert hexed["gone\udcff.htm"] == "676f6e65ff2e68746d", hexed
assert [h for t, h in hexed.items() if t != "gone\udcff.htm"] == [None] * (len(hexed) - 1), hexed
orphans = {o["path"]: o.get("pathHex") for o in doc["orphans"]}
assert orphans["lone\udcff.png"] == "6c6f6e65ff2e706e67", orphans
assert all(bytes.fromhex(h) == os.fsencode(p) if "\\udc" in ascii(p) else h is None
           for p, h in orphans.items()), orphans
PY
