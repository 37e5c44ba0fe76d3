#!/usr/bin/env bash
# Checks the layout, builds everything, lints the sources and runs every test: once as built,
# once under AddressSanitizer and UndefinedBehaviorSanitizer.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh build-essential cmake ninja-build libgtest-dev python3 chromium \
    qt6-base-dev libxml2-dev libtomlplusplus-dev libcli11-dev libcurl4-openssl-dev libsqlite3-dev \
    help2man man-db bash-completion desktop-file-utils appstream dpkg-dev file lintian \
    libxml2-utils openssl
# The readers of the check's CI formats: junitparser and jsonschema from Debian, the SARIF
# Multitool (with the SARIF schema) from npm. Node may come from elsewhere with its own npm.
# setfacl and getfacl for the test that a rewritten page keeps its access list; the JSON reader
# of the tests that run the html5lib tokenizer cases. One call, so a fresh machine updates
# apt's lists once for them all.
scripts/install-deps.sh python3-junitparser python3-jsonschema patch acl attr nlohmann-json3-dev
command -v npm >/dev/null || scripts/install-deps.sh npm
(cd tests/validators && npm install --no-audit --no-fund --no-package-lock >npm.log 2>&1) ||
    { cat tests/validators/npm.log; exit 1; }
# Its install script, which marks the tool executable, may be held back by npm's policy.
chmod u+x tests/validators/node_modules/@microsoft/sarif-multitool-linux/Sarif.Multitool
# The HTML manuals that the models' comparisons (label manuals) read.
scripts/install-deps.sh postgresql-doc-15 valgrind libxslt1-dev python3-doc libboost1.74-doc
jobs=$(nproc)

# The layout every source keeps (.clang-format), checked before anything is built.
scripts/install-deps.sh clang-format clang-tidy
sources() { find "$@" -name '*.cpp' -o -name '*.h'; }
sources site sitemap check external cli app views tests fuzz bench packaging |
    xargs clang-format --dry-run --Werror

# The configurations are the presets of CMakePresets.json: tests, asan and fuzz.
cmake --preset tests >/dev/null
cmake --build --preset tests -j "$jobs"
ctest --preset tests -j "$jobs"

# clang-tidy (.clang-tidy) over the program's sources, with the tests build's compile commands.
sources site sitemap check external cli app views | grep '\.cpp$' |
    xargs -P "$jobs" -n 4 clang-tidy -p build-tests --quiet

# The two Debian packages of that build: lintian finds no error or warning in them, and (as
# root, where the tool that makes a fresh Debian 12 root is at hand) they install and run on a
# fresh root, tavisk-scan alone first, with the README's CI example.
rm -f build-tests/tavisk_*.deb build-tests/tavisk-scan_*.deb
(cd build-tests && cpack -G DEB >cpack.log) || { cat build-tests/cpack.log; exit 1; }
lintian --fail-on error,warning --tag-display-limit 0 build-tests/tavisk-scan_*.deb build-tests/tavisk_*.deb
if [ "$(id -u)" -eq 0 ] && [ -x ../shared/tools/fresh-debian ] && [ -z "${TAVISK_NO_FRESH_ROOT:-}" ]; then
    scripts/test-package.sh build-tests/tavisk-scan_*.deb build-tests/tavisk_*.deb
else
    echo "package test on a fresh Debian 12 root skipped (needs root and ../shared/tools/fresh-debian)"
fi

cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

# Every fuzz target for a fixed, short number of runs, under the same sanitizers.
scripts/run-fuzz.sh 10000
