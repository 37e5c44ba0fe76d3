// Runs check-html-links over every *.htm and *.html page below ROOT. Its own command
// line globs *.html only, and the generated sites name their pages *.htm; otherwise
// this does what that command line does: read every page, resolve its local links
// and anchors, check them, print the missing ones. External links are not checked.
//
//   node chl-htm.mjs ROOT [--json]
//
// --json prints the missing targets as JSON instead, for bench/compare_broken.py: one
// entry per target file, with whether it exists (then only anchors are missing) and the
// references that name it (all of them, or those whose anchor is missing).
import fs from 'fs';
import path from 'path';
import { formatErrors } from 'check-html-links';
import { listFiles } from './node_modules/check-html-links/src/listFiles.js';
import { prepareFiles, validateFiles } from './node_modules/check-html-links/src/validateFolder.js';

const rootDir = path.resolve(process.argv[2] ?? '.');
const files = await listFiles('**/*.{htm,html}', rootDir);
const { numberLinks, checkLocalFiles, checkExternalLinks } = await prepareFiles(files, rootDir, {});
const { errors } = await validateFiles({ checkLocalFiles, validateExternals: false, checkExternalLinks });
if (process.argv[3] === '--json') {
  const entries = errors.map(e => ({
    filePath: e.filePath,
    // The tool's own test: a folder counts as missing.
    exists: fs.existsSync(e.filePath) && !fs.lstatSync(e.filePath).isDirectory(),
    usage: e.usage.map(u => ({ file: u.file, line: u.line + 1, attribute: u.attribute, value: u.value, anchor: u.anchor })),
  }));
  console.log(JSON.stringify({ files: files.length, errors: entries }, null, 1));
  process.exit(0);
}
console.log(`check-html-links: ${files.length} files, ${numberLinks} links, ${errors.length} missing targets`);
if (errors.length > 0) console.error(formatErrors(errors));
